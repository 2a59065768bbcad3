#pragma once
// `admin status`: what an operator checks first, read without changing the database (no
// migration, no check of the whole file): the program's and the schema's versions, the open
// sessions of a running server (from its status file), the database's size and the last backup.

#include <QString>
#include <QTextStream>

namespace brivel::appserver::admin {

// Prints one "name: value" line per figure. Throws rtl::EDatabaseError when the database cannot
// be opened.
void PrintStatus(const QString& databaseUrl, const QString& statusFile, QTextStream& out);

}  // namespace brivel::appserver::admin
