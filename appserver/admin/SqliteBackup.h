#pragma once
// Backups of a SQLite database that a server may be using. A backup is SQLite's online backup
// of the whole file in one step (one read snapshot: every write committed before it began is in
// it, and writers go on meanwhile in WAL mode), checked with PRAGMA integrity_check and written
// through a temporary file beside the destination that is renamed over it only when whole. A
// restore puts a checked backup in place only while no connection holds the database (a running
// server keeps one open), through a temporary file renamed over it. Both files are kept 0600.
// Failures throw rtl::Exception with a Spanish message; a failure leaves the destination as it was.

#include <QDateTime>
#include <QString>

namespace brivel::appserver::admin {

struct BackupRecord {
  QDateTime when;
  QString destination;
  qint64 bytes = 0;
};

// Copies `database` to `destination` (replaced when it exists) and records it beside the database
// (LastBackup). Returns what it wrote.
BackupRecord BackupSqlite(const QString& database, const QString& destination);

// Replaces (or creates) `database` with the backup in `backup`. Refused while any connection has
// the database open.
void RestoreSqlite(const QString& backup, const QString& database);

// The last backup made of `database` by BackupSqlite; an invalid `when` when none is recorded.
BackupRecord LastBackup(const QString& database);

}  // namespace brivel::appserver::admin
