/*
 * Gathers the figures of the status report and prints them. PrintStatus parses the URL, reads
 * schema version and size through ReadFigures, then adds the session line from a server's status
 * file and the last backup record. The engine decides the route: SQLite is inspected as a file,
 * PostgreSQL through a short-lived connection.
 */
#include "appserver/admin/AdminStatus.h"

#include <QFileInfo>
#include <QLocale>
#include <QSqlQuery>

#include "appserver/admin/ServerStatusFile.h"
#include "appserver/admin/SqliteBackup.h"
#include "appserver/core/Database.h"
#include "appserver/core/Schema.h"
#include "appserver/core/ServerCore.h"
#include "appserver/core/SqliteFile.h"
#include "rtl/Exceptions.h"

namespace brivel::appserver::admin {

namespace {

// A server writes its status every few seconds; older than this it is taken as stopped.
constexpr int kFreshSeconds = 30;

QString Size(qint64 bytes) {
  return QLocale::c().formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
}

struct DatabaseFigures {
  int schema = 0;
  qint64 bytes = 0;
};

DatabaseFigures ReadFigures(const DatabaseUrl& url) {
  if (url.engine == Engine::Sqlite) {
    PrepareSqliteFile(url.path, false);
    // Recent changes may still sit in the write-ahead log, so its size is added; a missing log
    // counts as 0.
    qint64 bytes = QFileInfo(url.path).size() + QFileInfo(url.path + QStringLiteral("-wal")).size();
    return {InspectSqliteFile(url.path, false), bytes};
  }
  QSqlDatabase db = OpenConnection(url, 10000);
  DatabaseFigures figures;
  {
    // The inner block destroys the query before CloseConnection, since Qt connections should not
    // be removed while queries still use them.
    QSqlQuery q(db);
    figures.schema = Schema::CurrentVersion(db);
    if (q.exec(QStringLiteral("SELECT pg_database_size(current_database())")) && q.next())
      figures.bytes = q.value(0).toLongLong();
  }
  CloseConnection(db);
  return figures;
}

QString SessionsLine(const QString& statusFile) {
  if (statusFile.isEmpty()) return QStringLiteral("sin archivo de estado (--status-file)");
  const ServerStatus status = ReadServerStatus(statusFile);
  // A status file left behind by a stopped server goes stale after 30 seconds and then counts as
  // no sessions.
  if (!IsLive(status, kFreshSeconds)) return QStringLiteral("0 (no hay un servidor en marcha)");
  return QStringLiteral("%1 (servidor %2, %3)")
      .arg(status.sessions)
      .arg(status.pid)
      .arg(status.updated.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}

QString BackupLine(const DatabaseUrl& url) {
  if (url.engine != Engine::Sqlite) return QStringLiteral("no se registra en PostgreSQL (pg_dump)");
  const BackupRecord last = LastBackup(url.path);
  // An invalid date marks that no backup is recorded.
  if (!last.when.isValid()) return QStringLiteral("ninguna");
  return QStringLiteral("%1 %2 (%3)")
      .arg(last.when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), last.destination, Size(last.bytes));
}

}  // namespace

void PrintStatus(const QString& databaseUrl, const QString& statusFile, QTextStream& out) {
  const DatabaseUrl url = DatabaseUrl::Parse(databaseUrl);
  // Read before anything is printed, so a database that cannot be opened leaves no partial report.
  const DatabaseFigures figures = ReadFigures(url);
  out << QStringLiteral("versión: %1").arg(ServerCore::Version()) << Qt::endl
      << QStringLiteral("esquema: %1 (este servidor: %2)").arg(figures.schema).arg(Schema::LatestVersion())
      << Qt::endl
      << QStringLiteral("sesiones: %1").arg(SessionsLine(statusFile)) << Qt::endl
      << QStringLiteral("base de datos: %1, %2").arg(url.Display(), Size(figures.bytes)) << Qt::endl
      << QStringLiteral("última copia: %1").arg(BackupLine(url)) << Qt::endl;
}

}  // namespace brivel::appserver::admin
