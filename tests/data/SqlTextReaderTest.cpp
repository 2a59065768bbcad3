// The SQL text reader on a table of statements: clause parts, tables, aliases and select items.
#include <gtest/gtest.h>

#include "data/SqlTextReader.h"
#include "tests/qbe/QStringPrint.h"

using brivel::ReadSqlText;
using brivel::SqlText;

namespace {

// Feeds statements to ReadSqlText as plain text and compares the parts it cuts out, without
// running any of them. The first test walks one table of cases and checks the same seven results
// for each; the others cover the flags and rebuilt head, the alias lookup by table name, and the
// separation of a select item from its alias. The tests share no state beyond a constant for
// absent parts.
struct Case {
  const char* name;
  QString sql;
  QStringList items;
  QString from;
  QString where;
  QString orderBy;
  QString mainTable;
  QString alias;
  // True for a comma list as well as for a JOIN. A subquery in the WHERE does not count.
  bool severalTables;
};

// A default-constructed QString is null, and Qt compares null and empty strings as equal, so a
// missing part passes in either form.
const QString kNone;

TEST(SqlTextReader, ReadsTheParts) {
  // Keywords count only outside literals, quoted names, comments and parentheses, and only as
  // whole words: FROMAGE is a column, and the FROM of a subquery does not end the outer WHERE.
  const Case cases[] = {
      {"plain", "SELECT * FROM GN_LGPAV", {"*"}, "GN_LGPAV", kNone, kNone, "GN_LGPAV", kNone, false},
      {"alias and where",
       "select a.COD_EMPR, a.MEN_RETO from GN_LGPAV a where a.COD_EMPR = 1 order by a.ACT_HORA",
       {"a.COD_EMPR", "a.MEN_RETO"},
       "GN_LGPAV a",
       "a.COD_EMPR = 1",
       "a.ACT_HORA",
       "GN_LGPAV",
       "a",
       false},
      {"AS alias",
       "SELECT X.* FROM GN_LGPAV AS X",
       {"X.*"},
       "GN_LGPAV AS X",
       kNone,
       kNone,
       "GN_LGPAV",
       "X",
       false},
      {"tab after SELECT",
       "SELECT\tA.COD_EMPL, B.NOM_EMPL FROM NM_CONTR A, BI_EMPLE B",
       {"A.COD_EMPL", "B.NOM_EMPL"},
       "NM_CONTR A, BI_EMPLE B",
       kNone,
       kNone,
       "NM_CONTR",
       "A",
       true},
      {"line breaks and tabs",
       "SELECT\n\tCOD_EMPR,\r\n\tMEN_RETO\nFROM\tGN_LGPAV\nWHERE\tCOD_EMPR=1",
       {"COD_EMPR", "MEN_RETO"},
       "GN_LGPAV",
       "COD_EMPR=1",
       kNone,
       "GN_LGPAV",
       kNone,
       false},
      {"keywords inside a literal keep their place and case",
       "SELECT * FROM GN_LGPAV WHERE MEN_RETO = 'Error from Where order by' ORDER BY COD_EMPR",
       {"*"},
       "GN_LGPAV",
       "MEN_RETO = 'Error from Where order by'",
       "COD_EMPR",
       "GN_LGPAV",
       kNone,
       false},
      {"quoted name and doubled quote",
       "SELECT \"FROM\" FROM GN_LGPAV WHERE A = 'it''s, where'",
       {"\"FROM\""},
       "GN_LGPAV",
       "A = 'it''s, where'",
       kNone,
       "GN_LGPAV",
       kNone,
       false},
      {"comments read as blanks",
       "SELECT A -- , B FROM X\n FROM T /* WHERE 1=0 */ WHERE B=2",
       {"A"},
       "T",
       "B=2",
       kNone,
       "T",
       kNone,
       false},
      {"subquery does not end a clause",
       "SELECT A.* FROM GN_LGPAV A WHERE A.COD_EMPL IN (SELECT COD_EMPL FROM NM_CONTR WHERE X=1) ORDER BY "
       "A.ID",
       {"A.*"},
       "GN_LGPAV A",
       "A.COD_EMPL IN (SELECT COD_EMPL FROM NM_CONTR WHERE X=1)",
       "A.ID",
       "GN_LGPAV",
       "A",
       false},
      {"function with commas is one item",
       "SELECT COALESCE(A, B, 0) N, C FROM T",
       {"COALESCE(A, B, 0) N", "C"},
       "T",
       kNone,
       kNone,
       "T",
       kNone,
       false},
      {"joins",
       "SELECT * FROM GN_LGPAV L INNER JOIN GN_EMPRE E ON E.COD_EMPR = L.COD_EMPR LEFT JOIN GN_USUAR U ON "
       "1=1",
       {"*"},
       "GN_LGPAV L INNER JOIN GN_EMPRE E ON E.COD_EMPR = L.COD_EMPR LEFT JOIN GN_USUAR U ON 1=1",
       kNone,
       kNone,
       "GN_LGPAV",
       "L",
       true},
      {"join without alias",
       "SELECT * FROM GN_LGPAV JOIN GN_EMPRE USING (COD_EMPR)",
       {"*"},
       "GN_LGPAV JOIN GN_EMPRE USING (COD_EMPR)",
       kNone,
       kNone,
       "GN_LGPAV",
       kNone,
       true},
      {"distinct",
       "SELECT DISTINCT A.COD_EMPL FROM NM_CONTR A",
       {"A.COD_EMPL"},
       "NM_CONTR A",
       kNone,
       kNone,
       "NM_CONTR",
       "A",
       false},
      {"group by between where and order by",
       "SELECT COD_EMPR, COUNT(*) FROM GN_LGPAV WHERE X > 0 GROUP BY COD_EMPR HAVING COUNT(*) > 1 ORDER BY 2",
       {"COD_EMPR", "COUNT(*)"},
       "GN_LGPAV",
       "X > 0",
       "2",
       "GN_LGPAV",
       kNone,
       false},
      {"word merely containing a keyword",
       "SELECT FROMAGE, WHEREAS FROM ORDERS O",
       {"FROMAGE", "WHEREAS"},
       "ORDERS O",
       kNone,
       kNone,
       "ORDERS",
       "O",
       false},
      {"not a select", "UPDATE GN_LGPAV SET A = 1", {}, kNone, kNone, kNone, kNone, kNone, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SqlText r = ReadSqlText(c.sql);
    // Only commas outside parentheses separate items, so "COALESCE(A, B, 0) N, C" is two items,
    // not four. DISTINCT is not part of the first item.
    EXPECT_EQ(r.selectItems, c.items);
    EXPECT_EQ(r.from, c.from);
    // The WHERE text ends at GROUP BY as well as at ORDER BY: the grouped case expects "X > 0"
    // with nothing of the HAVING condition.
    EXPECT_EQ(r.where, c.where);
    EXPECT_EQ(r.orderBy, c.orderBy);
    // The first table of the FROM clause, also when others follow by comma or JOIN.
    EXPECT_EQ(r.mainTable, c.mainTable);
    // The word after the table is an alias only if it is not a keyword: "GN_LGPAV JOIN GN_EMPRE"
    // has none, and "GN_LGPAV AS X" gives X.
    EXPECT_EQ(r.alias, c.alias);
    EXPECT_EQ(r.severalTables, c.severalTables);
  }
}

TEST(SqlTextReader, OtherClausesAndFlags) {
  const SqlText r = ReadSqlText(
      "select distinct A.X from T A where A.Y = 1 group by A.X having count(*) > 1 order by A.X union select "
      "1");
  EXPECT_TRUE(r.isSelect);
  EXPECT_TRUE(r.distinct);
  // Set by the UNION, whose second SELECT must not leak into the parts: the ORDER BY checked below
  // stops at A.X.
  EXPECT_TRUE(r.compound);
  EXPECT_TRUE(r.hasWhere);
  EXPECT_EQ(r.groupBy, "A.X");
  EXPECT_EQ(r.having, "count(*) > 1");
  EXPECT_EQ(r.orderBy, "A.X");
  // The head is rebuilt rather than copied: the source has its keywords in small letters, the
  // result in capitals, and everything from WHERE on is dropped.
  EXPECT_EQ(r.Head(), "SELECT DISTINCT A.X FROM T A");
  EXPECT_EQ(r.Qualifier(), "A");
  // Without an alias the table name itself qualifies the columns.
  EXPECT_EQ(ReadSqlText("SELECT * FROM GN_LGPAV").Qualifier(), "GN_LGPAV");
  EXPECT_FALSE(ReadSqlText("SELECT * FROM GN_LGPAV").hasWhere);
  // An unclosed literal or comment runs to the end without taking the reader past it.
  EXPECT_EQ(ReadSqlText("SELECT * FROM T WHERE A = 'open").where, "A = 'open");
  EXPECT_EQ(ReadSqlText("SELECT * FROM T /* open").from, "T");
}

TEST(SqlTextReader, AliasOfANamedTable) {
  const SqlText r = ReadSqlText("SELECT * FROM NM_CONTR C, dbo.GN_LGPAV L, BI_EMPLE WHERE 1=1");
  // The lookup ignores case and the owner prefix, so gn_lgpav finds dbo.GN_LGPAV.
  EXPECT_EQ(r.AliasOf("gn_lgpav"), "L");
  EXPECT_EQ(r.AliasOf("NM_CONTR"), "C");
  // An empty answer is ambiguous: BI_EMPLE is in the FROM clause without an alias, while GN_NOTAS,
  // checked next, is not there at all.
  EXPECT_EQ(r.AliasOf("BI_EMPLE"), "");
  EXPECT_EQ(r.AliasOf("GN_NOTAS"), "");
  // Fatal on purpose, because the indexed reads below need three entries.
  ASSERT_EQ(r.tables.size(), 3);
  // The stored name keeps its prefix, although the lookup above does without it.
  EXPECT_EQ(r.tables.at(1).name, "dbo.GN_LGPAV");
  EXPECT_EQ(r.tables.at(2).Qualifier(), "BI_EMPLE");
}

TEST(SqlTextReader, SelectItemExpression) {
  // A trailing alias is cut with or without AS, but a last word that belongs to the expression
  // stays: B.Y after an operator, and the END that closes a CASE.
  const std::pair<QString, QString> cases[] = {
      {"A.COD_EMPL", "A.COD_EMPL"},
      {"B.NOM_EMPL AS NOMBRE", "B.NOM_EMPL"},
      {"B.NOM_EMPL nombre", "B.NOM_EMPL"},
      {"COALESCE(A, 0) N", "COALESCE(A, 0)"},
      {"A.X || B.Y", "A.X || B.Y"},
      {"CASE WHEN A = 1 THEN 'S' ELSE 'N' END", "CASE WHEN A = 1 THEN 'S' ELSE 'N' END"},
      {"COUNT(*)", "COUNT(*)"},
      {"A.*", "A.*"},
  };
  for (const auto& [item, expected] : cases)
    EXPECT_EQ(brivel::SelectItemExpression(item), expected) << item.toStdString();
}

}  // namespace
