#pragma once
// The database schema as versioned migrations. Each migration runs once, in its own
// transaction, and is recorded in GN_MIGRA (a table of the server's own that client SQL cannot
// reach). Tables are written in a neutral DDL that Catalog turns into each engine's text.

#include <QSqlDatabase>
#include <QStringList>
#include <vector>

#include "appserver/core/Catalog.h"

namespace brivel::appserver {

struct Migration {
  int version = 0;
  QString description;
  QStringList createTables;        // neutral CREATE TABLE texts
  QStringList addColumns;          // "TABLE COL TYPE [NOT NULL] [DEFAULT x]": columns added to a table
  QStringList statements;          // other neutral statements (indexes)
  QStringList postgresStatements;  // PostgreSQL only (functions, triggers)
};

class Schema final {
 public:
  static const std::vector<Migration>& Migrations();
  static int LatestVersion();

  // Applies every migration newer than the database's version. Throws rtl::EDatabaseError.
  static void Migrate(QSqlDatabase& db, Engine engine);
  static int CurrentVersion(QSqlDatabase& db);
};

}  // namespace brivel::appserver
