#pragma once
// The install root: $BRIVEL_ROOT, else $XDG_DATA_HOME/Brivel, else ~/.local/share/Brivel. It
// stands for "c:\Brivel": Version/textos.ini, Version/help.ini, Consultas/, kdblocal/, Ayuda/ keep
// their names below it. Read afresh on every call, so tests may change the environment.

#include <QString>

namespace brivel {

// The root folder, without a trailing "/".
QString InstallRoot();

// Maps a classic path to a local one: "c:\Brivel\Version\textos.ini" (any drive letter, any case
// of "Brivel") and "Version\textos.ini" become <root>/Version/textos.ini; "\" becomes "/". Another
// drive path keeps its folders below the root ("d:\x\y" -> <root>/x/y); a path that already is
// a local absolute path is returned cleaned.
QString InstallPath(const QString& classicPath);

// <root>/Version/<name>.
QString VersionFile(const QString& name);
// <root>/Version/textos.ini and <root>/Version/help.ini.
QString TextosIni();
QString HelpIni();

}  // namespace brivel
