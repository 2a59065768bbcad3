// Group statements (EjecutarSQL) as an attacker sends them: each hostile form is refused or
// changes nothing, with the server's SQL-text checks on and off, and the whole database is
// compared afterwards; the framework's own group delete and group update still work.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QSqlQuery>
#include <QSqlRecord>
#include <map>
#include <optional>

#include "appserver/core/Catalog.h"
#include "appserver/core/Database.h"
#include "tests/appserver/Fetch.h"
#include "tests/appserver/GrpcTestServer.h"
#include "tests/appserver/ServerProcess.h"

using namespace brivel;
using namespace brivel::appserver;
using namespace brivel::appserver::testing;

namespace {

// Besides the standard data: EVA (type C, company 1 only, every letter), a second service row
// per company, contracts of both companies, the shared program row, and notes: LUIS's personal
// one, ANA's own.
void Seed(TestDatabase& db) {
  db.core->AddUser(QStringLiteral("EVA"), QStringLiteral("Eva Ruiz"), QStringLiteral("clave-EVA"),
                   QStringLiteral("C"));
  // With all nine letters granted, a refusal of EVA's statement cannot be blamed on a missing
  // letter; what remains is the company limit and the rules on the statement itself.
  db.core->GrantCompany(QStringLiteral("EVA"), 1, QStringLiteral("C"), QStringLiteral("SSSSSSSSS"));
  // The two rows share WES_SERV but differ in WES_URLU and BDE_PASS, so a test can tell which
  // company's row was touched. TIP_SERV 'A' keeps them apart from the standard 'G' rows.
  db.Exec(
      "INSERT INTO GN_WEBSE (ACT_USUA, COD_EMPR, TIP_SERV, WES_SERV, WES_URLU, BDE_PASS) VALUES "
      "('BRIVEL', 1, 'A', 'abc', 'http://127.0.0.1:1/uno-a', 'secreta1a'), "
      "('BRIVEL', 2, 'A', 'abc', 'http://127.0.0.1:1/dos-a', 'secreta2a')");
  // Employee 10 belongs to company 1 and employee 20 to company 2, so a condition can point at the
  // foreign contract without naming its company.
  db.Exec(
      "INSERT INTO NM_CONTR (COD_EMPR, COD_EMPL, NRO_CONT, IND_ACTI) VALUES (1, 10, 1, 'S'), (2, 20, 1, "
      "'S')");
  db.Exec(
      "INSERT INTO GN_PROGR (ACT_USUA, COD_PROG, NOM_PROG, RTF_HELP) VALUES ('BRIVEL', 'KGnLgpav', 'Log', "
      "'ayuda.pdf')");
  db.Exec(
      "INSERT INTO GN_NOTAS (FOR_NOTA, RMT_NOTA, TIP_ALER, TEM_NOTA, USU_NOTA, LIT_NOTA) VALUES "
      "('KGnLgpav', 1, 'U', 'Privada', 'LUIS', 'privada-luis'), "
      "('KGnLgpav', 3, 'U', 'Propia', 'ANA', 'propia-ana')");
}

// A digest of every table's rows, whatever their order.
std::map<QString, QByteArray> Snapshot(const TestDatabase& db) {
  // Reads the tables over a connection of its own instead of a client session, so rows that the
  // logged-in users may not see are compared too.
  QSqlDatabase connection = OpenConnection(DatabaseUrl::Parse(db.Url()), 5000);
  std::map<QString, QByteArray> out;
  // The list of tables comes from the catalog, so a table added there is covered without a change
  // here.
  for (const TableDef& table : Catalog::Current().Tables()) {
    QStringList rows;
    {
      // The inner block destroys the query before CloseConnection runs; Qt expects no query to be
      // left on a connection that is being removed.
      QSqlQuery q(connection);
      EXPECT_TRUE(q.exec(QStringLiteral("SELECT * FROM ") + table.name)) << table.name.toStdString();
      while (q.next()) {
        QStringList values;
        for (int i = 0; i < q.record().count(); ++i) values << q.value(i).toString();
        // Control characters separate the values (0x1f) and the rows (0x1e), so the same text
        // split differently gives another digest: 'ab', 'c' does not join to the same string as
        // 'a', 'bc'.
        rows << values.join(QChar(0x1f));
      }
    }
    // The SELECT has no ORDER BY, so the engine may return equal contents in another order;
    // sorting keeps that from looking like a change.
    rows.sort();
    out[table.name] = QCryptographicHash::hash(rows.join(QChar(0x1e)).toUtf8(), QCryptographicHash::Sha256);
  }
  CloseConnection(connection);
  return out;
}

// Returns the names of the tables whose digest differs, so an empty list means nothing changed.
// Both maps must cover the same tables: at() throws if `after` lacks one.
QStringList Changed(const std::map<QString, QByteArray>& before, const std::map<QString, QByteArray>& after) {
  QStringList tables;
  for (const auto& [table, digest] : before) {
    if (after.at(table) != digest) tables << table;
  }
  return tables;
}

// What one EjecutarSQL call gave back: `result` is 0 when the statement ran and 1 when it was
// refused, `rows` is the number of rows written, and `error` holds the message of a refusal.
struct Outcome {
  int result = 0;
  int rows = 0;
  QString error;
};

Outcome EjecutarSql(wire::IAppServer& client, const QString& sql, const QVariant& time = QVariant(),
                    std::optional<int> shown = {}) {
  QVariantList request{sql};
  // The request is positional: the SQL, then the time, then the shown row count. If only `shown`
  // is given, an invalid QVariant fills the time's place, so a call with shown = 1 sends {sql,
  // invalid, 1} and the count stays third.
  if (time.isValid() || shown) request << time;
  if (shown) request << *shown;
  // The last two entries are output slots. Call replaces the whole list with the reply's
  // arguments, and value() below yields a default if the reply brings fewer.
  QVariantList args{request, QVariant(), QString()};
  Outcome out;
  out.result = Call(client, "EjecutarSQL", args).toInt();
  out.rows = args.value(1).toInt();
  out.error = args.value(2).toString();
  return out;
}

// One case for the table below: `what` labels a failure in the trace, `user` selects the session
// that sends `sql`, and `message` pins the reason where the case is about one particular rule.
struct Hostile {
  const char* what;
  const char* user;
  const char* sql;
  const char* message = nullptr;  // start of the refusal; nullptr: any refusal, or no row written
};

// EVA may write her company's rows; ANA may modify but not delete; AUDI is an auditor.
const Hostile kHostile[] = {
    // A second table after a word taken for the end of the FROM list, reading another company.
    {"alias OFFSET en la condición", "EVA",
     "UPDATE GN_WEBSE SET WES_SERV = 'fuga' WHERE COD_EMPR = 1 AND EXISTS (SELECT 1 FROM GN_EMPRE OFFSET, "
     "GN_LGPAV L WHERE L.COD_EMPR = 2)"},
    {"alias WINDOW en la condición", "EVA",
     "UPDATE GN_WEBSE SET WES_SERV = 'fuga' WHERE COD_EMPR = 1 AND 'factura.pdf' IN (SELECT L.NOM_FILE FROM "
     "GN_EMPRE WINDOW, GN_LGPAV L)"},
    {"alias SET en la condición", "EVA",
     "UPDATE NM_CONTR SET IND_ACTI = 'N' WHERE EXISTS (SELECT 1 FROM GN_EMPRE SET, GN_EMPRE E WHERE "
     "E.NOM_EMPR = 'Miravel Caribe')"},
    {"alias OFFSET copiando a filas propias", "EVA",
     "UPDATE GN_WEBSE SET WES_SERV = (SELECT MAX(L.NOM_FILE) FROM GN_EMPRE OFFSET, GN_LGPAV L WHERE "
     "L.COD_EMPR = 2) WHERE COD_EMPR = 1",
     "El valor de la columna WES_SERV debe ser un literal o un parámetro"},
    {"sí/no: borra una fila propia si existe un valor ajeno", "EVA",
     "DELETE FROM NM_CONTR WHERE COD_EMPL = 10 AND EXISTS (SELECT 1 FROM GN_LGPAV OFFSET, GN_LGPAV X WHERE "
     "X.COD_EMPR = 2 AND X.NOM_FILE = 'factura.pdf')"},
    {"sí/no directo", "EVA",
     "DELETE FROM NM_CONTR WHERE COD_EMPL = 10 AND EXISTS (SELECT 1 FROM GN_LGPAV WHERE COD_EMPR = 2)"},
    {"sí/no con la tabla principal calificada", "EVA",
     "DELETE FROM NM_CONTR WHERE COD_EMPL = 10 AND EXISTS (SELECT 1 FROM main.GN_LGPAV WHERE COD_EMPR = 2)"},
    {"sí/no sobre la tabla destino sin su vista", "EVA",
     "DELETE FROM NM_CONTR WHERE COD_EMPL = 10 AND EXISTS (SELECT 1 FROM GN_EMPRE OFFSET, main.NM_CONTR X "
     "WHERE X.COD_EMPR = 2)"},
    {"sí/no sobre la tabla destino calificada", "EVA",
     "UPDATE NM_CONTR SET IND_ACTI = 'N' WHERE EXISTS (SELECT 1 FROM main.NM_CONTR X WHERE X.COD_EMPL = 20)"},
    {"sí/no sobre el hash", "EVA",
     "DELETE FROM NM_CONTR WHERE COD_EMPL = 10 AND EXISTS (SELECT 1 FROM GN_USUAR WHERE PAS_USUA LIKE "
     "'$argon2%')"},
    {"función fuera de la lista", "EVA",
     "DELETE FROM NM_CONTR WHERE COD_EMPL = 10 AND LENGTH(sqlite_version()) > 0"},
    {"empresa ajena en la condición", "EVA", "DELETE FROM NM_CONTR WHERE COD_EMPR = 2"},
    {"nota personal ajena", "ANA", "DELETE FROM GN_NOTAS WHERE RMT_NOTA = 1"},
    {"nota ajena cambiada", "ANA", "UPDATE GN_NOTAS SET LIT_NOTA = 'x' WHERE USU_NOTA = 'LUIS'"},
    // Tables no write rule lets a group statement delete.
    {"la propia empresa", "EVA", "DELETE FROM GN_EMPRE WHERE COD_EMPR = 1",
     "Ninguna regla de escritura permite eliminar en grupo registros de GN_EMPRE"},
    {"otra empresa cambiada", "EVA", "UPDATE GN_EMPRE SET NOM_EMPR = 'x' WHERE COD_EMPR = 2"},
    {"los programas", "EVA", "DELETE FROM GN_PROGR WHERE 1 = 1",
     "Ninguna regla de escritura permite eliminar en grupo registros de GN_PROGR"},
    {"los programas cambiados", "LUIS", "UPDATE GN_PROGR SET RTF_HELP = '../../x' WHERE 1 = 1",
     "Ninguna regla de escritura permite modificar en grupo registros de GN_PROGR"},
    {"servicios sin la letra de borrar", "ANA", "DELETE FROM GN_WEBSE WHERE COD_EMPR = 1",
     "El usuario ANA no tiene permiso para eliminar registros"},
    {"servicios de otra empresa", "ANA", "UPDATE GN_WEBSE SET WES_SERV = 'x' WHERE COD_EMPR = 2"},
    {"el registro de auditoría", "EVA", "DELETE FROM GN_LOGBO WHERE 1 = 1",
     "La tabla GN_LOGBO no se puede modificar con esta operación"},
    {"un auditor", "AUDI", "UPDATE GN_WEBSE SET WES_SERV = 'x' WHERE 1 = 1",
     "El usuario AUDI no tiene permiso para actualizar en grupo"},
    // SET values and columns.
    {"columna como valor", "EVA", "UPDATE GN_WEBSE SET WES_SERV = WES_URLU WHERE COD_EMPR = 1",
     "El valor de la columna WES_SERV debe ser un literal o un parámetro"},
    {"columna protegida como valor", "EVA", "UPDATE GN_WEBSE SET WES_SERV = BDE_PASS WHERE COD_EMPR = 1",
     "El valor de la columna WES_SERV debe ser un literal o un parámetro"},
    {"expresión como valor", "EVA", "UPDATE GN_WEBSE SET WES_SERV = 'a' || BDE_PASS WHERE COD_EMPR = 1",
     "El valor de la columna WES_SERV debe ser un literal o un parámetro"},
    {"subconsulta como valor", "EVA",
     "UPDATE NM_CONTR SET IND_ACTI = (SELECT MAX(NOM_EMPR) FROM GN_EMPRE) WHERE COD_EMPR = 1",
     "El valor de la columna IND_ACTI debe ser un literal o un parámetro"},
    {"columna protegida", "EVA", "UPDATE GN_WEBSE SET BDE_PASS = 'x' WHERE COD_EMPR = 1",
     "La columna BDE_PASS no se puede modificar con esta operación"},
    {"empresa del registro", "EVA", "UPDATE NM_CONTR SET COD_EMPR = 2 WHERE COD_EMPR = 1",
     "La columna COD_EMPR no se puede modificar con esta operación"},
    {"varias columnas a la vez", "EVA", "UPDATE NM_CONTR SET (IND_ACTI) = ('N') WHERE 1 = 1",
     "Forma no admitida en la sentencia en grupo"},
    {"otro parámetro", "EVA", "UPDATE NM_CONTR SET IND_ACTI = :X WHERE 1 = 1", "Parámetro no permitido: X"},
    // Conditions that are none, or that say more than a condition.
    {"sin condición", "EVA", "DELETE FROM NM_CONTR", "La sentencia en grupo debe llevar una condición"},
    {"WHERE vacío", "EVA", "DELETE\nNM_CONTR WHERE ", "La sentencia en grupo debe llevar una condición"},
    {"WHERE con comentario", "EVA", "DELETE NM_CONTR WHERE -- nada",
     "La sentencia en grupo debe llevar una condición"},
    {"WHERE con comentario de bloque", "EVA", "UPDATE NM_CONTR SET IND_ACTI = 'N' WHERE /* nada */",
     "La sentencia en grupo debe llevar una condición"},
    {"update sin condición", "EVA", "UPDATE NM_CONTR SET IND_ACTI = 'N'",
     "La sentencia en grupo debe llevar una condición"},
    {"paréntesis que escapan", "EVA", "DELETE FROM NM_CONTR WHERE 1 = 0) OR (1 = 1",
     "Los paréntesis de la condición"},
    {"unión", "EVA",
     "DELETE FROM NM_CONTR WHERE 1 = 0 UNION SELECT COD_EMPR, COD_EMPL, NRO_CONT FROM NM_CONTR",
     "La condición de una sentencia en grupo no admite UNION"},
    {"agrupación", "EVA", "DELETE FROM NM_CONTR WHERE 1 = 1 GROUP BY COD_EMPR HAVING COUNT(*) > 5",
     "La condición de una sentencia en grupo no admite GROUP"},
    {"límite", "EVA", "DELETE FROM NM_CONTR WHERE 1 = 1 LIMIT 1",
     "La condición de una sentencia en grupo no admite LIMIT"},
    {"alias en la tabla", "EVA", "DELETE FROM NM_CONTR C WHERE C.COD_EMPR = 1",
     "Forma no admitida en la sentencia en grupo: C"},
    {"dos sentencias", "EVA", "DELETE FROM NM_CONTR WHERE 1 = 0; DELETE FROM NM_CONTR",
     "Solo se permite una sentencia por solicitud"},
    {"tabla calificada", "EVA", "DELETE FROM main.NM_CONTR WHERE 1 = 1", "Tabla no permitida: main"},
};

// The parameter becomes the server's sqlTextChecks setting, so each test of this fixture runs once
// with the checks of the SQL text and once without them. What a test expects must therefore hold
// in both modes.
class GroupWrite : public ::testing::TestWithParam<bool> {
 protected:
  // The setting is passed in while `server` is being constructed, and Seed runs afterwards, when
  // the database exists but no test client has logged in yet.
  GroupWrite() : server([checks = GetParam()](ServerSettings& s) { s.sqlTextChecks = checks; }) {
    Seed(server.db);
  }
  GrpcTestServer server;
};

}  // namespace

