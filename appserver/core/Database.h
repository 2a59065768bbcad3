#pragma once
// Where the server keeps its data: "sqlite:PATH" (the default; WAL, busy time-out) or
// "postgresql://USER[:PASSWORD]@HOST[:PORT]/DATABASE". Each session gets a connection of its own.

#include <QSqlDatabase>
#include <QString>

#include "appserver/core/Catalog.h"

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
// Closes and removes a connection opened by OpenConnection.
void CloseConnection(QSqlDatabase& db);

}  // namespace brivel::appserver
