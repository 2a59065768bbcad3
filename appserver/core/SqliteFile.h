#pragma once
// The SQLite file a server opens: it must be there and hold the server's database unless creation
// was asked for, its folder is never made, a new file is private to its owner (mode 0600, which
// SQLite gives its journal files too), and a damaged file is refused before anything writes to it.

#include <QString>

namespace brivel::appserver {

// Throws rtl::EDatabaseError when the file's folder does not exist, the path is not a file, or
// the file is missing or empty (0 bytes) and `create` is false. With `create`, a missing file is
// made empty with mode 0600 and an empty one gets that mode; a folder is never made.
void PrepareSqliteFile(const QString& path, bool create);

// Reads the file without changing it: runs PRAGMA quick_check when `quickCheck` is set and
// returns the version of the server's schema in it (0: none). Throws rtl::EDatabaseError naming
// the damage when the check does not answer "ok" or the file cannot be read.
int InspectSqliteFile(const QString& path, bool quickCheck);

// How to ask for a new database, for the refusals' messages.
QString SqliteCreateHint();

// The URI under which a connection opens `path` without ever creating it; `mode` "rw" or "ro".
QString SqliteOpenUri(const QString& path, const char* mode = "rw");

}  // namespace brivel::appserver