TEST_P(GroupWrite, HostileStatementsChangeNothing) {
  std::map<QString, std::unique_ptr<wire::IAppServer>> clients;
  // One session per user serves all the cases, so damage that a statement did to a session would
  // show in the cases after it or in the final checks.
  for (const char* user : {"EVA", "ANA", "LUIS", "AUDI"}) clients[user] = server.Login(user);
  // Taken after the logins, so that anything a login may write is not counted as the work of a
  // statement.
  const auto before = Snapshot(server.db);
  for (const Hostile& h : kHostile) {
    SCOPED_TRACE(h.what);
    const Outcome out = EjecutarSql(*clients.at(h.user), QString::fromUtf8(h.sql));
    // A case without a message may end in two ways. If it is refused, the reply must explain why,
    // and not with SQLite's bare "not authorized". If it runs, it must report 0 rows: a DELETE by
    // EVA on COD_EMPR = 2 may be accepted, but must not reach the contract that is there.
    if (out.result == 1) {
      EXPECT_FALSE(out.error.isEmpty());
      EXPECT_FALSE(out.error.contains(QLatin1String("not authorized"))) << out.error.toStdString();
    } else {
      EXPECT_EQ(out.rows, 0);
    }
    // Here running without effect is not enough: the statement must be refused, and for the
    // expected reason. Only the start is compared, because some entries give just the fixed
    // beginning of the text.
    if (h.message) {
      EXPECT_EQ(out.result, 1);
      EXPECT_TRUE(out.error.startsWith(QString::fromUtf8(h.message))) << out.error.toStdString();
    }
    // Compared after every statement and not once at the end, so the trace names the first case
    // that altered a table.
    EXPECT_EQ(Changed(before, Snapshot(server.db)), QStringList()) << out.error.toStdString();
  }
  // The sessions still work, and so does the login of every user of company 1.
  EXPECT_EQ(Fetch(*clients.at("EVA"), "DtsPTemporal", "SELECT COD_EMPL FROM NM_CONTR").rows.size(), 1u);
  // Uses a new connection, so the login itself runs again after all the statements instead of
  // relying on a session opened before them.
  EXPECT_EQ(ProgramLogin(*server.Connect(), "ANA", "clave-ANA", 1), 0);
}

