#pragma once
// One statement on a PostgreSQL connection through libpq in single-row mode: rows arrive one at a
// time as the server sends them, their values in PostgreSQL's text form, with no conversion by
// the QtSql driver. The statement runs on the session's own connection, so the role, transaction
// and statement timeout set on it stay in force. A reader left before its last row cancels the
// statement and reads the connection empty, so the connection can run the next statement.
//
//   PostgresRows rows(PostgresRows::Handle(db), sql, values);
//   while (rows.Next()) use(rows.Text(0), rows.Length(0));

#include <QByteArray>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <vector>

struct pg_conn;
struct pg_result;

namespace brivel::appserver {

class PostgresRows final {
 public:
  // Sends `sql` (with "?" placeholders) and its values. Throws rtl::EDatabaseError.
  PostgresRows(pg_conn* conn, const QString& sql, const std::vector<QVariant>& values);
  ~PostgresRows();
  PostgresRows(const PostgresRows&) = delete;
  PostgresRows& operator=(const PostgresRows&) = delete;

  // Steps to the next row; false after the last one (the columns can still be described).
  // Throws rtl::EDatabaseError with the server's message.
  bool Next();

  // REQUIRES: Next() was called.
  int Columns() const;
  QString Name(int column) const;
  unsigned TypeOid(int column) const;
  // REQUIRES: Next() returned true.
  bool IsNull(int column) const;
  const char* Text(int column) const;
  int Length(int column) const;

  // The libpq connection of a QtSql PostgreSQL connection; nullptr for another driver.
  static pg_conn* Handle(const QSqlDatabase& db);

 private:
  void Drain();

  pg_conn* conn_;
  pg_result* result_ = nullptr;
  bool done_ = false;
};

}  // namespace brivel::appserver
