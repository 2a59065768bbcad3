// The criteria text of the QBE dialog, rule by rule, on tables of rows.
#include <gtest/gtest.h>

#include "qbe/CriteriaText.h"
#include "rtl/Exceptions.h"
#include "tests/qbe/QStringPrint.h"

using brivel::qbe::BuildCriteriaText;
using brivel::qbe::CriteriaOptions;
using brivel::qbe::CriteriaRow;

namespace {

// Input and wanted output of one BuildCriteriaText call. The text is compared whole, so blanks
// count too, such as the two after "where" and the one in front of the first term.
struct Case {
  const char* name;
  std::vector<CriteriaRow> rows;
  // Entries read "COLUMN - DESC" or "COLUMN - ASC". One without a direction adds nothing: RMT_LOGE
  // is missing from the expected "order by COD_USUA DESC,FEC_TRAN ASC".
  QStringList orden;
  // True opens the first term with "where" and joins later ones with "and"; false starts the first
  // term with "and" as well, for a query that already has its WHERE.
  bool clauswhere;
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
  // With the fourth member true, a range becomes half-open: between 01/01/2026 and 31/01/2026 ends
  // at < '2026-02-01', the day after the last, so every hour of 31 January is inside. In the same
  // way > 31/01/2026 becomes >= '2026-02-01'. Rows built by D() keep BETWEEN and their operator.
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
       " and (ACT_HORA BETWEEN '2026-01-01' AND '2026-01-31')"},
      {"a date-time range covers its last day",
       {{"ACT_HORA", "D", "between 01/01/2026 and 31/01/2026", true},
        {"FEC_TRAN", "D", "> 31/01/2026", true}},
       {},
       false,
       "",
       " and (ACT_HORA >= '2026-01-01' AND ACT_HORA < '2026-02-01') and (FEC_TRAN >= '2026-02-01')"},
      {"a date comparison and a null test",
       {D("ACT_HORA", "<> '15/01/2026'"), D("FEC_TRAN", "is null")},
       {},
       false,
       "",
       " and (ACT_HORA <> '2026-01-15') and (FEC_TRAN IS NULL)"},
      {"the untouched date template is no criterion",
       {D("ACT_HORA", "dd/mm/yyyy"), I("COD_RETO", "5")},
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
    // Typed dates are read by this pattern, day first here, and written year first: '15/01/2026'
    // after <> comes out as '2026-01-15'. A cell that still equals the pattern gives no term.
    options.formatoSesion = QStringLiteral("dd/mm/yyyy");
    EXPECT_EQ(BuildCriteriaText(c.rows, c.orden, options), c.expected) << c.name;
  }
}

TEST(CriteriaText, ACriterionThatCannotBeUsedIsRefusedNeverDropped) {
  const struct {
    CriteriaRow row;
    const char* reason;
  } cases[] = {
      {D("FEC_TRAN", "15/mm/2026"), "la fecha está incompleta"},
      {I("COD_RETO", "EXPR( 1=1; delete from GN_LGPAV )"), "palabras de sentencias"},
      {S("COD_USUA", "O'NEIL"), "no puede llevar comillas"},
      {S("COD_GRUP", "IN ('GrupoQ')"), "no puede llevar comillas"},
  };
  CriteriaOptions options;
  options.formatoSesion = QStringLiteral("dd/mm/yyyy");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row.valor.toStdString());
    const QString refusal = brivel::qbe::CriterionRefusal(c.row, options);
    // Both values go into one arg() call, which fills the markers in a single pass, so a percent
    // sign in the typed value is not taken for a marker.
    EXPECT_TRUE(refusal.startsWith(
        QStringLiteral("El criterio \"%1\" del campo %2 no se puede usar: ").arg(c.row.valor, c.row.campo)))
        << refusal.toStdString();
    EXPECT_TRUE(refusal.contains(QString::fromUtf8(c.reason))) << refusal.toStdString();
    try {
      // The usable row comes first, so the call must throw although it already has one good term.
      // A text without the refused row would select more records than the user asked for.
      BuildCriteriaText({I("RMT_LOGE", "1"), c.row}, {}, options);
      ADD_FAILURE() << "not refused";
    } catch (const rtl::Exception& e) {
      // The exception carries the same words as CriterionRefusal, so a row gets one explanation
      // whether it is checked beforehand or fails while the text is built.
      EXPECT_EQ(e.Message(), refusal);
    }
  }
  // A quote inside EXPR, and no criterion at all, are no refusals.
  EXPECT_EQ(brivel::qbe::CriterionRefusal(S("COD_GRUP", "EXPR( COD_GRUP IN ('GrupoQ') )"), options),
            QString());
  EXPECT_EQ(brivel::qbe::CriterionRefusal(D("FEC_TRAN", "dd/mm/yyyy"), options), QString());
  EXPECT_EQ(brivel::qbe::CriterionRefusal(S("COD_USUA", ""), options), QString());
}

// A template still has placeholder letters and is split by the given separator. 2026-mm-dd counts
// although its year is filled in; 15/01/2026 has no letters left, yyyymmdd has no separator, and
// dd-mm-yyyy has the wrong one for a slash.
TEST(CriteriaText, DateTemplatesFollowTheDateSeparator) {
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
