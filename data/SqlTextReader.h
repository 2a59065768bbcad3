#pragma once
// Reading of a screen's SQL text: the select list, the main table and its alias, and the FROM,
// WHERE, GROUP BY, HAVING and ORDER BY parts, for the pieces that rebuild the text around them.
//
// Keywords are found without regard to case, only outside quotes ('text', "name", [name]),
// outside comments (-- to the end of the line, /* ... */) and outside parentheses, so a subquery
// or a literal never ends a clause. The parts come back as written, literals untouched; outside
// literals every comment, tab and line break reads as one blank.

#include <QList>
#include <QString>
#include <QStringList>

namespace brivel {

// One table of a FROM part: "GN_LGPAV A", "GN_LGPAV AS A", "dbo.GN_LGPAV".
struct SqlTable {
  QString name;   // as written; empty for a parenthesised subquery
  QString alias;  // empty when the table has none
  // The alias when there is one, else the name.
  QString Qualifier() const { return alias.isEmpty() ? name : alias; }
};

struct SqlText {
  bool isSelect = false;    // the statement starts with SELECT
  bool distinct = false;    // SELECT DISTINCT
  bool compound = false;    // a UNION, INTERSECT or EXCEPT follows: the parts describe the first SELECT
  QStringList selectItems;  // the select list split at its commas, each trimmed
  // Clause texts without their keywords, trimmed; empty when the clause is absent.
  QString from;
  QString where;
  QString groupBy;
  QString having;
  QString orderBy;
  bool hasWhere = false;       // the statement has a WHERE clause (even an empty one)
  QList<SqlTable> tables;      // FROM's tables in order: comma-separated items and joined tables
  QString mainTable;           // the first table's name
  QString alias;               // the first table's alias
  bool severalTables = false;  // FROM names more than one table

  // The first table's alias, else its name.
  QString Qualifier() const { return alias.isEmpty() ? mainTable : alias; }
  // The alias of the FROM table named `table` (case-insensitive, a schema prefix ignored); empty
  // when it has none or is not listed.
  QString AliasOf(const QString& table) const;
  // "SELECT [DISTINCT] items FROM from": the statement up to its WHERE clause.
  QString Head() const;
};

// Reads `sql`. Never fails: text that is not a SELECT gives isSelect false and empty parts.
SqlText ReadSqlText(const QString& sql);

// The expression of a select item without its column alias: "B.NOM_EMPL AS NOMBRE" and
// "B.NOM_EMPL NOMBRE" give "B.NOM_EMPL"; "A.COD_EMPL" stays as it is.
QString SelectItemExpression(const QString& item);

}  // namespace brivel
