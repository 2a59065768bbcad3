// The statements of the group operations on a table of screen queries: table, alias removal,
// condition without ORDER BY, literals keeping their case, refusals of what a statement could not
// reproduce (several tables, no condition, grouping, DISTINCT, set operators, limits); the update's
// literals by field kind; the table a general log row records.
#include <gtest/gtest.h>

#include "data/GroupStatements.h"
#include "export/UGnUpdate.h"
#include "rtl/Exceptions.h"
#include "tests/qbe/QStringPrint.h"

namespace {

// One screen query and its expected outcome: the second line of the DELETE or, when that is empty,
// the message of the refusal. The message defaults to kUnicaTabla, which is why the cases with two
// tables, no SELECT or no text name none.
struct DeleteCase {
  const char* name;
  QString sql;
  QString secondLine;  // empty: refused with `refusal`
  QString refusal = brivel::kUnicaTabla;
};

// fromUtf8 is needed for accented words passed in, such as parámetros.
QString NoTraducible(const char* what) {
  return brivel::kNoTraducible.arg(QString::fromUtf8(what));
}

TEST(GroupStatementsTest, DeleteStatementOfEachScreenQuery) {
  const std::vector<DeleteCase> cases = {
      {"alias", "SELECT A.COD, A.NOM FROM GN_X A WHERE A.COD = 1 ORDER BY A.NOM", "GN_X WHERE COD = 1"},
      {"alias en minusculas y literal", "select a.cod from GN_X a where a.NOM = 'abc' and A.COD > 2",
       "GN_X WHERE NOM = 'abc' and COD > 2"},
      {"literal con el alias dentro", "SELECT * FROM GN_X A WHERE A.NOM = 'A.B' AND XA.COD = 1",
       "GN_X WHERE NOM = 'A.B' AND XA.COD = 1"},
      {"sin alias, varias lineas", "SELECT COD\n  FROM GN_WEBSE\n WHERE COD_EMPR = 1",
       "GN_WEBSE WHERE COD_EMPR = 1"},
      {"palabras y dos puntos dentro de literales",
       "SELECT * FROM GN_X WHERE NOM = 'LIMIT 1 :P_X' AND COD::text = '1' -- GROUP BY",
       "GN_X WHERE NOM = 'LIMIT 1 :P_X' AND COD::text = '1'"},
      {"sin where", "SELECT * FROM GN_WEBSE", "", brivel::kSinCondicion},
      {"where vacio", "SELECT * FROM GN_WEBSE WHERE", "", brivel::kSinCondicion},
      {"where con solo un comentario", "SELECT * FROM GN_WEBSE WHERE -- todo\n", "", brivel::kSinCondicion},
      {"where con comentario de bloque antes del orden",
       "SELECT * FROM GN_WEBSE A WHERE /* nada */ ORDER BY A.COD", "", brivel::kSinCondicion},
      {"group by y having",
       "SELECT COD_EMPR, COUNT(*) FROM GN_X WHERE COD_EMPR = 1 GROUP BY COD_EMPR HAVING COUNT(*) > 5", "",
       NoTraducible("GROUP BY")},
      {"solo having", "SELECT COUNT(*) FROM GN_X WHERE COD_EMPR = 1 HAVING COUNT(*) > 5", "",
       NoTraducible("HAVING")},
      {"distinct", "SELECT DISTINCT NOM FROM GN_X WHERE COD = 1", "", NoTraducible("DISTINCT")},
      {"union", "SELECT * FROM GN_X WHERE COD = 1 UNION SELECT * FROM GN_X WHERE COD = 2", "",
       NoTraducible("UNION, INTERSECT o EXCEPT")},
      {"limit", "SELECT * FROM GN_X WHERE COD = 1 ORDER BY NOM limit 5", "", NoTraducible("LIMIT")},
      {"offset sin orden", "SELECT * FROM GN_X WHERE COD = 1 OFFSET 3", "", NoTraducible("OFFSET")},
      {"fetch first", "SELECT * FROM GN_X WHERE COD = 1 ORDER BY COD FETCH FIRST 2 ROWS ONLY", "",
       NoTraducible("FETCH")},
      {"parametros del filtro de fechas",
       "SELECT * FROM GN_X WHERE ACT_HORA >= :P_FEC_INIC AND ACT_HORA < :P_FEC_FINA", "",
       NoTraducible("parámetros (P_FEC_INIC, P_FEC_FINA)")},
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
        ADD_FAILURE() << "not refused";
      } catch (const rtl::Exception& e) {
        EXPECT_EQ(e.Message(), c.refusal);
      }
      // A refused query must leave the output list empty, so a caller that catches the exception
      // has no partial statement to run.
      EXPECT_TRUE(lines.isEmpty());
      continue;
    }
    brivel::GenerarSqlBorrado(c.sql, lines);
    // Comparing the whole list also fixes the first line, with its blanks and without FROM.
    EXPECT_EQ(lines, (QStringList{QStringLiteral(" DELETE "), c.secondLine}));
  }
}

