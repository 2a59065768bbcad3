#pragma once
// The registry, kept in an INI file ($XDG_CONFIG_HOME/Brivel/registry.ini, default
// ~/.config/Brivel/registry.ini): one section per key path such as
// [HKEY_CURRENT_USER\SOFTWARE\BRIVEL\KGnLgpav]. Texts are written quoted (name="text", with \" and
// \\ escaped) and integers as name=dword:<decimal>; a file written by hand or by a script may also
// leave names and texts bare (Port=dword:21100, ProgID=KGnLgpav). Lines that are not values
// (comments, lines before the first key, unknown forms, bytes that are not UTF-8, a header that
// does not close and the lines under it) are kept byte for byte when the file is rewritten; each
// one that cannot be read is reported once per process as a warning on standard error. Key paths
// and value names compare without case.
// Every call reads the file afresh and every change rewrites it atomically, so the host and the
// module always see each other's values.

#include <QString>
#include <QStringList>
#include <cstdint>

#include "rtl/Exceptions.h"

enum HKEY : std::uint32_t {
  HKEY_CLASSES_ROOT = 0x80000000u,
  HKEY_CURRENT_USER = 0x80000001u,
};

// A registry value of the wrong type, a missing value read as an integer, or a file that
// cannot be written.
class ERegistryException : public rtl::Exception {
 public:
  using rtl::Exception::Exception;
};

class TRegistry final {
 public:
  TRegistry() = default;
  explicit TRegistry(HKEY root) : rootKey_(root) {}

  HKEY RootKey() const { return rootKey_; }
  // Changes the root and closes the current key.
  void SetRootKey(HKEY root);

  // Opens `key` (absolute when it starts with "\", else below the current key); with canCreate a
  // missing key is created with its parents. Returns true iff the key is now the current key.
  bool OpenKey(const QString& key, bool canCreate);
  bool OpenKeyReadOnly(const QString& key);
  void CloseKey();
  // The current key's path below the root without a leading "\" (empty when none is open).
  QString CurrentPath() const { return currentPath_; }

  // Key operations take paths like OpenKey.
  bool KeyExists(const QString& key) const;
  bool CreateKey(const QString& key);
  // Deletes the key with all its values and subkeys; false when it does not exist.
  bool DeleteKey(const QString& key);
  // Names of the direct subkeys of the current key.
  QStringList GetKeyNames() const;

  // Value operations act on the current key (REQUIRES: a key is open).
  QStringList GetValueNames() const;
  bool ValueExists(const QString& name) const;
  bool DeleteValue(const QString& name);
  // Empty for a missing value; raises ERegistryException for an integer value.
  QString ReadString(const QString& name) const;
  // Raises ERegistryException when the value is missing or is not an integer.
  std::int32_t ReadInteger(const QString& name) const;
  void WriteString(const QString& name, const QString& value);
  void WriteInteger(const QString& name, std::int32_t value);

  // "HKEY_CURRENT_USER" or "HKEY_CLASSES_ROOT".
  static QString RootName(HKEY root);

 private:
  QString Resolve(const QString& key) const;
  void RequireOpenKey() const;

  HKEY rootKey_ = HKEY_CURRENT_USER;
  QString currentPath_;
  bool open_ = false;
  bool readOnly_ = false;
};

namespace brivel {

// The file that holds the registry.
QString RegistryFilePath();

}  // namespace brivel