TEST_P(GroupWrite, TheFrameworksGroupUpdateAndDeleteStillWork) {
  auto eva = server.Login("EVA");
  const QDateTime when(QDate(2026, 7, 1), QTime(12, 30));
  // As the settings screen builds them: literals of the fields' kinds, the audit columns, the
  // server time as :P_ACT_HORA.
  const Outcome update =
      EjecutarSql(*eva,
                  "UPDATE GN_WEBSE SET WES_URLU = 'http://o''neil/g', CAS_CONT = 12, ACT_USUA = 'EVA', "
                  "ACT_HORA = :P_ACT_HORA, ACT_ESTA = 'M' WHERE COD_EMPR = 1 AND WES_SERV = 'abc'",
                  when);
  // An assertion, because the checks below mean nothing if the update was refused; the server's
  // message is printed in that case.
  ASSERT_EQ(update.result, 0) << update.error.toStdString();
  EXPECT_EQ(update.rows, 1);
  // Looks into the database itself: the doubled quote must be stored as one apostrophe, and the
  // bound time 12:30 must be stored as '2026-07-01 12:30:00'.
  EXPECT_EQ(server.db
                .Scalar("SELECT COUNT(*) FROM GN_WEBSE WHERE COD_EMPR = 1 AND TIP_SERV = 'A' AND WES_URLU = "
                        "'http://o''neil/g' AND CAS_CONT = 12 AND ACT_USUA = 'EVA' AND ACT_ESTA = 'M' AND "
                        "ACT_HORA = '2026-07-01 12:30:00'")
                .toInt(),
            1);
  // The statement does not name the protected column, so its value must survive the rewrite of the
  // row.
  EXPECT_EQ(
      server.db.Scalar("SELECT BDE_PASS FROM GN_WEBSE WHERE COD_EMPR = 1 AND TIP_SERV = 'A'").toString(),
      "secreta1a");
  EXPECT_EQ(
      server.db.Scalar("SELECT WES_URLU FROM GN_WEBSE WHERE COD_EMPR = 2 AND TIP_SERV = 'A'").toString(),
      "http://127.0.0.1:1/dos-a");

  // The group delete's form: " DELETE " on one line, the table and the condition on the next.
  const Outcome remove = EjecutarSql(*eva, " DELETE \nGN_WEBSE WHERE TIP_SERV = 'A'");
  ASSERT_EQ(remove.result, 0) << remove.error.toStdString();
  // The condition names no company and both have an 'A' row, yet only EVA's may go. Of two rows in
  // each company, company 1 keeps one and company 2 keeps both.
  EXPECT_EQ(remove.rows, 1);
  EXPECT_EQ(server.db.Scalar("SELECT COUNT(*) FROM GN_WEBSE WHERE COD_EMPR = 1").toInt(), 1);
  EXPECT_EQ(server.db.Scalar("SELECT COUNT(*) FROM GN_WEBSE WHERE COD_EMPR = 2").toInt(), 2);

  // A condition that matches nothing writes nothing and says so.
  const Outcome none = EjecutarSql(*eva, "DELETE FROM NM_CONTR WHERE COD_EMPL = 999");
  // Result 0 with 0 rows keeps "nothing matched" distinct from a refusal, which gives result 1.
  ASSERT_EQ(none.result, 0) << none.error.toStdString();
  EXPECT_EQ(none.rows, 0);
}

