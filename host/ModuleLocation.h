#pragma once
// Where the host finds a module given by name ("KGnLgpav", "libKGnLgpav.so") rather than by path:
// beside its own libraries, in the installed layout (<prefix>/lib/brivel) or the build folder's
// (<build>/lib), both from the host program's own location.

#include <QString>
#include <QStringList>

namespace brivel::host {

// True when the value names a file (it holds a "/"), so it is taken as it is.
bool IsModulePath(const QString& value);

// The folders searched for a module given by name, in order, beside `programFolder`.
QStringList ModuleFolders(const QString& programFolder);

// The module's file: a path as given; a name looked up in ModuleFolders (the first candidate
// when none holds it, so the load error names where it was expected).
QString LocateModule(const QString& value, const QString& programFolder);

}  // namespace brivel::host
