#pragma once
// Settings files in the classic INI layout: "[Section]" lines and "key=value" lines. Sections and
// keys compare without case; the file keeps its order, comments (lines starting with ';' or '#'),
// blank lines and line endings when rewritten. Read as UTF-8, or Latin-1 (with the Windows
// characters at 0x80-0x9F) when the bytes are not valid UTF-8; written as UTF-8 through a save file, so a
// failed write leaves the old file whole.

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <memory>

namespace rtl {

class IniFile final {
 public:
  enum class Commit {
    Immediately,   // every write, erase or delete rewrites the file (a missing folder is created)
    OnUpdateFile,  // changes stay in memory until UpdateFile()
  };

  // Reads fileName when it exists; a missing file is an empty one. Throws EInOutError when an
  // existing file cannot be read.
  explicit IniFile(QString fileName, Commit commit = Commit::Immediately);
  ~IniFile();
  IniFile(const IniFile&) = delete;
  IniFile& operator=(const IniFile&) = delete;

  const QString& FileName() const;

  // Value of key in section, blanks around it removed and one pair of enclosing quotes dropped;
  // fallback when the key is missing.
  QString ReadString(const QString& section, const QString& key, const QString& fallback = {}) const;
  // Decimal or "0x"/"$" hexadecimal; fallback when missing or not a number.
  int ReadInteger(const QString& section, const QString& key, int fallback = 0) const;
  // "0" is false, any other number true; "true"/"false"/"yes"/"no"/"S"/"N" (any case) also read;
  // fallback otherwise.
  bool ReadBool(const QString& section, const QString& key, bool fallback = false) const;
  // Float written with '.' as decimal point; fallback when missing or not a number.
  double ReadFloat(const QString& section, const QString& key, double fallback = 0) const;

  // Sets the value; an existing key keeps its line and position, a new key goes after the last key
  // of its section, a new section at the end. Throws rtl::Exception when the section, key or value
  // would break the file layout (line breaks, '=' in a key, ']' in a section, blank key) and
  // EInOutError when the file cannot be written.
  void WriteString(const QString& section, const QString& key, const QString& value);
  void WriteInteger(const QString& section, const QString& key, int value);
  // Written as "1" or "0".
  void WriteBool(const QString& section, const QString& key, bool value);
  void WriteFloat(const QString& section, const QString& key, double value);

  // Keys of section in file order (the first of duplicated keys counts).
  QStringList ReadSection(const QString& section) const;
  // "key=value" lines of section in file order.
  QStringList ReadSectionValues(const QString& section) const;
  // Section names in file order.
  QStringList ReadSections() const;
  bool SectionExists(const QString& section) const;
  bool ValueExists(const QString& section, const QString& key) const;

  // Removes the section with its lines (all its occurrences).
  void EraseSection(const QString& section);
  // Removes every line of key in section.
  void DeleteKey(const QString& section, const QString& key);

  // Writes pending changes (OnUpdateFile); does nothing when nothing changed. Throws EInOutError.
  void UpdateFile();
  // True iff there are changes not yet written.
  bool Modified() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> d_;
};

}  // namespace rtl
