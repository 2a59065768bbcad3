/*
 * Maps query names to files in a folder, and lists, reads and renames those files. The readers
 * open an INI file per call and keep nothing between calls, so callers see the current state of
 * the disk.
 */
#include "qbe/ConsultasGuardadas.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/InstallRoot.h"
#include "rtl/Exceptions.h"
#include "rtl/IniFile.h"

namespace brivel::qbe {

QString SavedQueryFolder(const QString& owner) {
  return InstallRoot() + QStringLiteral("/Consultas/") + owner;
}

QString SavedQueryFile(const QString& folder, const QString& name) {
  return folder + u'/' + name + QStringLiteral(".kqb");
}

QStringList SavedQueryNames(const QString& folder) {
  QStringList names;
  const QDir dir(folder);
  if (!dir.exists()) return names;
  const QStringList files =
      dir.entryList({QStringLiteral("*.kqb")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
  // Four characters are the length of ".kqb".
  for (const QString& file : files) names << file.left(file.size() - 4);
  return names;
}

// The count is just where the search starts: with 4 it tries SQL005 first and moves on while the
// name is taken. After 999 the number grows to four digits.
QString NextFreeQueryName(const QString& folder, int count) {
  for (int n = count + 1;; ++n) {
    const QString name = QStringLiteral("SQL") + QString::number(n).rightJustified(3, u'0');
    if (!QFileInfo::exists(SavedQueryFile(folder, name))) return name;
  }
}

KeyValues ReadSavedCriteria(const QString& file) {
  KeyValues entries;
  if (!QFileInfo::exists(file)) return entries;
  const rtl::IniFile ini(file);
  const QString section = QStringLiteral("SQL");
  for (const QString& key : ini.ReadSection(section)) entries.emplace_back(key, ini.ReadString(section, key));
  return entries;
}

QStringList ReadSavedOrder(const QString& file) {
  QStringList order;
  if (!QFileInfo::exists(file)) return order;
  const rtl::IniFile ini(file);
  const QString section = QStringLiteral("ORDER");
  for (const QString& key : ini.ReadSection(section)) order << ini.ReadString(section, key);
  return order;
}

void RenameSavedQuery(const QString& folder, const QString& oldName, const QString& newName) {
  const QString from = SavedQueryFile(folder, oldName);
  const QString to = SavedQueryFile(folder, newName.trimmed());
  // An unchanged name is no error. This must come before the existence test, which would find the
  // file itself.
  if (from == to) return;
  // The move is tried last, after the name has passed. Slashes are refused because they would lead
  // to another folder.
  if (newName.trimmed().isEmpty() || newName.contains(u'/') || newName.contains(u'\\') ||
      QFileInfo::exists(to) || !QFile::rename(from, to))
    throw rtl::EInOutError(
        QStringLiteral("No se puede renombrar la consulta %1 como %2").arg(oldName, newName.trimmed()));
}

}  // namespace brivel::qbe
