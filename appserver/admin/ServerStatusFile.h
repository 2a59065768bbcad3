#pragma once
// The running server's own figures that only it knows (its open sessions), written every few
// seconds to a small file for `admin status`: by default `<db>.status` beside a SQLite file, on
// PostgreSQL only where --status-file says.

#include <QDateTime>
#include <QString>

namespace brivel::appserver::admin {

struct ServerStatus {
  qint64 pid = 0;
  int sessions = 0;
  QDateTime updated;  // invalid: no status file
};

// The status file of a server on `databaseUrl` unless `given` names one; empty: none.
QString StatusFilePath(const QString& databaseUrl, const QString& given);

// Replaces the file whole (written to a temporary file, then renamed). Returns false when it
// cannot be written.
bool WriteServerStatus(const QString& path, const ServerStatus& status);

ServerStatus ReadServerStatus(const QString& path);

// True when the file's process still runs and wrote it within `freshSeconds`.
bool IsLive(const ServerStatus& status, int freshSeconds);

}  // namespace brivel::appserver::admin
