#pragma once
// One INSERT, UPDATE or DELETE prepared once and run with fresh values many times, as an apply
// does for every record of a form. On SQLite it runs straight on the connection's handle (the
// authorizer and progress handler of the connection judge it as any other statement) and binds
// each value as the QtSql driver would; on PostgreSQL it is a prepared QSqlQuery.
//
// REQUIRES: the connection's thread; the statement ends before the connection is closed.

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <memory>
#include <vector>

#include "appserver/core/Catalog.h"

struct sqlite3;
struct sqlite3_stmt;

namespace brivel::appserver {

class WriteStatement final {
 public:
  // nullptr when the engine refuses the text; `reason` then holds the engine's words.
  static std::unique_ptr<WriteStatement> Prepare(QSqlDatabase& db, Engine engine, const QString& sql,
                                                 QString* reason);
  ~WriteStatement();
  WriteStatement(const WriteStatement&) = delete;
  WriteStatement& operator=(const WriteStatement&) = delete;

  // Runs with `values` bound in order. False on failure, with the engine's words in `reason`.
  bool Run(const std::vector<QVariant>& values, QString* reason);
  // Rows the last successful Run changed.
  qint64 RowsAffected() const { return affected_; }

 private:
  WriteStatement() = default;
  bool RunSqlite(const std::vector<QVariant>& values, QString* reason);
  int BindSqlite(int index, const QVariant& value);

  sqlite3* db_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
  std::unique_ptr<QSqlQuery> query_;  // PostgreSQL
  qint64 affected_ = 0;
};

}  // namespace brivel::appserver
