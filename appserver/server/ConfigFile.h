#pragma once
// The server's configuration file: INI, one key per command-line flag (the flag's name without
// its dashes), in the section [appserver] or before any section. Lines starting with ";" or "#"
// are comments.

#include <QString>
#include <vector>

namespace brivel::appserver {

struct ConfigEntry {
  int line = 0;
  QString key;
  QString value;
};

// The file's settings in file order. Throws rtl::EInOutError when it cannot be read, and
// rtl::Exception naming the file and line of a line that is not a setting, or of a setting under
// another section.
std::vector<ConfigEntry> ReadConfigFile(const QString& path);

// "El archivo de configuración FILE, línea N: what".
QString ConfigLocation(const QString& path, int line, const QString& what);

// The value of an on/off key: true for "true", "sí", "si", "yes", "1"; false for "false", "no",
// "0" (case ignored). Throws rtl::Exception naming the file and line for any other text.
bool ConfigSwitch(const QString& path, const ConfigEntry& entry);

}  // namespace brivel::appserver
