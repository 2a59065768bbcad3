#pragma once
// The tables the server knows: parsed once from the schema's CREATE TABLE texts and used for
// the DDL of each engine, for the field definitions of every query (from the declared column
// types, so SQLite and PostgreSQL answer the same) and for the DML that apply builds.

#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

#include "wire/brivel.pb.h"

namespace brivel::appserver {

enum class Engine { Sqlite, Postgres };

enum class ColumnKind {
  VarChar,
  Char,
  SmallInt,
  Integer,
  BigInt,
  Float,
  Numeric,
  Date,
  Timestamp,
  Text,
  Blob
};

struct ColumnDef {
  QString name;  // upper case
  ColumnKind kind = ColumnKind::Text;
  int size = 0;   // characters for VARCHAR/CHAR, precision for NUMERIC
  int scale = 0;  // NUMERIC only
  bool notNull = false;
  QString defaultSql;  // literal default, engine-neutral

  wire::FieldType FieldType() const;
  int FieldSize() const;  // what the field definition reports
  QString SqlType(Engine engine) const;
  // "NAME TYPE [DEFAULT x] [NOT NULL]" for a CREATE TABLE or an ADD COLUMN of `engine`.
  QString Sql(Engine engine) const;
};

// Columns that client SQL never sees as stored.
enum class Protection { None, Hidden, OwnerSecret };

struct TableDef {
  QString name;  // upper case
  std::vector<ColumnDef> columns;
  QStringList primaryKey;
  QStringList indexes;  // "NAME:COL1,COL2"

  const ColumnDef* Column(const QString& name) const;  // case-insensitive
  bool HasColumn(const QString& name) const { return Column(name) != nullptr; }
  bool CompanyScoped() const { return HasColumn(QStringLiteral("COD_EMPR")); }
  Protection ProtectionOf(const QString& column) const;
  // Users and their grants: written by the server's administration only (a user may change
  // the mail details of their own GN_USUAR row through apply).
  bool Directory() const { return name == QLatin1String("GN_USUAR") || name == QLatin1String("GN_UEMPR"); }
  // The audit log: rows are only added, each under the user who adds it.
  bool AppendOnly() const { return name == QLatin1String("GN_LOGBO"); }
  QString CreateSql(Engine engine) const;
};

class Catalog final {
 public:
  // Parses "CREATE TABLE NAME (COL TYPE [NOT NULL] [DEFAULT x], ..., PRIMARY KEY (A, B))".
  // Throws rtl::EDatabaseError on a text it does not understand.
  static TableDef ParseTable(const QString& createText);
  // Parses "TABLE COL TYPE [NOT NULL] [DEFAULT x]", a column a later migration adds to TABLE.
  static std::pair<QString, ColumnDef> ParseAddedColumn(const QString& text);

  void Add(TableDef table);
  // Throws rtl::EDatabaseError when the table is not in the catalog.
  void AddColumn(const QString& table, ColumnDef column);
  const TableDef* Table(const QString& name) const;  // case-insensitive, nullptr if unknown
  const std::vector<TableDef>& Tables() const { return tables_; }

  // Every table of the current schema.
  static const Catalog& Current();

 private:
  std::vector<TableDef> tables_;
};

}  // namespace brivel::appserver
