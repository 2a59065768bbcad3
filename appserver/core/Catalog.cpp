/*
 * Builds the server's table definitions from CREATE TABLE texts and later added columns, and
 * writes them back as DDL for either engine. ParseTable cuts the body at its top-level commas and
 * hands each part to ParseColumn, unless it is the key clause. Current replays the migrations in
 * order into one shared catalog, which lookups then search without regard to case. Text that does
 * not fit the accepted grammar ends in BadSchema, which throws.
 */
#include "appserver/core/Catalog.h"

#include <QRegularExpression>

#include "appserver/core/Schema.h"
#include "rtl/Exceptions.h"

namespace brivel::appserver {

namespace {

struct KindName {
  const char* name;
  ColumnKind kind;
};

constexpr KindName kKinds[] = {
    {"VARCHAR", ColumnKind::VarChar},   {"CHAR", ColumnKind::Char},
    {"SMALLINT", ColumnKind::SmallInt}, {"INTEGER", ColumnKind::Integer},
    {"BIGINT", ColumnKind::BigInt},     {"FLOAT", ColumnKind::Float},
    {"DOUBLE", ColumnKind::Float},      {"NUMERIC", ColumnKind::Numeric},
    {"DATE", ColumnKind::Date},         {"TIMESTAMP", ColumnKind::Timestamp},
    {"TEXT", ColumnKind::Text},         {"BLOB", ColumnKind::Blob},
    {"BYTEA", ColumnKind::Blob},
};

// Splits at commas outside parentheses.
QStringList SplitTopLevel(const QString& text) {
  QStringList parts;
  // The depth keeps the comma of NUMERIC(12,2) inside its column: "A NUMERIC(12,2), B DATE" gives
  // two parts, not three.
  int depth = 0;
  QString current;
  for (QChar c : text) {
    if (c == '(') ++depth;
    if (c == ')') --depth;
    if (c == ',' && depth == 0) {
      parts << current.trimmed();
      current.clear();
    } else {
      current += c;
    }
  }
  // The last part has no comma after it to close it, so it is added here; a blank tail adds
  // nothing.
  if (!current.trimmed().isEmpty()) parts << current.trimmed();
  return parts;
}

QStringList ColumnList(const QString& text) {
  QStringList names;
  for (const QString& part : text.split(',', Qt::SkipEmptyParts)) names << part.trimmed().toUpper();
  return names;
}

[[noreturn]] void BadSchema(const QString& text) {
  throw rtl::EDatabaseError(QStringLiteral("Definición de tabla no reconocida: %1").arg(text.left(80)));
}

ColumnDef ParseColumn(const QString& text) {
  // The whole definition must match, with NOT NULL before DEFAULT and a default that is quoted
  // text or a plain number; DEFAULT CURRENT_TIMESTAMP is refused. "PRECIO NUMERIC(12,2) NOT NULL
  // DEFAULT 0" captures PRECIO, NUMERIC, 12, 2, the NOT NULL text and 0. DOUBLE PRECISION captures
  // just DOUBLE, the spelling kKinds lists.
  static const QRegularExpression re(
      QStringLiteral(
          R"(^([A-Z][A-Z0-9_]*)\s+([A-Z]+)(?:\s+PRECISION)?(?:\s*\(\s*(\d+)\s*(?:,\s*(\d+)\s*)?\))?)"
          R"((\s+NOT\s+NULL)?(?:\s+DEFAULT\s+('[^']*'|[0-9.\-]+))?$)"),
      QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch m = re.match(text.simplified());
  if (!m.hasMatch()) BadSchema(text);
  ColumnDef column;
  column.name = m.captured(1).toUpper();
  const QString type = m.captured(2).toUpper();
  bool known = false;
  for (const KindName& k : kKinds) {
    if (type == QLatin1String(k.name)) {
      column.kind = k.kind;
      known = true;
    }
  }
  if (!known) BadSchema(text);
  // Groups that took no part are empty and convert to 0, so a DATE gets size and scale 0, and the
  // check below refuses a VARCHAR without a length.
  column.size = m.captured(3).toInt();
  column.scale = m.captured(4).toInt();
  column.notNull = !m.captured(5).isEmpty();
  column.defaultSql = m.captured(6);
  if ((column.kind == ColumnKind::VarChar || column.kind == ColumnKind::Char) && column.size <= 0)
    BadSchema(text);
  return column;
}

}  // namespace

wire::FieldType ColumnDef::FieldType() const {
  switch (kind) {
    case ColumnKind::VarChar:
      return wire::FT_STRING;
    case ColumnKind::Char:
      return wire::FT_FIXEDCHAR;
    case ColumnKind::SmallInt:
      return wire::FT_SMALLINT;
    case ColumnKind::Integer:
      return wire::FT_INTEGER;
    case ColumnKind::BigInt:
      return wire::FT_LARGEINT;
    case ColumnKind::Float:
      return wire::FT_FLOAT;
    // Any 18-digit number is below 2^63, about 9.22e18, while 19 digits can pass it. So
    // NUMERIC(10) is a large integer, and NUMERIC(19) and NUMERIC(12,2) are floats.
    case ColumnKind::Numeric:
      // Whole numbers that fit 64 bits are large integers; the rest are floats.
      return scale == 0 && size > 0 && size <= 18 ? wire::FT_LARGEINT : wire::FT_FLOAT;
    case ColumnKind::Date:
      return wire::FT_DATE;
    case ColumnKind::Timestamp:
      return wire::FT_DATETIME;
    case ColumnKind::Text:
      return wire::FT_MEMO;
    case ColumnKind::Blob:
      return wire::FT_BLOB;
  }
  return wire::FT_UNKNOWN;
}

int ColumnDef::FieldSize() const {
  return kind == ColumnKind::VarChar || kind == ColumnKind::Char ? size : 0;
}

// Sizes come back as parsed, but spellings merge: FLOAT and DOUBLE both become DOUBLE PRECISION.
// Only the blob type depends on the engine.
QString ColumnDef::SqlType(Engine engine) const {
  switch (kind) {
    case ColumnKind::VarChar:
      return QStringLiteral("VARCHAR(%1)").arg(size);
    case ColumnKind::Char:
      return QStringLiteral("CHAR(%1)").arg(size);
    case ColumnKind::SmallInt:
      return QStringLiteral("SMALLINT");
    case ColumnKind::Integer:
      return QStringLiteral("INTEGER");
    case ColumnKind::BigInt:
      return QStringLiteral("BIGINT");
    case ColumnKind::Float:
      return QStringLiteral("DOUBLE PRECISION");
    case ColumnKind::Numeric:
      return scale > 0 ? QStringLiteral("NUMERIC(%1,%2)").arg(size).arg(scale)
                       : QStringLiteral("NUMERIC(%1)").arg(size);
    case ColumnKind::Date:
      return QStringLiteral("DATE");
    case ColumnKind::Timestamp:
      return QStringLiteral("TIMESTAMP");
    case ColumnKind::Text:
      return QStringLiteral("TEXT");
    case ColumnKind::Blob:
      return engine == Engine::Postgres ? QStringLiteral("BYTEA") : QStringLiteral("BLOB");
  }
  return {};
}

const ColumnDef* TableDef::Column(const QString& columnName) const {
  for (const ColumnDef& c : columns) {
    if (c.name.compare(columnName, Qt::CaseInsensitive) == 0) return &c;
  }
  return nullptr;
}

// Only the column is folded to upper case; the table name is compared as stored, which ParseTable
// makes upper case. A column not listed here counts as None, so a new secret column needs its own
// line.
Protection TableDef::ProtectionOf(const QString& column) const {
  const QString c = column.toUpper();
  if (name == QLatin1String("GN_USUAR") && c == QLatin1String("PAS_USUA")) return Protection::Hidden;
  if (name == QLatin1String("GN_USUAR") && c == QLatin1String("PAS_MBOX")) return Protection::OwnerSecret;
  if (name == QLatin1String("GN_WEBSE") && c == QLatin1String("BDE_PASS")) return Protection::Hidden;
  return Protection::None;
}

QString ColumnDef::Sql(Engine engine) const {
  QString line = name + ' ' + SqlType(engine);
  // DEFAULT goes before NOT NULL, the reverse of what ParseColumn accepts, so a line with both
  // cannot be parsed back.
  if (!defaultSql.isEmpty()) line += QStringLiteral(" DEFAULT ") + defaultSql;
  if (notNull) line += QStringLiteral(" NOT NULL");
  return line;
}

QString TableDef::CreateSql(Engine engine) const {
  QStringList parts;
  for (const ColumnDef& c : columns) parts << c.Sql(engine);
  if (!primaryKey.isEmpty()) parts << QStringLiteral("PRIMARY KEY (%1)").arg(primaryKey.join(", "));
  return QStringLiteral("CREATE TABLE %1 (\n  %2\n)").arg(name, parts.join(",\n  "));
}

TableDef Catalog::ParseTable(const QString& createText) {
  // The greedy body runs to the last parenthesis, so those of VARCHAR(20) or PRIMARY KEY (A, B)
  // stay inside it. A trailing semicolon makes the match fail.
  static const QRegularExpression head(
      QStringLiteral(R"(^\s*CREATE\s+TABLE\s+([A-Z][A-Z0-9_]*)\s*\((.*)\)\s*$)"),
      QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
  const QRegularExpressionMatch m = head.match(createText);
  if (!m.hasMatch()) BadSchema(createText);
  TableDef table;
  table.name = m.captured(1).toUpper();
  static const QRegularExpression pk(QStringLiteral(R"(^PRIMARY\s+KEY\s*\((.*)\)$)"),
                                     QRegularExpression::CaseInsensitiveOption);
  for (const QString& part : SplitTopLevel(m.captured(2))) {
    // The key clause is tried first, since ParseColumn would reject it as a column.
    const QRegularExpressionMatch k = pk.match(part.simplified());
    if (k.hasMatch()) {
      table.primaryKey = ColumnList(k.captured(1));
    } else {
      table.columns.push_back(ParseColumn(part));
    }
  }
  // Checked after the loop, because the key clause may stand before the columns it names.
  for (const QString& key : table.primaryKey) {
    if (!table.HasColumn(key)) BadSchema(createText);
  }
  return table;
}

std::pair<QString, ColumnDef> Catalog::ParseAddedColumn(const QString& text) {
  const QString simple = text.simplified();
  const qsizetype blank = simple.indexOf(u' ');
  // simplified() strips both ends, so no blank (-1) means a single word with no column after it.
  if (blank <= 0) BadSchema(text);
  return {simple.left(blank).toUpper(), ParseColumn(simple.mid(blank + 1))};
}

void Catalog::AddColumn(const QString& table, ColumnDef column) {
  for (TableDef& t : tables_) {
    if (t.name.compare(table, Qt::CaseInsensitive) != 0) continue;
    // A column the table already has is refused, so each may be added just once. The push_back
    // below may move the columns, which ends the validity of pointers taken earlier from Column().
    if (t.HasColumn(column.name)) BadSchema(table + u' ' + column.name);
    t.columns.push_back(std::move(column));
    return;
  }
  BadSchema(table);
}

void Catalog::Add(TableDef table) {
  tables_.push_back(std::move(table));
}

const TableDef* Catalog::Table(const QString& tableName) const {
  for (const TableDef& t : tables_) {
    if (t.name.compare(tableName, Qt::CaseInsensitive) == 0) return &t;
  }
  return nullptr;
}

const Catalog& Catalog::Current() {
  // Built on the first call, and once even when threads race for it; a throw leaves it unbuilt and
  // the next call tries again. It is const afterwards, so pointers from Table() and Column() stay
  // valid.
  static const Catalog catalog = [] {
    Catalog c;
    for (const Migration& migration : Schema::Migrations()) {
      // A migration's tables go in before its added columns, because AddColumn throws for a table
      // that is not there yet.
      for (const QString& create : migration.createTables) c.Add(ParseTable(create));
      for (const QString& added : migration.addColumns) {
        auto [table, column] = ParseAddedColumn(added);
        c.AddColumn(table, std::move(column));
      }
    }
    return c;
  }();
  return catalog;
}

}  // namespace brivel::appserver
