#pragma once
// Where the server keeps its data: "sqlite:PATH" (the default; WAL, busy time-out) or
// "postgresql://USER[:PASSWORD]@HOST[:PORT]/DATABASE". Sessions get their connections from a
// ConnectionPool.

#include <QSqlDatabase>
#include <QString>

#include "appserver/core/Catalog.h"

struct pg_conn;

namespace brivel::appserver {

struct DatabaseUrl {
  Engine engine = Engine::Sqlite;
  QString path;  // SQLite file
  QString host;
  int port = 5432;
  QString user;
  QString password;
  QString database;

  // Throws rtl::EDatabaseError on a text that is neither form.
  static DatabaseUrl Parse(const QString& text);
  QString EngineCode() const {
    return engine == Engine::Sqlite ? QStringLiteral("SQLITE") : QStringLiteral("PG");
  }
  QString DatabaseName() const;
  QString ServerName() const;
  // Safe to log: never the password.
  QString Display() const;
};

// Opens a new connection under a unique name; the caller's thread owns it. Throws
// rtl::EDatabaseError with the driver's reason when it cannot be opened.
QSqlDatabase OpenConnection(const DatabaseUrl& url, int busyTimeoutMs);
// The same, returning an invalid connection with the driver's reason in `reason` instead.
QSqlDatabase TryOpenConnection(const DatabaseUrl& url, int busyTimeoutMs, QString* reason);
// Closes and removes a connection opened by OpenConnection.
void CloseConnection(QSqlDatabase& db);

// True when an idle PostgreSQL connection can no longer be used (its server ended it or went
// away), with libpq's reason in `reason`; always false on SQLite.
bool ConnectionLost(QSqlDatabase& db, QString* reason);
// libpq's handle of a PostgreSQL connection; null on SQLite.
pg_conn* PostgresConnection(QSqlDatabase& db);
// Rolls back a transaction left open on a PostgreSQL connection, so it goes back clean.
void EndOpenTransaction(QSqlDatabase& db);
// What every call answers while the database does not: the engine's reason after it.
QString NotAnswering(const QString& reason);

}  // namespace brivel::appserver
