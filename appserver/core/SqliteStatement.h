#pragma once
// A statement run straight on the SQLite handle of a QtSql connection: the provider read path
// streams tens of thousands of rows, and reading the columns in place (UTF-8 text, integers,
// reals) without a QVariant per value keeps it close to the engine's own speed.

#include <QSqlDatabase>
#include <QString>
#include <QVariant>

#include "wire/PacketEncoder.h"
#include "wire/brivel.pb.h"

struct sqlite3;
struct sqlite3_mutex;
struct sqlite3_stmt;

namespace brivel::appserver {

class SqliteStatement final {
 public:
  // Throws rtl::EDatabaseError with SQLite's reason.
  SqliteStatement(QSqlDatabase& db, const QString& sql);
  ~SqliteStatement();
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;

  // index from 0; the value as ToBindValue gives it.
  void Bind(int index, const QVariant& value);
  // True while there is a row; throws rtl::EDatabaseError on failure.
  bool Step();
  int ColumnCount() const;
  QString ColumnName(int column) const;
  // The type the current row's value suggests, for expressions without a declared type.
  wire::FieldType RuntimeType(int column) const;
  bool IsNull(int column) const;
  QString Text(int column) const;
  // Writes the current row's column in the wire form of the field type.
  void Read(int column, wire::FieldType type, wire::Value* out) const;
  // Holds the connection's mutex, when it has one, while a row's values are read in place.
  class RowGuard final {
   public:
    explicit RowGuard(const SqliteStatement& statement);
    ~RowGuard();
    RowGuard(const RowGuard&) = delete;
    RowGuard& operator=(const RowGuard&) = delete;

   private:
    sqlite3_mutex* mutex_;
  };
  // The same values of the columns from `from` up to `to` (types[c] being column c's type),
  // written straight into the packet being encoded. REQUIRES: a RowGuard of this statement lives.
  void EncodeColumns(const wire::FieldType* types, int from, int to, wire::PacketEncoder& out) const;

 private:
  [[noreturn]] void Fail(const char* what) const;
  // One value of EncodeColumns read in place; false for one that takes the general way.
  bool EncodeInPlace(int column, wire::FieldType type, wire::PacketEncoder& out) const;
  // One value of EncodeColumns through its message.
  void EncodeGeneral(int column, wire::FieldType type, wire::PacketEncoder& out) const;

  sqlite3* db_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
};

}  // namespace brivel::appserver
