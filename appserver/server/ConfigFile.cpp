/*
 * Reads a KEY = VALUE configuration file into a list of entries and interprets their yes/no
 * values. ReadConfigFile stores the line number with each entry, so that ConfigSwitch can later
 * name the file and line of a bad value through ConfigLocation. Entries keep the file's order,
 * repeated keys included.
 */
#include "appserver/server/ConfigFile.h"

#include <QFile>

#include "rtl/Exceptions.h"

namespace brivel::appserver {

namespace {

const QLatin1String kSection("appserver");

}  // namespace

QString ConfigLocation(const QString& path, int line, const QString& what) {
  return QStringLiteral("El archivo de configuración %1, línea %2: %3").arg(path).arg(line).arg(what);
}

std::vector<ConfigEntry> ReadConfigFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    throw rtl::EInOutError(
        QStringLiteral("No se pudo leer el archivo de configuración %1: %2").arg(path, file.errorString()));
  std::vector<ConfigEntry> entries;
  bool inSection = true;  // keys before any section header count as the server's
  int number = 0;
  while (!file.atEnd()) {
    ++number;
    const QString line = QString::fromUtf8(file.readLine()).trimmed();
    if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#')) continue;
    if (line.startsWith(u'[') && line.endsWith(u']')) {
      inSection = line.mid(1, line.size() - 2).trimmed().compare(kSection, Qt::CaseInsensitive) == 0;
      continue;
    }
    const qsizetype equals = line.indexOf(u'=');
    // Refuses both a line without "=" (-1) and one with an empty key (0). Only the first "="
    // divides, so "URL = a=b" gives the key "url" and the value "a=b".
    if (equals <= 0)
      throw rtl::Exception(
          ConfigLocation(path, number, QStringLiteral("se esperaba CLAVE = VALOR: %1").arg(line)));
    // A key under another section is an error, not skipped.
    if (!inSection)
      throw rtl::Exception(ConfigLocation(
          path, number, QStringLiteral("la clave está fuera de la sección [%1]").arg(kSection)));
    entries.push_back({number, line.left(equals).trimmed().toLower(), line.mid(equals + 1).trimmed()});
  }
  return entries;
}

bool ConfigSwitch(const QString& path, const ConfigEntry& entry) {
  const QString value = entry.value.toLower();
  // Decoded as UTF-8 because of the accent in "sí"; the words for off are plain ASCII.
  for (const char* on : {"true", "sí", "si", "yes", "1"})
    if (value == QString::fromUtf8(on)) return true;
  for (const char* off : {"false", "no", "0"})
    if (value == QLatin1String(off)) return false;
  throw rtl::Exception(ConfigLocation(
      path, entry.line, QStringLiteral("valor no válido para %1: %2 (sí o no)").arg(entry.key, entry.value)));
}

}  // namespace brivel::appserver