TEST(GroupStatementsTest, UpdateLiteralsFollowTheFieldKind) {
  // The third member is the field kind, and the order matters: values are matched to these entries
  // by position.
  const std::vector<TArregloCampos> campos = {
      {"WES_URLU", "Dirección", "S", ""},
      {"CAS_CONT", "Secuencial", "N", ""},
      {"FEC_TRAN", "Fecha", "D", ""},
      {"IND_ACTI", "Activo", "", ""},
  };
  // S and D values are quoted, with inner quotes doubled (o'neil gives o''neil), and N goes in
  // bare as 12. IND_ACTI has an empty value and is left out of SET. ACT_HORA stays the parameter
  // :P_ACT_HORA, and the condition loses its alias and ORDER BY as in the delete.
  EXPECT_EQ(
      brivel::SentenciaUpdate(campos, {"http://o'neil", "12", "2026-12-01", ""}, "O'BRIEN",
                              "SELECT A.WES_URLU FROM GN_WEBSE A WHERE A.COD_EMPR = 1 AND A.WES_SERV = 'abc' "
                              "ORDER BY A.TIP_SERV"),
      QStringLiteral(
          "UPDATE GN_WEBSE SET WES_URLU = 'http://o''neil', CAS_CONT = 12, FEC_TRAN = '2026-12-01', "
          "ACT_USUA = 'O''BRIEN', ACT_HORA = :P_ACT_HORA, ACT_ESTA = 'M' WHERE COD_EMPR = 1 AND "
          "WES_SERV = 'abc'"));
  // The update refuses what the delete refuses, before any value is read.
  for (const char* sql : {"SELECT * FROM GN_WEBSE", "SELECT * FROM GN_WEBSE WHERE -- x",
                          "SELECT COD_EMPR FROM GN_WEBSE WHERE 1 = 1 GROUP BY COD_EMPR HAVING COUNT(*) > 5"})
    EXPECT_THROW(brivel::SentenciaUpdate(campos, {"x"}, "ANA", sql), rtl::Exception) << sql;
  struct Refused {
    QStringList values;
    QString words;  // the message names the field
  };
  // Empty leading values skip their fields, so each case tests one: text after the digits and
  // exponent form are both rejected for kind N, and IND_ACTI, which has no kind, rejects a
  // non-empty value.
  for (const Refused& r : {Refused{{"", "12; DROP TABLE GN_WEBSE"}, "CAS_CONT"},
                           Refused{{"", "1e3"}, "CAS_CONT"}, Refused{{"", "", "", "S"}, "IND_ACTI"}}) {
    try {
      brivel::SentenciaUpdate(campos, r.values, "ANA", "SELECT * FROM GN_WEBSE WHERE COD_EMPR = 1");
      ADD_FAILURE() << r.values.join(u'|').toStdString();
    } catch (const rtl::EConvertError& e) {
      EXPECT_TRUE(e.Message().contains(r.words)) << e.Message().toStdString();
    }
  }
}

// The name is taken after DELETE, with or without FROM, or after UPDATE, and comes back in upper
// case: Gn_Webse and gn_webse both give GN_WEBSE. The second argument is the log type, D or E.
TEST(GroupStatementsTest, GeneralLogTableOfAStatement) {
  EXPECT_EQ(brivel::TablaDeSentencia(" DELETE \nGn_Webse WHERE COD_EMPR = 1", "D"),
            QStringLiteral("GN_WEBSE"));
  EXPECT_EQ(brivel::TablaDeSentencia("DELETE FROM GN_X WHERE A = 1", "D"), QStringLiteral("GN_X"));
  EXPECT_EQ(brivel::TablaDeSentencia("UPDATE gn_webse SET WES_URLU = 'x' WHERE 1 = 1", "E"),
            QStringLiteral("GN_WEBSE"));
}

}  // namespace
