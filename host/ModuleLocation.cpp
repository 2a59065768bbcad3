/*
 * Turns a module name into a file path by trying the folders around the host program in order,
 * while a value with a slash passes through untouched.
 */
#include "host/ModuleLocation.h"

#include <QDir>
#include <QFileInfo>

namespace brivel::host {

bool IsModulePath(const QString& value) {
  return value.contains(u'/');
}

QStringList ModuleFolders(const QString& programFolder) {
  const QDir bin(programFolder);
  return {QDir::cleanPath(bin.filePath(QStringLiteral("../lib/brivel"))),
          QDir::cleanPath(bin.filePath(QStringLiteral("../lib")))};
}

QString LocateModule(const QString& value, const QString& programFolder) {
  if (IsModulePath(value)) return value;
  // With programFolder "/usr/bin", "KGnLgpav" is tried as "/usr/lib/brivel/libKGnLgpav.so", then
  // "/usr/lib/libKGnLgpav.so".
  const QString file = value.endsWith(QStringLiteral(".so")) ? value : QStringLiteral("lib%1.so").arg(value);
  const QStringList folders = ModuleFolders(programFolder);
  for (const QString& folder : folders) {
    const QString candidate = folder + u'/' + file;
    if (QFileInfo::exists(candidate)) return candidate;
  }
  return folders.first() + u'/' + file;
}

}  // namespace brivel::host
