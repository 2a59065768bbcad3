// The master form's filter texts: main-table alias, the shared head rule, saved-query conditions,
// the start-up criteria and HallarVariyValor.
#include <gtest/gtest.h>

#include "platform/db/TClientDataSet.h"
#include "qbe/MasterFormFilters.h"
#include "rtl/Exceptions.h"
#include "tests/qbe/QStringPrint.h"

using namespace brivel::qbe;

namespace {

// The table name is found in any letter case, after a comma as well as after FROM, and across line
// breaks and runs of blanks. The alias comes back in capitals: "gn_lgpav l" gives L.
TEST(FilterText, AliasOfTheMainTable) {
  const struct {
    const char* sql;
    const char* alias;
  } cases[] = {
      {"SELECT * FROM GN_LGPAV WHERE COD_EMPR = 1", ""},
      {"SELECT L.* FROM GN_LGPAV L WHERE L.COD_EMPR = 1", "L"},
      {"select l.* from gn_empre e, gn_lgpav l where l.cod_empr = e.cod_empr", "L"},
      {"SELECT * FROM\n  GN_LGPAV   LOG\n", "LOG"},
      {"SELECT * FROM GN_EMPRE", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(AliasTablaPrincipal(QString::fromLatin1(c.sql), QStringLiteral("GN_LGPAV")),
              QLatin1String(c.alias))
        << c.sql;
}

// SharedHead splits the work in two: it returns the part of the base query to keep and rewrites
// the new WHERE text in place, so that head and text joined hold a single WHERE. With COD_RETO > 0
// in front of the company condition, the head ends in "WHERE COD_RETO > 0 AND" and the text loses
// its own WHERE, becoming " COD_EMPR = 1 AND X=2".
TEST(FilterText, SharedHeadRule) {
  const struct {
    const char* name;
    const char* base;
    // Company whose condition is cut out of the base. "0" stands for all companies: there is no
    // company condition to look for, and just the always-false 1=0 goes. The number must match as
    // a whole, so company 1 leaves COD_EMPR = 12 in the head.
    const char* company;
    const char* alias;
    const char* where;
    const char* head;
    // Keeps its leading WHERE when the head has none left, and starts with a blank when the head
    // ends in AND.
    const char* whereAfter;
  } cases[] = {
      {"no WHERE: the base stays", "SELECT * FROM GN_LGPAV", "1", "", "WHERE COD_EMPR = 1",
       "SELECT * FROM GN_LGPAV", "WHERE COD_EMPR = 1"},
      {"company condition and always-false criterion are replaced",
       "SELECT * FROM GN_LGPAV WHERE COD_EMPR = 1 AND 1=0", "1", "", "WHERE COD_EMPR = 1 AND X=2",
       "SELECT * FROM GN_LGPAV", "WHERE COD_EMPR = 1 AND X=2"},
      {"company written without a blank", "SELECT * FROM GN_LGPAV L WHERE L.COD_EMPR =1 AND 1=0", "1", "L",
       "WHERE L.COD_EMPR = 1", "SELECT * FROM GN_LGPAV L", "WHERE L.COD_EMPR = 1"},
      {"a condition before the company survives",
       "SELECT * FROM GN_LGPAV WHERE COD_RETO > 0 AND COD_EMPR = 1 AND 1=0", "1", "",
       "WHERE COD_EMPR = 1 AND X=2", "SELECT * FROM GN_LGPAV WHERE COD_RETO > 0 AND",
       " COD_EMPR = 1 AND X=2"},
      {"company 1 is not company 12", "SELECT * FROM GN_LGPAV WHERE COD_EMPR = 12 AND 1=0", "1", "",
       "WHERE COD_EMPR = 1", "SELECT * FROM GN_LGPAV WHERE COD_EMPR = 12 AND", " COD_EMPR = 1"},
      {"all companies: own conditions kept, always-false dropped",
       "SELECT * FROM GN_LGPAV WHERE COD_RETO > 0 AND 1=0", "0", "", "WHERE X=2",
       "SELECT * FROM GN_LGPAV WHERE COD_RETO > 0 AND", " X=2"},
      {"all companies, nothing else", "SELECT * FROM GN_LGPAV WHERE 1=0", "0", "", "WHERE X=2",
       "SELECT * FROM GN_LGPAV", "WHERE X=2"},
      {"a WHERE inside a literal is no clause",
       "SELECT * FROM GN_LGPAV WHERE MEN_RETO <> 'x WHERE y' AND 1=0", "0", "", "WHERE X=2",
       "SELECT * FROM GN_LGPAV WHERE MEN_RETO <> 'x WHERE y' AND", " X=2"},
      {"the base's ordering gives way", "SELECT * FROM GN_LGPAV ORDER BY RMT_LOGE", "1", "",
       "WHERE COD_EMPR = 1", "SELECT * FROM GN_LGPAV", "WHERE COD_EMPR = 1"},
  };
  for (const auto& c : cases) {
    // A named copy is needed because SharedHead changes its last argument; the value after the
    // call is checked below.
    QString where = QString::fromLatin1(c.where);
    EXPECT_EQ(SharedHead(QString::fromLatin1(c.base), QString::fromLatin1(c.company),
                         QString::fromLatin1(c.alias), where),
              QLatin1String(c.head))
        << c.name;
    EXPECT_EQ(where, QLatin1String(c.whereAfter)) << c.name;
  }
}

// Gives the filter builders a dataset with typed fields. The types decide how a value is written:
// text and dates in quotes, integers bare.
class SavedFilterText : public ::testing::Test {
 protected:
  void SetUp() override {
    ds.AddField(QStringLiteral("COD_USUA"), TFieldType::ftFixedChar, 8);
    ds.AddField(QStringLiteral("COD_RETO"), TFieldType::ftInteger);
    ds.AddField(QStringLiteral("ACT_HORA"), TFieldType::ftDateTime);
  }
  // Holds field definitions alone; the tests add no rows and never open it, so no server is
  // involved.
  TClientDataSet ds;
};

// Checks how stored pairs are turned into a WHERE and an ORDER BY text. A plain text value becomes
// an equality, one with a percent sign a like, a value that starts with an operator or between is
// kept as typed, and EXPR(...) leaves its inside in parentheses. The company condition comes
// first, joined by "AND", while the entries are joined by "and".
TEST_F(SavedFilterText, EntriesBecomeConditionsAfterTheCompany) {
  const struct {
    const char* name;
    // A column may come more than once and each entry gives its own condition in the given order:
    // the three COD_RETO entries become "COD_RETO=200 and COD_RETO between 1 and 2 and (A=1 OR
    // B=2)". A container with unique keys would lose two of them.
    KeyValues criteria;
    // Entries whose direction is not ASC or DESC, or whose column is not a plain name, are left
    // out without an error: "X - SIDEWAYS" and "1;DROP - ASC" do not reach the ORDER BY.
    QStringList order;
    // Qualifies the company condition only. The entries keep the name they were stored with, so
    // with alias L the text holds L.COD_EMPR next to a bare COD_USUA.
    const char* alias;
    const char* company;
    const char* where;
    const char* orderBy;
  } cases[] = {
      {"string value", {{"COD_USUA", "ABC"}}, {}, "", "1", "WHERE COD_EMPR = 1 AND COD_USUA='ABC'", ""},
      {"string pattern", {{"COD_USUA", "A%"}}, {}, "", "1", "WHERE COD_EMPR = 1 AND COD_USUA like 'A%'", ""},
      {"a quote inside a stored value is doubled",
       {{"COD_USUA", "O'NEIL"}, {"L.COD_USUA", "x'%"}},
       {},
       "L",
       "1",
       "WHERE L.COD_EMPR = 1 AND COD_USUA='O''NEIL' and L.COD_USUA like 'x''%'",
       ""},
      {"comparison kept as typed",
       {{"COD_RETO", ">200"}},
       {},
       "",
       "1",
       "WHERE COD_EMPR = 1 AND COD_RETO>200",
       ""},
      {"number, between and EXPR",
       {{"COD_RETO", "200"}, {"COD_RETO", "between 1 and 2"}, {"COD_RETO", "EXPR(A=1 OR B=2)"}},
       {},
       "",
       "2",
       "WHERE COD_EMPR = 2 AND COD_RETO=200 and COD_RETO between 1 and 2 and (A=1 OR B=2)",
       ""},
      {"date value and untouched template",
       {{"ACT_HORA", "2026-01-15"},
        {"ACT_HORA", "dd/mm/yyyy"},
        {"ACT_HORA", "between '2026-01-01' and '2026-01-02'"}},
       {"COD_USUA - DESC", "COD_RETO - ASC", "X - SIDEWAYS", "1;DROP - ASC"},
       "",
       "1",
       "WHERE COD_EMPR = 1 AND ACT_HORA='2026-01-15' and ACT_HORA between '2026-01-01' and '2026-01-02'",
       "ORDER BY COD_USUA DESC,COD_RETO ASC"},
      {"nothing usable keeps the company",
       {{"ACT_HORA", "yyyy/mm/dd"}},
       {},
       "",
       "1",
       "WHERE COD_EMPR = 1",
       ""},
      {"all companies: no company condition", {{"COD_RETO", "5"}}, {}, "", "0", "WHERE COD_RETO=5", ""},
  };
  for (const auto& c : cases) {
    const SavedFilter filter = BuildSavedFilter(c.criteria, c.order, QString::fromLatin1(c.alias),
                                                QString::fromLatin1(c.company), ds);
    EXPECT_EQ(filter.where, QLatin1String(c.where)) << c.name;
    EXPECT_EQ(filter.order, QLatin1String(c.orderBy)) << c.name;
  }
}

TEST_F(SavedFilterText, UnknownColumnRaisesTheFieldError) {
  // The column's type has to be looked up in ds before its value can be written, so a name the
  // dataset lacks raises an error instead of being skipped.
  EXPECT_THROW(BuildSavedFilter({{"NO_EXIST", "1"}}, {}, QString(), QStringLiteral("1"), ds),
               rtl::EDatabaseError);
}

// Start-up criteria are parsed and written anew, not copied. The accepted rows show what the
// rewriting settles: one leading AND, capitals for the operators, blanks around them, != as <>,
// and values quoted by field type. The refused rows each fail at one point of the grammar and name
// the token found there.
TEST_F(SavedFilterText, StartupCriteriaAreReadAndRebuiltOrRefusedWithTheReason) {
  // Both fields are used by the criteria below and have to exist before Judge, which refuses a
  // column the dataset does not have.
  ds.AddField(QStringLiteral("COD_EMPR"), TFieldType::ftInteger);
  ds.AddField(QStringLiteral("MEN_RETO"), TFieldType::ftMemo);
  const struct {
    const char* criteria;  // as the host passes it; split at blanks as the module's start-up does
    // Put before every column of the rebuilt text, also inside UPPER( ) and parentheses: with "L."
    // the term COD_RETO = 404 becomes L.COD_RETO = 404.
    const char* prefix;
    const char* sql;  // the rebuilt text; nullptr: refused
    // The default lets accepted rows end after sql.
    const char* reason = nullptr;
  } cases[] = {
      {"AND COD_RETO = 200 AND UPPER(COD_USUA) = UPPER('ana') AND COD_RETO = 1", "L.",
       " AND L.COD_RETO = 200 AND UPPER(L.COD_USUA) = UPPER('ana') AND L.COD_RETO = 1"},
      {" COD_USUA='O''NEIL'", "", " AND COD_USUA = 'O''NEIL'"},
      {"AND MEN_RETO = 'FERNANDO'", "", " AND MEN_RETO = 'FERNANDO'"},
      {"AND MEN_RETO = 'SANDRA  AND  ANDRES' AND COD_RETO >= -5", "",
       " AND MEN_RETO = 'SANDRA AND ANDRES' AND COD_RETO >= -5"},
      {"AND COD_EMPR = 1", "", " AND COD_EMPR = 1"},
      {"and MEN_RETO like '%x%'", "", " AND MEN_RETO LIKE '%x%'"},
      {"AND COD_USUA = ANA", "", " AND COD_USUA = 'ANA'"},
      // Values take their field's type: a number typed for a text field is a text.
      {"AND COD_USUA = 200 AND COD_RETO = '404'", "", " AND COD_USUA = '200' AND COD_RETO = 404"},
      {"AND COD_RETO IN (200,404, 500) AND COD_USUA NOT IN ('A', B)", "L.",
       " AND L.COD_RETO IN (200, 404, 500) AND L.COD_USUA NOT IN ('A', 'B')"},
      {"AND COD_RETO BETWEEN 200 AND 299 AND ACT_HORA not between '2026-01-01' and '2026-02-01'", "",
       " AND COD_RETO BETWEEN 200 AND 299 AND ACT_HORA NOT BETWEEN '2026-01-01' AND '2026-02-01'"},
      {"AND (COD_RETO = 200 OR COD_RETO = 404) AND MEN_RETO IS NOT NULL", "L.",
       " AND (L.COD_RETO = 200 OR L.COD_RETO = 404) AND L.MEN_RETO IS NOT NULL"},
      // An OR at the top stays inside the query's own condition.
      {"COD_RETO = 200 OR COD_USUA IS NULL", "", " AND (COD_RETO = 200 OR COD_USUA IS NULL)"},
      {"AND NOT (COD_USUA LIKE 'A%' OR COD_USUA NOT LIKE '%Z') AND COD_RETO != 5", "",
       " AND NOT (COD_USUA LIKE 'A%' OR COD_USUA NOT LIKE '%Z') AND COD_RETO <> 5"},
      {"and mem_reto like '%x%'", "", nullptr, "el campo mem_reto no está en la consulta"},
      {"AND COD_RETO = 1 OR 1=1", "", nullptr, "se esperaba un campo en lugar de «1»"},
      {"AND NO_EXIST = 1", "", nullptr, "el campo NO_EXIST no está en la consulta"},
      {"AND COD_RETO = abc", "", nullptr, "el valor 'abc' no es un número para el campo COD_RETO"},
      {"AND COD_RETO IN (1, (SELECT 1))", "", nullptr, "se esperaba un valor en lugar de «(»"},
      {"AND (COD_RETO = 1", "", nullptr, "se esperaba «)» en lugar de el final"},
      {"AND COD_RETO BETWEEN 1 OR 2", "", nullptr, "se esperaba AND en BETWEEN"},
      {"AND COD_USUA IS 'A'", "", nullptr, "se esperaba NULL después de IS"},
      {"AND COD_USUA = 'A' UNION SELECT 1", "", nullptr, "sobra «UNION»"},
      {"AND COD_USUA = 'A'' OR ''1''=''1", "", nullptr, "falta cerrar una comilla"},
      {"AND COD_USUA = 'A'; DROP TABLE X", "", nullptr, "el carácter «;» no está permitido"},
      {"AND COD_USUA", "", nullptr, "se esperaba un operador después de COD_USUA en lugar de el final"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.criteria);
    // Splitting with SkipEmptyParts loses runs of blanks, also inside a literal. That is why
    // 'SANDRA  AND  ANDRES' is expected back with single blanks, and why the parser has to put a
    // literal together again from several tokens without taking its AND for a connector.
    StartupCriteria criteria(QString::fromLatin1(c.criteria).split(u' ', Qt::SkipEmptyParts));
    // Judge reads the tokens against the fields of ds. The answers below come from its outcome, so
    // it runs first.
    criteria.Judge(ds);
    // A row without sql must not apply; criteria are taken whole or not at all, even when their
    // first terms are well formed.
    EXPECT_EQ(criteria.Applies(), c.sql != nullptr);
    if (c.sql) {
      EXPECT_EQ(criteria.SqlText(QString::fromLatin1(c.prefix)), QLatin1String(c.sql));
      EXPECT_TRUE(criteria.Refusal().isEmpty());
    } else {
      // The message quotes the criteria as they were joined from the tokens, with single blanks,
      // and then gives the reason in parentheses.
      EXPECT_EQ(criteria.Refusal(),
                QStringLiteral("Criterio de inicio no válido: %1 (%2)")
                    .arg(QString::fromLatin1(c.criteria).split(u' ', Qt::SkipEmptyParts).join(u' '),
                         QString::fromUtf8(c.reason)));
      // Refused criteria yield no SQL at all, so a caller that appends SqlText regardless adds
      // nothing to its query. The caller has to look at Refusal to learn why.
      EXPECT_TRUE(criteria.SqlText(QString()).isEmpty());
    }
  }
  // A double-quoted part comes as one token with its blanks: a text.
  StartupCriteria quoted(QStringList{"AND", "MEN_RETO", "=", "FERNANDO ANDRES"});
  quoted.Judge(ds);
  // The token has no quotes of its own; its blank does not split it, and the text is quoted when
  // it is written.
  EXPECT_EQ(quoted.SqlText(QString()), QStringLiteral(" AND MEN_RETO = 'FERNANDO ANDRES'"));
  StartupCriteria none{QStringList{}};
  none.Judge(ds);
  // Having no criteria differs from having refused ones: neither applies, but here Given is false
  // and there is no message to show.
  EXPECT_FALSE(none.Given());
  EXPECT_FALSE(none.Applies());
  EXPECT_TRUE(none.Refusal().isEmpty());
}

// Each call hands back one column and its value. The connector in front, in either letter case,
// and an UPPER( ) around both sides are stripped: UPPER(COD_USUA) = UPPER('ana') gives COD_USUA
// and ana.
TEST(FilterText, HallarVariyValorTakesOnePairPerCall) {
  QString cadena = QStringLiteral("AND COD_RETO = 200 AND UPPER(COD_USUA) = UPPER('ana') and NOM_FILE='x y'");
  bool more = true;
  QStringList pairs;
  // The loop keeps no position itself; it passes cadena and more back in on each turn. more has to
  // turn false on the call that yields the last pair, otherwise an extra entry would end up in
  // pairs.
  while (more) {
    // Declared inside the loop so that a call that fills neither shows up as a bare "|" and not as
    // the previous pair.
    QString value, variable;
    HallarVariyValor(cadena, more, value, variable);
    pairs << variable + u'|' + value;
  }
  // Blanks inside a quoted value are lost as well: 'x y' comes out as xy.
  EXPECT_EQ(pairs, (QStringList{"COD_RETO|200", "COD_USUA|ana", "NOM_FILE|xy"}));
}

}  // namespace
