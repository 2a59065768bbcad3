// The statements of the group operations on a table of screen queries: table, alias removal,
// condition without ORDER BY, literals keeping their case, single-table refusals; the update's
// literals by field kind; the table a general log row records.
#include <gtest/gtest.h>

#include "data/GroupStatements.h"
#include "export/UGnUpdate.h"
#include "rtl/Exceptions.h"
#include "tests/qbe/QStringPrint.h"

namespace {

// Compares the SQL text these functions build with literal expectations, so no server or database
// is involved. Deletes run from a table of cases in which an empty expected line switches the loop
// to the refusal check. Updates pair a list of fields with a list of values by position, and the
// last test reads a table name back out of finished statements.
struct DeleteCase {
  const char* name;
  QString sql;
  QString secondLine;  // empty: refused
};

TEST(GroupStatementsTest, DeleteStatementOfEachScreenQuery) {
  const std::vector<DeleteCase> cases = {
      {"alias", "SELECT A.COD, A.NOM FROM GN_X A WHERE A.COD = 1 ORDER BY A.NOM", "GN_X WHERE COD = 1"},
      {"alias en minusculas y literal", "select a.cod from GN_X a where a.NOM = 'abc' and A.COD > 2",
       "GN_X WHERE NOM = 'abc' and COD > 2"},
      {"literal con el alias dentro", "SELECT * FROM GN_X A WHERE A.NOM = 'A.B' AND XA.COD = 1",
       "GN_X WHERE NOM = 'A.B' AND XA.COD = 1"},
      {"sin alias, varias lineas", "SELECT COD\n  FROM GN_WEBSE\n WHERE COD_EMPR = 1",
       "GN_WEBSE WHERE COD_EMPR = 1"},
      {"sin where", "SELECT * FROM GN_WEBSE", "GN_WEBSE "},
      {"dos tablas", "SELECT * FROM GN_X A, GN_Y B WHERE A.COD = B.COD", ""},
      {"join", "SELECT * FROM GN_X A JOIN GN_Y B ON A.COD = B.COD", ""},
      {"no es una consulta", "EXEC borrar_todo", ""},
      {"vacia", "", ""},
  };
  for (const DeleteCase& c : cases) {
    SCOPED_TRACE(c.name);
    QStringList lines;
    if (c.secondLine.isEmpty()) {
      try {
        brivel::GenerarSqlBorrado(c.sql, lines);
        // Reached only when nothing was thrown. The failure is not fatal, so the remaining cases
        // still run.
        ADD_FAILURE() << "not refused";
      } catch (const rtl::Exception& e) {
        EXPECT_EQ(e.Message(), brivel::kUnicaTabla);
      }
      // A refusal must leave the caller's list untouched, with no " DELETE " line waiting for its
      // table.
      EXPECT_TRUE(lines.isEmpty());
      continue;
    }
    brivel::GenerarSqlBorrado(c.sql, lines);
    // The blank after the table name stays even without a WHERE, so "SELECT * FROM GN_WEBSE" must
    // give "GN_WEBSE " with its trailing space.
    EXPECT_EQ(lines, (QStringList{QStringLiteral(" DELETE "), c.secondLine}));
  }
}

TEST(GroupStatementsTest, UpdateLiteralsFollowTheFieldKind) {
  // The third member is the field kind: S and D values come out quoted and N values bare, while an
  // empty kind accepts no value.
  const std::vector<TArregloCampos> campos = {
      {"WES_URLU", "Dirección", "S", ""},
      {"CAS_CONT", "Secuencial", "N", ""},
      {"FEC_TRAN", "Fecha", "D", ""},
      {"IND_ACTI", "Activo", "", ""},
  };
  // The empty fourth value keeps IND_ACTI out of the SET list. Quotes are doubled in values and in
  // the user name, so o'neil becomes o''neil, and ACT_HORA stays a parameter for the caller to
  // bind.
  EXPECT_EQ(
      brivel::SentenciaUpdate(campos, {"http://o'neil", "12", "2026-12-01", ""}, "O'BRIEN",
                              "SELECT A.WES_URLU FROM GN_WEBSE A WHERE A.COD_EMPR = 1 AND A.WES_SERV = 'abc' "
                              "ORDER BY A.TIP_SERV"),
      QStringLiteral(
          "UPDATE GN_WEBSE SET WES_URLU = 'http://o''neil', CAS_CONT = 12, FEC_TRAN = '2026-12-01', "
          "ACT_USUA = 'O''BRIEN', ACT_HORA = :P_ACT_HORA, ACT_ESTA = 'M' WHERE COD_EMPR = 1 AND "
          "WES_SERV = 'abc'"));
  // One value for four fields: those left without a value stay out of SET, and a query without
  // WHERE gives an update without one.
  EXPECT_EQ(brivel::SentenciaUpdate(campos, {"x"}, "ANA", "SELECT * FROM GN_WEBSE"),
            QStringLiteral("UPDATE GN_WEBSE SET WES_URLU = 'x', ACT_USUA = 'ANA', ACT_HORA = :P_ACT_HORA, "
                           "ACT_ESTA = 'M'"));
  struct Refused {
    QStringList values;
    QString words;  // the message names the field
  };
  // The leading empty values put the bad one on its field: position two is CAS_CONT, position four
  // IND_ACTI. The exponent form 1e3 is refused like any other text that is not plain digits.
  for (const Refused& r : {Refused{{"", "12; DROP TABLE GN_WEBSE"}, "CAS_CONT"},
                           Refused{{"", "1e3"}, "CAS_CONT"}, Refused{{"", "", "", "S"}, "IND_ACTI"}}) {
    try {
      brivel::SentenciaUpdate(campos, r.values, "ANA", "SELECT * FROM GN_WEBSE");
      ADD_FAILURE() << r.values.join(u'|').toStdString();
    } catch (const rtl::EConvertError& e) {
      EXPECT_TRUE(e.Message().contains(r.words)) << e.Message().toStdString();
    }
  }
}

TEST(GroupStatementsTest, GeneralLogTableOfAStatement) {
  // The line break after DELETE matches the two lines the delete statement is built from. The name
  // comes back in capitals however it was written.
  EXPECT_EQ(brivel::TablaDeSentencia(" DELETE \nGn_Webse WHERE COD_EMPR = 1", "D"),
            QStringLiteral("GN_WEBSE"));
  EXPECT_EQ(brivel::TablaDeSentencia("DELETE FROM GN_X WHERE A = 1", "D"), QStringLiteral("GN_X"));
  EXPECT_EQ(brivel::TablaDeSentencia("UPDATE gn_webse SET WES_URLU = 'x' WHERE 1 = 1", "E"),
            QStringLiteral("GN_WEBSE"));
}

}  // namespace