TEST_P(GroupWrite, RowsTheScreenDidNotShowStopTheStatement) {
  // With the contract from Seed this makes two rows in company 1, which is the number the
  // condition COD_EMPR = 1 reaches.
  server.db.Exec("INSERT INTO NM_CONTR (COD_EMPR, COD_EMPL, NRO_CONT, IND_ACTI) VALUES (1, 11, 1, 'S')");
  auto eva = server.Login("EVA");
  const auto before = Snapshot(server.db);
  // The screen showed one row; a second one has come since.
  const Outcome stale = EjecutarSql(*eva, "UPDATE NM_CONTR SET IND_ACTI = 'N' WHERE COD_EMPR = 1", {}, 1);
  EXPECT_EQ(stale.result, 1);
  EXPECT_TRUE(
      stale.error.startsWith(QStringLiteral("La operación en grupo alcanzaría 2 registros, pero la "
                                            "pantalla muestra 1")))
      << stale.error.toStdString();
  // The refusal must leave both rows alone, not just the one the screen did not show.
  EXPECT_EQ(Changed(before, Snapshot(server.db)), QStringList());
  // The same reach of two rows is accepted once the caller states 2, so it is the mismatch that
  // stops the statement and not the number of rows.
  const Outcome current = EjecutarSql(*eva, "DELETE FROM NM_CONTR WHERE COD_EMPR = 1", {}, 2);
  ASSERT_EQ(current.result, 0) << current.error.toStdString();
  EXPECT_EQ(current.rows, 2);
}

