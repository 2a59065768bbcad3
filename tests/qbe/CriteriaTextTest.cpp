// The criteria text of the QBE dialog, rule by rule, on tables of rows.
#include <gtest/gtest.h>

#include "qbe/CriteriaText.h"
#include "tests/qbe/QStringPrint.h"

using brivel::qbe::BuildCriteriaText;
using brivel::qbe::CriteriaOptions;
using brivel::qbe::CriteriaRow;

namespace {

// One table row: what goes into BuildCriteriaText and the exact text it must give back, blanks
// included. The two blanks in " where  (" count, so a change of spacing fails the comparison.
struct Case {
  const char* name;
  std::vector<CriteriaRow> rows;
  // Entries read "COLUMN - DESC" or "COLUMN - ASC". One without a direction, such as "RMT_LOGE",
  // adds nothing to the ordering.
  QStringList orden;
  // True makes the first term that survives open with " where  ", and the rest follow with " and
  // ". Two dropped date rows before COD_RETO still give " where  (COD_RETO=5)", and with no terms
  // no WHERE appears, even when an ordering does.
  bool clauswhere;
  // Prefix for columns that carry none: "L" and "L." both give L.COD_RETO, while X.COD_RETO stays
  // as it is.
  QString tabla;
  QString expected;
};

CriteriaRow S(const char* campo, const QString& v) {
  return {QString::fromLatin1(campo), QStringLiteral("S"), v};
}
CriteriaRow I(const char* campo, const QString& v) {
  return {QString::fromLatin1(campo), QStringLiteral("I"), v};
}
CriteriaRow D(const char* campo, const QString& v) {
  return {QString::fromLatin1(campo), QStringLiteral("D"), v};
}

TEST(CriteriaText, RowsTurnIntoTermsWithTheirConnectors) {
  const Case cases[] = {
      {"first term opens the WHERE clause",
       {S("COD_USUA", "ANA"), I("COD_RETO", "200"), I("RMT_LOGE", "> 1")},
       {},
       true,
       "",
       " where  (COD_USUA like 'ANA') and (COD_RETO=200) and (RMT_LOGE > 1)"},
      {"every term continues a WHERE",
       {S("COD_USUA", "ANA"), I("COD_RETO", "200")},
       {},
       false,
       "",
       " and (COD_USUA like 'ANA') and (COD_RETO=200)"},
      {"string pattern and IS NULL",
       {S("COD_USUA", "AN%"), S("NOM_FILE", "IS NULL")},
       {},
       false,
       "",
       " and (COD_USUA like 'AN%') and (NOM_FILE IS NULL)"},
      {"operator expression on a number",
       {I("COD_RETO", "IN (200, 404)")},
       {},
       false,
       "",
       " and (COD_RETO IN (200, 404))"},
      {"typed date is quoted",
       {D("ACT_HORA", "15/01/2026")},
       {},
       false,
       "",
       " and (ACT_HORA = '15/01/2026')"},
      {"between two quoted dates",
       {D("ACT_HORA", "between '01/01/2026' and '31/01/2026'")},
       {},
       false,
       "",
       " and (ACT_HORA between '01/01/2026' and '31/01/2026')"},
      {"untouched and half-edited date templates are left out",
       {D("ACT_HORA", "dd/mm/yyyy"), D("FEC_TRAN", "15/mm/2026"), I("COD_RETO", "5")},
       {},
       true,
       "",
       " where  (COD_RETO=5)"},
      {"EXPR gives what the user wrote inside",
       {I("COD_RETO", "EXPR( COD_RETO=200 OR COD_RETO=404 )")},
       {},
       true,
       "",
       " where  ( COD_RETO=200 OR COD_RETO=404 )"},
      {"EXPR holding a statement word is dropped",
       {I("COD_RETO", "EXPR( 1=1; delete from GN_LGPAV )"), I("RMT_LOGE", "1")},
       {},
       false,
       "",
       " and (RMT_LOGE=1)"},
      {"a quote inside a plain string value is dropped",
       {S("COD_USUA", "O'NEIL"), I("COD_RETO", "5")},
       {},
       false,
       "",
       " and (COD_RETO=5)"},
      {"table prefix for unqualified columns only",
       {S("COD_USUA", "ANA"), I("X.COD_RETO", "5")},
       {"COD_USUA - DESC"},
       false,
       "L",
       " and (L.COD_USUA like 'ANA') and (X.COD_RETO=5) order by L.COD_USUA DESC"},
      {"ordering list in its order",
       {},
       {"COD_USUA - DESC", "FEC_TRAN - ASC", "RMT_LOGE"},
       true,
       "",
       " order by COD_USUA DESC,FEC_TRAN ASC"},
      {"a table given with its point", {I("COD_RETO", "5")}, {}, false, "L.", " and (L.COD_RETO=5)"},
      {"a lone point is no table", {I("COD_RETO", "5")}, {}, false, ".", " and (COD_RETO=5)"},
  };
  for (const Case& c : cases) {
    CriteriaOptions options;
    options.clauswhere = c.clauswhere;
    options.tabla = c.tabla;
    // Date rows are judged against this format, so its slash is the separator in the date cases
    // above.
    options.formatoSesion = QStringLiteral("dd/mm/yyyy");
    EXPECT_EQ(BuildCriteriaText(c.rows, c.orden, options), c.expected) << c.name;
  }
}

TEST(CriteriaText, DateTemplatesFollowTheDateSeparator) {
  // One part left as letters is enough, as in "2026-mm-dd", but the separator must match:
  // "dd-mm-yyyy" judged with a slash is no template, nor is "yyyymmdd".
  const struct {
    const char* text;
    QChar separator;
    bool templ;
  } cases[] = {
      {"dd/mm/yyyy", u'/', true}, {"2026-mm-dd", u'-', true},  {"15/01/2026", u'/', false},
      {"yyyymmdd", u'/', false},  {"dd-mm-yyyy", u'/', false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(brivel::qbe::IsDateTemplate(QString::fromLatin1(c.text), c.separator), c.templ) << c.text;
}

}  // namespace