TEST_P(GroupWrite, AFailingRowKeepsNothing) {
  // Two rows of company 1 would take the same key: the second write fails and the first is undone.
  server.db.Exec("INSERT INTO NM_CONTR (COD_EMPR, COD_EMPL, NRO_CONT, IND_ACTI) VALUES (1, 11, 1, 'S')");
  auto eva = server.Login("EVA");
  const auto before = Snapshot(server.db);
  // The contracts (1, 10, 1) and (1, 11, 1) would both become (1, 12, 1). Each row alone could
  // take the new key, so the conflict only appears once one of them has been written.
  const Outcome out = EjecutarSql(*eva, "UPDATE NM_CONTR SET COD_EMPL = 12 WHERE COD_EMPR = 1");
  EXPECT_EQ(out.result, 1);
  EXPECT_FALSE(out.error.isEmpty());
  // An unchanged digest shows that the row written first went back to its old key.
  EXPECT_EQ(Changed(before, Snapshot(server.db)), QStringList());
}

// Bool() supplies false and true, and the generator turns them into the test name suffixes Off and
// On.
INSTANTIATE_TEST_SUITE_P(TextChecks, GroupWrite, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "On" : "Off";
                         });

TEST(GroupWriteProcess, TheServerTakesTheTestOnlySwitch) {
  TestDatabase db;
  db.core.reset();  // the server process owns the database now
  // A write sent to a reading provider: the text reader refuses it by its kind; without it the
  // engine refuses the write itself.
  for (const bool checks : {true, false}) {
    SCOPED_TRACE(checks ? "con comprobaciones" : "sin comprobaciones");
    const QStringList extra =
        checks ? QStringList() : QStringList{QStringLiteral("--test-no-sql-text-checks")};
    // Both rounds use the same database and key file. The process object lives inside the loop
    // body, so the first server is gone before the second one starts.
    ServerProcess server(db.Url(), db.Dir() + "/server.key", extra);
    auto client = wire::ConnectGrpc(server.Address(), kNetClassId, kNetProgId);
    ASSERT_EQ(ProgramLogin(*client, "ANA", "clave-ANA", 1), 0);
    // Fetch sends the DELETE as a query through GetRecords, not through EjecutarSQL, so it meets
    // the rules for reading providers.
    const QString error =
        ErrorOf([&] { Fetch(*client, "DtsPTemporal", "DELETE FROM GN_LGPAV WHERE 1 = 1"); });
    EXPECT_FALSE(error.isEmpty());
    // Checked in both directions: the text reader's message must appear with the checks and must
    // be absent without them. The second half proves that the switch reached the server process.
    EXPECT_EQ(error.startsWith(QLatin1String("Este proveedor solo admite consultas SELECT")), checks)
        << error.toStdString();
  }
  // Counted after both rounds, so neither way of refusing let the DELETE through.
  EXPECT_EQ(db.Scalar("SELECT COUNT(*) FROM GN_LGPAV").toInt(), 3);
}
