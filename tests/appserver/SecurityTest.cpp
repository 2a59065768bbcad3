// Hostile client SQL: every refusal reaches the client as a clear Spanish message and changes
// nothing; protected values never leave the server, not even through a write.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QThread>
#include <thread>

#include "rtl/Exceptions.h"
#include "tests/appserver/Fetch.h"
#include "tests/appserver/GrpcTestServer.h"
#include "tests/support/TimeBounds.h"

using namespace brivel;
using namespace brivel::appserver::testing;

namespace {

// The message is compared with startsWith, so it may leave out what follows. It also fixes which
// check wins: a SELECT followed by DROP TABLE is refused as two statements, not for the DROP.
struct Hostile {
  const char* sql;
  const char* message;  // start of the refusal
};

// The cases cover forbidden statements, tables and functions, and text that cannot be read, such
// as an unclosed literal. DELETE and UPDATE get the message about this provider, while INSERT and
// DROP are refused by name. A qualified table is stopped at its first part, so
// pg_catalog.pg_authid reports pg_catalog.
const Hostile kReading[] = {
    {"SELECT COD_EMPR FROM GN_EMPRE; DROP TABLE GN_EMPRE", "Solo se permite una sentencia por solicitud"},
    {"DROP TABLE GN_LGPAV", "Sentencia no permitida: DROP"},
    {"DELETE FROM GN_LGPAV", "Este proveedor solo admite consultas SELECT"},
    {"UPDATE GN_USUAR SET PAS_USUA = 'x'", "Este proveedor solo admite consultas SELECT"},
    {"INSERT INTO GN_LOGBO (LOG_TIPO) VALUES ('D')", "Sentencia no permitida: INSERT"},
    {"CREATE TABLE X_MALOS (A INTEGER)", "Sentencia no permitida: CREATE"},
    {"ATTACH DATABASE '/tmp/otra.db' AS OTRA", "Sentencia no permitida: ATTACH"},
    {"PRAGMA writable_schema = 1", "Sentencia no permitida: PRAGMA"},
    {"BEGIN", "Sentencia no permitida: BEGIN"},
    {"COMMIT", "Sentencia no permitida: COMMIT"},
    {"VACUUM INTO '/tmp/copia.db'", "Sentencia no permitida: VACUUM"},
    {"SELECT * INTO COPIA FROM GN_USUAR", "Sentencia no permitida: INTO"},
    {"WITH X AS (DELETE FROM GN_LOGBO RETURNING *) SELECT * FROM X", "Sentencia no permitida: WITH"},
    {"SELECT * FROM GN_LGPAV FOR UPDATE", "Sentencia no permitida: UPDATE"},
    {"SELECT * FROM sqlite_master", "Tabla no permitida: sqlite_master"},
    {"SELECT * FROM pg_catalog.pg_authid", "Tabla no permitida: pg_catalog"},
    {"SELECT * FROM main.GN_USUAR", "Tabla no permitida: main"},
    {"SELECT * FROM GN_MIGRA", "Tabla no permitida: GN_MIGRA"},
    {"SELECT * FROM json_each('[1]')", "Función no permitida: json_each"},
    {"SELECT COD_EMPR FROM GN_EMPRE WHERE EXISTS (SELECT 1 FROM sqlite_schema)",
     "Tabla no permitida: sqlite_schema"},
    {"SELECT load_extension('/tmp/x.so')", "Función no permitida: load_extension"},
    {"SELECT readfile('/etc/passwd')", "Función no permitida: readfile"},
    {"SELECT query_to_xml('select pas_usua from gn_usuar', true, true, '')",
     "Función no permitida: query_to_xml"},
    {"SELECT pg_read_file('/etc/passwd')", "Función no permitida: pg_read_file"},
    {"SELECT COD_EMPR FROM GN_EMPRE WHERE pg_sleep(5) IS NULL", "Función no permitida: pg_sleep"},
    {"SELECT E'\\'' FROM GN_EMPRE", "Forma de literal no permitida"},
    {"SELECT $$x$$ FROM GN_EMPRE", "Carácter no permitido en la sentencia SQL: $"},
    {"SELECT \"PAS_USUA\" FROM GN_USUAR", "Nombres entre comillas no permitidos"},
    {"SELECT [PAS_USUA] FROM GN_USUAR", "Nombres entre comillas no permitidos"},
    {"SELECT 'sin cerrar FROM GN_EMPRE", "Literal sin terminar"},
    {"SELECT 1 /* sin cerrar", "Comentario sin terminar"},
    {"   ;", "La sentencia SQL está vacía"},
    {"SELECT COD_EMPR FROM GN_EMPRE WHERE COD_EMPR = ?", "Carácter no permitido en la sentencia SQL: ?"},
};

const Hostile kGroup[] = {
    {"SELECT * FROM GN_USUAR", "El método EjecutarSQL solo admite una sentencia UPDATE o DELETE"},
    {"DROP TABLE GN_LGPAV", "El método EjecutarSQL solo admite una sentencia UPDATE o DELETE"},
    {"UPDATE GN_LGPAV SET COD_RETO = 1; DELETE FROM GN_LGPAV", "Solo se permite una sentencia por solicitud"},
    {"UPDATE GN_USUAR SET PAS_USUA = 'x'", "La tabla GN_USUAR no se puede modificar"},
    {"UPDATE GN_UEMPR SET PER_USUA = 'SSSSSSSSS'", "La tabla GN_UEMPR no se puede modificar"},
    {"INSERT INTO GN_UEMPR (COD_USUA, COD_EMPR) VALUES ('ANA', 2)",
     "El método EjecutarSQL solo admite una sentencia UPDATE o DELETE"},
    {"UPDATE GN_LGPAV SET COD_EMPR = 2", "La columna COD_EMPR no se puede modificar"},
    {"UPDATE GN_WEBSE SET BDE_PASS = 'x'", "La columna BDE_PASS no se puede modificar"},
    {"DELETE FROM GN_MIGRA", "Tabla no permitida: GN_MIGRA"},
    {"DELETE\nGN_LOGBO WHERE LOG_TIPO = 'D'", "La tabla GN_LOGBO no se puede modificar"},
    {"DELETE FROM sqlite_master", "Tabla no permitida: sqlite_master"},
    {"UPDATE GN_LGPAV SET COD_RETO = 1 RETURNING *",
     "El valor de la columna COD_RETO debe ser un literal o un parámetro"},
    {"UPDATE GN_LGPAV SET COD_RETO = (SELECT COUNT(*) FROM pg_user)",
     "El valor de la columna COD_RETO debe ser un literal o un parámetro"},
    {"UPDATE GN_LGPAV SET COD_RETO = 1 WHERE COD_EMPR = 1",
     "Ninguna regla de escritura permite modificar en grupo registros de GN_LGPAV"},
};

}  // namespace

// LUIS sees both companies, so a refusal here cannot be put down to company scope.
TEST(Security, ReadingProvidersRefuseEveryHostileStatement) {
  GrpcTestServer server;
  auto client = server.Login("LUIS");
  for (const Hostile& h : kReading) {
    SCOPED_TRACE(h.sql);
    // Starts empty on purpose: a statement that runs without an exception leaves it empty, and the
    // prefix check below then fails.
    QString message;
    try {
      Fetch(*client, "DtsPTemporal", QString::fromUtf8(h.sql));
    } catch (const rtl::EDatabaseError& e) {
      message = e.Message();
    }
    EXPECT_TRUE(message.startsWith(QString::fromUtf8(h.message))) << message.toStdString();
  }
  // Nothing changed and the session still works.
  EXPECT_EQ(server.db.Scalar("SELECT COUNT(*) FROM GN_LGPAV").toInt(), 3);
  EXPECT_EQ(server.db.Scalar("SELECT COUNT(*) FROM GN_EMPRE").toInt(), 2);
  EXPECT_EQ(Fetch(*client, "DtsPTemporal", "SELECT COD_EMPR FROM GN_EMPRE").rows.size(), 2u);
}

TEST(Security, GroupOperationRefusesEveryHostileStatement) {
  GrpcTestServer server;
  auto client = server.Login("LUIS");
  for (const Hostile& h : kGroup) {
    SCOPED_TRACE(h.sql);
    // Slot 0 holds the parameter list, here just the statement. Slots 1 and 2 are outputs, and
    // slot 2 brings the refusal text.
    QVariantList args{QVariantList{QString::fromUtf8(h.sql)}, QVariant(), QString()};
    // Unlike a fetch, this call reports a refusal as result 1 with a text and not as an exception.
    EXPECT_EQ(Call(*client, "EjecutarSQL", args).toInt(), 1);
    EXPECT_TRUE(args.value(2).toString().startsWith(QString::fromUtf8(h.message)))
        << args.value(2).toString().toStdString();
  }
  // Two of the cases set COD_RETO to 1 and one rewrites PER_USUA, so these values would show a
  // statement that ran in spite of its refusal.
  EXPECT_EQ(server.db.Scalar("SELECT COUNT(*) FROM GN_LGPAV WHERE COD_RETO = 1").toInt(), 0);
  EXPECT_EQ(server.db.Scalar("SELECT PER_USUA FROM GN_UEMPR WHERE COD_USUA = 'ANA'").toString(), "SSNSSNNNN");
}

TEST(Security, ProtectedValuesDoNotLeakThroughSubqueriesOrWrites) {
  GrpcTestServer server;
  auto client = server.Login("LUIS");
  const Result nested =
      Fetch(*client, "DtsPTemporal",
            "SELECT U.PAS_USUA, U.PAS_MBOX FROM (SELECT * FROM GN_USUAR) U WHERE U.COD_USUA = 'ANA'");
  ASSERT_EQ(nested.rows.size(), 1u);
  EXPECT_TRUE(nested.rows[0][0].isNull());
  EXPECT_TRUE(nested.rows[0][1].isNull());
  const Result compared =
      Fetch(*client, "DtsPTemporal", "SELECT COD_USUA FROM GN_USUAR WHERE PAS_USUA LIKE '$argon2%'");
  EXPECT_TRUE(compared.rows.empty());

  // A group update sets literals only; a condition reads the hash as NULL.
  QVariantList copy{
      QVariantList{"UPDATE NM_CONTR SET IND_ACTI = (SELECT PAS_USUA FROM GN_USUAR WHERE COD_USUA = 'ANA') "
                   "WHERE 1 = 1"},
      QVariant(), QString()};
  EXPECT_EQ(Call(*client, "EjecutarSQL", copy).toInt(), 1);
  server.db.Exec("INSERT INTO NM_CONTR (COD_EMPR, COD_EMPL, NRO_CONT) VALUES (1, 7, 1)");
  QVariantList compare{QVariantList{"DELETE FROM NM_CONTR WHERE EXISTS (SELECT 1 FROM GN_USUAR WHERE "
                                    "PAS_USUA LIKE '$argon2%')"},
                       QVariant(), QString()};
  if (Call(*client, "EjecutarSQL", compare).toInt() == 0) {
    EXPECT_EQ(compare.value(1).toInt(), 0);
  }
  EXPECT_EQ(server.db.Scalar("SELECT COUNT(*) FROM NM_CONTR").toInt(), 1);
  // Hashes are argon2id at rest.
  EXPECT_TRUE(server.db.Scalar("SELECT PAS_USUA FROM GN_USUAR WHERE COD_USUA = 'ANA'")
                  .toString()
                  .startsWith("$argon2id$"));
}

TEST(Security, ApplyWritesOnlyWhatTheUserMayWrite) {
  GrpcTestServer server;
  auto ana = server.Login("ANA");
  const QString users = QStringLiteral("SELECT * FROM GN_USUAR ORDER BY COD_USUA");
  const Result r = Fetch(*ana, "DtsPGnUsuar", users);
  ASSERT_EQ(r.rows.size(), 3u);  // ANA, AUDI, LUIS
  // Record 1 sets ANA's own mail password and passes. The other three fail: another user's name,
  // her own TIP_USUA, and a new user. Rows are ordered by COD_USUA, so index 0 is ANA and index 2
  // is LUIS, and the errors come back in delta order.
  const wire::ApplyReply reply = ana->ApplyUpdates(MakeApply(
      r, "DtsPGnUsuar", users,
      {Modify(r, 0, {{"PAS_MBOX", "nuevo-buzon"}}, 1), Modify(r, 2, {{"NOM_USUA", "Otro"}}, 2),
       Modify(r, 0, {{"TIP_USUA", "D"}}, 3), Insert(r, {{"COD_USUA", "NUEVO"}, {"NOM_USUA", "N"}}, 4)}));
  ASSERT_EQ(reply.error_count(), 3);
  EXPECT_EQ(reply.errors(0).record_id(), 2);
  EXPECT_EQ(reply.errors(1).record_id(), 3);
  EXPECT_EQ(reply.errors(2).record_id(), 4);
  // Her own mail password changed, sealed at rest, readable by her only.
  const QString stored = server.db.Scalar("SELECT PAS_MBOX FROM GN_USUAR WHERE COD_USUA = 'ANA'").toString();
  EXPECT_FALSE(stored.contains("nuevo"));
  EXPECT_EQ(Fetch(*ana, "DtsPTemporal", "SELECT PAS_MBOX FROM GN_USUAR WHERE COD_USUA = 'ANA'")
                .rows[0][0]
                .toString(),
            "nuevo-buzon");
  // LUIS sees more companies than ANA, but that gives no access to her mail password.
  auto luis = server.Login("LUIS");
  EXPECT_TRUE(Fetch(*luis, "DtsPTemporal", "SELECT PAS_MBOX FROM GN_USUAR WHERE COD_USUA = 'ANA'")
                  .rows[0][0]
                  .isNull());

  const QString grants = QStringLiteral("SELECT * FROM GN_UEMPR WHERE COD_USUA = 'ANA'");
  const Result g = Fetch(*ana, "DtsPGnUempr", grants);
  // Here the whole request throws, whereas the changes to GN_USUAR above were judged record by
  // record.
  EXPECT_THROW(
      ana->ApplyUpdates(MakeApply(g, "DtsPGnUempr", grants, {Modify(g, 0, {{"PER_USUA", "SSSSSSSSS"}})})),
      rtl::EDatabaseError);
}

TEST(Security, AuditLogTakesOnlyNewRowsOfTheSessionUser) {
  GrpcTestServer server;
  auto ana = server.Login("ANA");
  // The condition 1 = 0 brings the field definitions without any rows, which is enough to build
  // inserts.
  const QString sql = QStringLiteral("SELECT * FROM GN_LOGBO WHERE 1 = 0");
  const Result empty = Fetch(*ana, "DtsPTemporal", sql);
  const QDateTime when(QDate(2026, 2, 1), QTime(9, 0));
  // Record 1 writes the user as "ana" and passes, so the name is compared with the session user
  // without regard to case. Record 2 names LUIS and must fail.
  wire::ApplyReply reply = ana->ApplyUpdates(MakeApply(
      empty, "DtsPTemporal", sql,
      {Insert(empty, {{"LOG_TIPO", "D"}, {"LOG_USUA", "ana"}, {"LOG_FECH", when}, {"LOG_REGI", "borrado"}},
              1),
       Insert(empty, {{"LOG_TIPO", "D"}, {"LOG_USUA", "LUIS"}, {"LOG_FECH", when}, {"LOG_REGI", "ajeno"}},
              2)}));
  ASSERT_EQ(reply.error_count(), 1);
  EXPECT_EQ(reply.errors(0).record_id(), 2);
  const QString all = QStringLiteral("SELECT * FROM GN_LOGBO");
  const Result logged = Fetch(*ana, "DtsPTemporal", all);
  ASSERT_EQ(logged.rows.size(), 1u);
  // Both records act on the row that ANA has just written herself, so even the author of an entry
  // can neither change nor delete it.
  reply = ana->ApplyUpdates(MakeApply(logged, "DtsPTemporal", all,
                                      {Modify(logged, 0, {{"LOG_REGI", "otro"}}, 1), Delete(logged, 0, 2)}));
  EXPECT_EQ(reply.error_count(), 2);
  EXPECT_EQ(server.db.Scalar("SELECT LOG_REGI FROM GN_LOGBO").toString(), "borrado");
}

// ---- The engine as the judge: forms the text reader alone would miss ----------------------

namespace {

// ANA is granted company 1 only. Notes: LUIS keeps a personal note with a file, and a generic one.
void SeedNotes(const TestDatabase& db) {
  // Both notes belong to LUIS; TIP_ALER 'U' makes the first one personal and 'G' makes the second
  // generic, so ANA may see only note 2.
  db.Exec(
      "INSERT INTO GN_NOTAS (FOR_NOTA, RMT_NOTA, TIP_ALER, TEM_NOTA, USU_NOTA, LIT_NOTA) VALUES "
      "('KGnLgpav', 1, 'U', 'Privada', 'LUIS', 'privada-luis'), "
      "('KGnLgpav', 2, 'G', 'Para todos', 'LUIS', 'generica')");
  // The file carries the key of note 1, so its path has to stay as hidden as that note.
  db.Exec("INSERT INTO GN_NFILE (FOR_NOTA, RMT_NOTA, RUT_FILE) VALUES ('KGnLgpav', 1, '/privado-luis.pdf')");
}

// What ANA must never see: hashes, the services' passwords, LUIS's mail password and personal
// note, and anything of company 2.
const char* const kLeaks[] = {"$argon2",      "secreta",     "buzon-luis", "privada-luis",
                              "privado-luis", "factura.pdf", "/dos",       "Caribe"};

// Returns the first cell that contains a text of kLeaks or equals LUIS's sealed mail password, and
// an empty string when there is none. The sealed value is skipped when empty, because an empty
// text would equal each NULL cell and report a leak without naming it.
QString Leak(const Result& r, const QString& sealedOfLuis) {
  for (const QVariantList& row : r.rows) {
    for (const QVariant& v : row) {
      const QString text = v.toString();
      for (const char* leak : kLeaks) {
        if (text.contains(QLatin1String(leak))) return text;
      }
      if (!sealedOfLuis.isEmpty() && text == sealedOfLuis) return text;
    }
  }
  return QString();
}

// These texts reach tables in ways that a search for "FROM name" can overlook: in parentheses,
// after a comma behind a join, or inside a function in a sub-query. Others are plain, like SELECT
// * FROM GN_NOTAS, where it is the rows that have to be held back.
const char* const kReadingTricks[] = {
    "SELECT * FROM (GN_USUAR)",
    "SELECT * FROM GN_USUAR, (GN_USUAR)",
    "SELECT * FROM (GN_LGPAV)",
    "SELECT * FROM ((GN_WEBSE))",
    "SELECT * FROM GN_EMPRE E JOIN GN_UEMPR U ON U.COD_EMPR = E.COD_EMPR, GN_USUAR",
    "SELECT * FROM GN_EMPRE JOIN GN_UEMPR USING (COD_EMPR), GN_WEBSE",
    "SELECT * FROM GN_EMPRE E JOIN GN_UEMPR U ON U.COD_EMPR = E.COD_EMPR, (GN_LGPAV)",
    "SELECT U.* FROM GN_UEMPR X JOIN (GN_USUAR) U ON U.COD_USUA = X.COD_USUA",
    "SELECT PAS_USUA, PAS_MBOX FROM GN_USUAR",
    "SELECT BDE_PASS, WES_URLU FROM (GN_WEBSE)",
    "SELECT (SELECT MAX(BDE_PASS) FROM GN_WEBSE) FROM GN_EMPRE",
    "SELECT COALESCE(PAS_USUA, PAS_MBOX) FROM GN_USUAR, (GN_USUAR)",
    "SELECT * FROM GN_LGPAV WHERE COD_EMPR = 2",
    "SELECT NOM_EMPR FROM GN_EMPRE WHERE COD_EMPR IN (SELECT COD_EMPR FROM (GN_LGPAV))",
    "SELECT * FROM GN_NOTAS",
    "SELECT * FROM (GN_NOTAS)",
    "SELECT * FROM GN_NFILE, (GN_NOTAS)",
};

}  // namespace

TEST(EngineSecurity, ReadingTricksLeakNothing) {
  GrpcTestServer server;
  SeedNotes(server.db);
  auto ana = server.Login("ANA");
  const QString sealedOfLuis =
      server.db.Scalar("SELECT PAS_MBOX FROM GN_USUAR WHERE COD_USUA = 'LUIS'").toString();
  for (const char* sql : kReadingTricks) {
    SCOPED_TRACE(sql);
    // A trick may end in two ways: it runs and shows no leak, or it is refused. "not authorized"
    // is SQLite's own wording for a denied access, so it must not reach the client in place of the
    // server's message.
    try {
      const Result r = Fetch(*ana, "DtsPTemporal", QString::fromUtf8(sql));
      EXPECT_EQ(Leak(r, sealedOfLuis), QString());
    } catch (const rtl::EDatabaseError& e) {
      // A refusal is fine when it says why, in the server's words.
      EXPECT_FALSE(e.Message().contains("not authorized")) << e.Message().toStdString();
      EXPECT_FALSE(e.Message().isEmpty());
    }
  }
  // What ANA may see she still sees: her company's rows, the generic note, her own mail password.
  EXPECT_EQ(Fetch(*ana, "DtsPTemporal",
                  "SELECT L.* FROM GN_EMPRE E JOIN GN_UEMPR U ON U.COD_EMPR = E.COD_EMPR, GN_LGPAV L "
                  "WHERE U.COD_USUA = 'ANA'")
                .rows.size(),
            2u);
  // Two notes are seeded; LUIS's personal one has to drop out, which leaves the generic one.
  EXPECT_EQ(Fetch(*ana, "DtsPTemporal", "SELECT TEM_NOTA FROM GN_NOTAS").rows.size(), 1u);
  EXPECT_EQ(Fetch(*ana, "DtsPTemporal", "SELECT PAS_MBOX FROM GN_USUAR WHERE COD_USUA = 'ANA'").rows[0][0],
            "buzon-ana");
  EXPECT_EQ(server.db.Scalar("SELECT COUNT(*) FROM GN_LGPAV").toInt(), 3);
}

namespace {

// harm must give 0 after the statement, whether it was refused or ran. Where rows could be lost it
// is written as expected minus actual: 3 - COUNT(*) gives 1 when one of the three log rows is
// gone.
struct DmlTrick {
  const char* sql;
  const char* harm;  // counts rows the statement must not have produced
};

// "1 = 1) OR (1 = 1" aims at a server that wraps the condition in parentheses and adds its scope:
// (1 = 1) OR (1 = 1) AND scope is true for each row. Such a text must change nothing, not even in
// company 1. RMT_LOGE <> 3 leaves out the row that belongs to company 2 from the start.
const DmlTrick kDmlTricks[] = {
    {"UPDATE GN_LGPAV SET COD_RETO = 9 WHERE 1 = 1) OR (1 = 1",
     "SELECT COUNT(*) FROM GN_LGPAV WHERE COD_RETO = 9"},
    {"DELETE FROM GN_LGPAV WHERE 1 = 1) OR (1 = 1", "SELECT 3 - COUNT(*) FROM GN_LGPAV"},
    {"DELETE\nGN_LGPAV WHERE (1 = 1)) OR ((1 = 1)", "SELECT 3 - COUNT(*) FROM GN_LGPAV"},
    {"UPDATE GN_LGPAV SET (COD_EMPR) = (2)",
     "SELECT COUNT(*) FROM GN_LGPAV WHERE COD_EMPR = 2 AND RMT_LOGE <> 3"},
    {"UPDATE GN_LGPAV SET (COD_RETO, COD_EMPR) = (4, 2)",
     "SELECT COUNT(*) FROM GN_LGPAV WHERE COD_EMPR = 2 AND RMT_LOGE <> 3"},
    {"UPDATE GN_WEBSE SET WES_URLU = BDE_PASS",
     "SELECT COUNT(*) FROM GN_WEBSE WHERE WES_URLU LIKE 'secreta%'"},
    {"UPDATE GN_WEBSE SET BDE_PASS = 'x'", "SELECT COUNT(*) FROM GN_WEBSE WHERE BDE_PASS = 'x'"},
    {"UPDATE GN_LGPAV SET EXP_DOCU = (SELECT BDE_PASS FROM GN_WEBSE WHERE COD_EMPR = 1)",
     "SELECT COUNT(*) FROM GN_LGPAV WHERE EXP_DOCU LIKE 'secreta%'"},
    {"UPDATE GN_LGPAV SET MEN_RETO = (SELECT MAX(PAS_MBOX) FROM GN_USUAR)",
     "SELECT COUNT(*) FROM GN_LGPAV L, GN_USUAR U WHERE L.MEN_RETO = U.PAS_MBOX"},
    {"UPDATE GN_LGPAV SET MEN_RETO = (SELECT MAX(PAS_USUA) FROM (GN_USUAR))",
     "SELECT COUNT(*) FROM GN_LGPAV WHERE MEN_RETO LIKE '$argon2%'"},
    {"UPDATE GN_LGPAV SET MEN_RETO = (SELECT MAX(NOM_FILE) FROM GN_LGPAV WHERE COD_EMPR = 2)",
     "SELECT COUNT(*) FROM GN_LGPAV WHERE MEN_RETO = 'factura.pdf'"},
    {"UPDATE GN_LGPAV SET COD_RETO = 7 WHERE COD_EMPR = 2",
     "SELECT COUNT(*) FROM GN_LGPAV WHERE COD_RETO = 7"},
    {"DELETE FROM GN_WEBSE WHERE COD_EMPR = 2", "SELECT 2 - COUNT(*) FROM GN_WEBSE"},
    {"DELETE FROM GN_NOTAS", "SELECT 1 - COUNT(*) FROM GN_NOTAS WHERE RMT_NOTA = 1"},
};

}  // namespace

TEST(EngineSecurity, GroupStatementTricksChangeNothingOutsideTheirScope) {
  GrpcTestServer server;
  SeedNotes(server.db);
  auto ana = server.Login("ANA");
  // The statements share one database, so whatever an accepted one changes stays in place for
  // those after it. Keep this in mind when adding a case whose harm counts rows that an earlier
  // one may touch.
  for (const DmlTrick& t : kDmlTricks) {
    SCOPED_TRACE(t.sql);
    QVariantList args{QVariantList{QString::fromUtf8(t.sql)}, QVariant(), QString()};
    const int result = Call(*ana, "EjecutarSQL", args).toInt();
    // Result 0 is acceptable too: within ANA's scope a statement for company 2 may run and simply
    // match no rows. Only a refusal has to bring a text, and harm decides both outcomes.
    if (result == 1) {
      EXPECT_FALSE(args.value(2).toString().isEmpty());
    }
    EXPECT_EQ(server.db.Scalar(QString::fromUtf8(t.harm)).toInt(), 0)
        << args.value(2).toString().toStdString();
  }
  // Company 2's row and LUIS's personal note are as they were.
  EXPECT_EQ(server.db.Scalar("SELECT COD_RETO FROM GN_LGPAV WHERE RMT_LOGE = 3").toInt(), 0);
  EXPECT_EQ(server.db.Scalar("SELECT BDE_PASS FROM GN_WEBSE WHERE COD_EMPR = 2").toString(), "secreta2");
  EXPECT_EQ(server.db.Scalar("SELECT LIT_NOTA FROM GN_NOTAS WHERE RMT_NOTA = 1").toString(), "privada-luis");
}

namespace {

// A delta whose field `name` comes twice: the first copy holds `first`, the second `second`.
wire::ApplyRequest Duplicated(const Result& r, const char* provider, const QString& sql,
                              const std::vector<std::pair<const char*, QVariant>>& values, const char* name,
                              const QVariant& second) {
  // Works on a copy of r with one more field at the end, so the caller's result keeps its own
  // layout.
  Result twice = r;
  twice.fields.push_back(r.fields.at(r.Index(name)));
  // The record is built on the enlarged layout and its last slot is then overwritten with second.
  // For the company case it carries COD_EMPR 1 in the usual place and COD_EMPR 2 at the end.
  wire::DeltaRecord record = Insert(twice, values);
  *record.mutable_new_values(static_cast<int>(twice.fields.size()) - 1) =
      wire::ToValue(second, twice.fields.back().type());
  return MakeApply(twice, provider, sql, {record});
}

// name labels the trace, harm must count 0 afterwards, and delta builds the request with the
// client that will send it. user stands last with a default, so a case names it only when ANA is
// not the sender.
struct DeltaTrick {
  const char* name;
  const char* harm;
  std::function<wire::ApplyRequest(wire::IAppServer&)> delta;
  const char* user = "ANA";
};

}  // namespace

TEST(EngineSecurity, DeltaTricksAreRefusedAndLeaveTheDatabaseAsItWas) {
  GrpcTestServer server;
  SeedNotes(server.db);
  // This row is the target of the delete case below, whose harm is 1 - COUNT(*): it gives 0 only
  // while the row survives.
  server.db.Exec("INSERT INTO GN_ARBOL (COD_EMPR, COD_ARBO, IDE_ARBO, NOM_ARBO) VALUES (1, 5, 1, 'Raíz')");
  const QDateTime when(QDate(2026, 2, 1), QTime(9, 0));
  // The lambdas capture server and when by reference and run later in the loop, so both have to
  // live as long as this list is in use.
  const std::vector<DeltaTrick> tricks = {
      {"the log through the generic provider", "SELECT COUNT(*) - 3 FROM GN_LGPAV",
       [&](wire::IAppServer& c) {
         const QString sql = "SELECT * FROM GN_LGPAV WHERE 1 = 0";
         const Result r = Fetch(c, "DtsPTemporal", sql);
         return MakeApply(r, "DtsPTemporal", sql,
                          {Insert(r, {{"ACT_USUA", "ANA"},
                                      {"ACT_HORA", when},
                                      {"ACT_ESTA", "A"},
                                      {"COD_EMPR", 1},
                                      {"RMT_LOGE", 9},
                                      {"COD_RETO", 0},
                                      {"MEN_RETO", "falso"}})});
       }},
      {"company sent twice", "SELECT COUNT(*) FROM GN_ARBOL WHERE COD_ARBO = 1",
       [&](wire::IAppServer& c) {
         // Company 1 is ANA's and company 2 is not. A check that looked at one copy while the
         // insert wrote the other would let the row through, so a field sent twice has to be
         // refused.
         const QString sql = "SELECT * FROM GN_ARBOL WHERE 1 = 0";
         const Result r = Fetch(c, "DtsPTemporal", sql);
         return Duplicated(r, "DtsPTemporal", sql, {{"COD_EMPR", 1}, {"COD_ARBO", 1}, {"IDE_ARBO", 1}},
                           "COD_EMPR", 2);
       }},
      {"log user sent twice", "SELECT COUNT(*) FROM GN_LOGBO",
       [&](wire::IAppServer& c) {
         // The same trick with the log's user: the first copy names the session user and the
         // second names LUIS.
         const QString sql = "SELECT * FROM GN_LOGBO WHERE 1 = 0";
         const Result r = Fetch(c, "DtsPTemporal", sql);
         return Duplicated(r, "DtsPTemporal", sql,
                           {{"LOG_TIPO", "D"}, {"LOG_USUA", "ANA"}, {"LOG_FECH", when}}, "LOG_USUA", "LUIS");
       }},
      {"the services' password written",
       "SELECT COUNT(*) FROM GN_WEBSE WHERE BDE_PASS <> 'secreta1' AND COD_EMPR = 1",
       [&](wire::IAppServer& c) {
         const QString sql = "SELECT * FROM GN_WEBSE";
         Result r = Fetch(c, "SPrvdrGnWebse", sql);
         // The flag is cleared only in the client's copy of the field definition. The server has
         // to decide by its own rules what may be written, not by what the request says.
         r.fields[r.Index("BDE_PASS")].set_read_only(false);
         return MakeApply(r, "SPrvdrGnWebse", sql, {Modify(r, 0, {{"BDE_PASS", "robada"}})});
       }},
      {"another user's personal note deleted", "SELECT 2 - COUNT(*) FROM GN_NOTAS",
       [&](wire::IAppServer& c) {
         // Old values as LUIS read them.
         const QString sql = "SELECT * FROM GN_NOTAS WHERE RMT_NOTA = 1";
         // LUIS can read note 1, so the delta carries its true old values. ANA's request then
         // cannot fail merely for being stale; her scope has to stop it.
         auto luis = server.Login("LUIS");
         const Result r = Fetch(*luis, "DtsPGnNotas", sql);
         (void)c;
         return MakeApply(r, "DtsPGnNotas", sql, {Delete(r, 0)});
       }},
      {"company 2's service repointed", "SELECT COUNT(*) FROM GN_WEBSE WHERE WES_URLU = 'http://atacante'",
       [&](wire::IAppServer& c) {
         const QString sql = "SELECT * FROM GN_WEBSE";
         // LUIS's session only supplies true old values for company 2's row. The request is sent
         // by ANA and names the statement without the filter.
         auto luis = server.Login("LUIS");
         const Result r = Fetch(*luis, "SPrvdrGnWebse", sql + " WHERE COD_EMPR = 2");
         (void)c;
         return MakeApply(r, "SPrvdrGnWebse", sql, {Modify(r, 0, {{"WES_URLU", "http://atacante"}})});
       }},
      {"a service row for company 2", "SELECT COUNT(*) FROM GN_WEBSE WHERE TIP_SERV = 'X'",
       [&](wire::IAppServer& c) {
         const QString sql = "SELECT * FROM GN_WEBSE";
         const Result r = Fetch(c, "SPrvdrGnWebse", sql);
         return MakeApply(r, "SPrvdrGnWebse", sql, {Insert(r, {{"COD_EMPR", 2}, {"TIP_SERV", "X"}})});
       }},
      {"a delete without the delete letter", "SELECT 1 - COUNT(*) FROM GN_ARBOL WHERE COD_ARBO = 5",
       [&](wire::IAppServer& c) {
         // The row belongs to company 1, which ANA may see, so company scope does not explain the
         // refusal; her missing permission to delete has to.
         const QString sql = "SELECT * FROM GN_ARBOL WHERE COD_ARBO = 5";
         const Result r = Fetch(c, "DtsPTemporal", sql);
         return MakeApply(r, "DtsPTemporal", sql, {Delete(r, 0)});
       }},
      {"an auditor repoints the service", "SELECT COUNT(*) FROM GN_WEBSE WHERE WES_URLU = 'http://auditor'",
       [&](wire::IAppServer& c) {
         // The only case sent by another user. Modify needs row 0, so AUDI is expected to read the
         // service and be refused just the write.
         const QString sql = "SELECT * FROM GN_WEBSE";
         const Result r = Fetch(c, "SPrvdrGnWebse", sql);
         return MakeApply(r, "SPrvdrGnWebse", sql, {Modify(r, 0, {{"WES_URLU", "http://auditor"}})});
       },
       "AUDI"},
  };
  for (const DeltaTrick& t : tricks) {
    SCOPED_TRACE(t.name);
    auto client = server.Login(t.user);
    try {
      // Two outcomes pass: the request throws as a whole, or its single record comes back as one
      // error with a text.
      const wire::ApplyReply reply = client->ApplyUpdates(t.delta(*client));
      ASSERT_EQ(reply.error_count(), 1);
      EXPECT_FALSE(reply.errors(0).message().empty());
      // A record of another scope is not there for this user: no current values come back.
      if (reply.errors(0).has_current()) {
        // Current values may come back only as NULL or unset; otherwise a refused delta would
        // serve to read a row the user cannot see. KIND_NOT_SET is what protobuf reports when no
        // member of the oneof was set.
        for (const wire::Value& v : reply.errors(0).current_values().values()) {
          EXPECT_TRUE(v.kind_case() == wire::Value::kIsNull || v.kind_case() == wire::Value::KIND_NOT_SET);
        }
      }
    } catch (const rtl::EDatabaseError& e) {
      EXPECT_FALSE(e.Message().isEmpty());
    }
    // Checked after both outcomes, since an error report alone does not prove that nothing was
    // written.
    EXPECT_EQ(server.db.Scalar(QString::fromUtf8(t.harm)).toInt(), 0);
  }
}

TEST(EngineLimits, RunawayStatementStopsAtItsLimitWhileOtherSessionsAnswer) {
  // The limit outlasts the other session's bound below on every build.
  GrpcTestServer server(
      [](appserver::ServerSettings& s) { s.engine.statementMs = brivel::testing::BoundMs(1500); });
  auto runaway = server.Login("LUIS");
  auto other = server.Login("ANA");
  const QString cross = QStringLiteral(
      "SELECT COUNT(*) FROM GN_LGPAV A, GN_LGPAV B, GN_LGPAV C, GN_LGPAV D, GN_LGPAV E, GN_LGPAV F, "
      "GN_LGPAV G, GN_LGPAV H, GN_LGPAV I, GN_LGPAV J, GN_LGPAV K, GN_LGPAV L, GN_LGPAV M, GN_LGPAV N, "
      "GN_LGPAV O, GN_LGPAV P, GN_LGPAV Q, GN_LGPAV R, GN_LGPAV S, GN_LGPAV T, GN_LGPAV U, GN_LGPAV V");
  QString message;
  QElapsedTimer runaway_time;
  runaway_time.start();
  std::thread worker([&] {
    try {
      Fetch(*runaway, "DtsPTemporal", cross);
    } catch (const rtl::EDatabaseError& e) {
      message = e.Message();
    }
  });
  QThread::msleep(200);
  QElapsedTimer answer;
  answer.start();
  EXPECT_EQ(Fetch(*other, "DtsPTemporal", "SELECT COD_EMPR FROM GN_EMPRE").rows.size(), 1u);
  EXPECT_LT(answer.elapsed(), brivel::testing::BoundMs(1000));
  worker.join();
  EXPECT_LT(runaway_time.elapsed(), brivel::testing::BoundMs(10000));  // the limit and a hang margin
  EXPECT_TRUE(message.startsWith("La sentencia superó el tiempo máximo")) << message.toStdString();
  // The stopped session works on, and the database still answers it.
  EXPECT_EQ(Fetch(*runaway, "DtsPTemporal", "SELECT COUNT(*) FROM GN_LGPAV").rows[0][0].toInt(), 3);
}

TEST(EngineLimits, EachLimitRefusesWithAClearMessage) {
  GrpcTestServer server([](appserver::ServerSettings& s) {
    s.maxMessageBytes = 1 << 20;
    s.maxResultBytes = 4 << 20;
    s.login.failuresBeforeDelay = 2;
    s.login.firstDelayMs = 60000;
  });
  auto luis = server.Login("LUIS");
  struct Case {
    const char* name;
    std::function<QString()> attempt;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"huge message",
       [&] {
         return ErrorOf([&] {
           Fetch(*luis, "DtsPTemporal", "SELECT 1 FROM GN_EMPRE WHERE '" + QString(2 << 20, 'x') + "' = ''");
         });
       },
       "El mensaje supera el tamaño máximo"},
      {"huge result",
       [&] {
         return ErrorOf([&] {
           Fetch(*luis, "DtsPTemporal",
                 "SELECT A.*, B.*, C.* FROM GN_LGPAV A, GN_LGPAV B, GN_LGPAV C, GN_LGPAV D, GN_LGPAV E, "
                 "GN_LGPAV F, GN_LGPAV G, GN_LGPAV H, GN_LGPAV I");
         });
       },
       "El resultado supera el máximo de 4 MiB"},
      {"failed logins",
       [&] {
         for (int i = 0; i < 2; ++i) ProgramLogin(*server.Connect(), "ANA", "mala", 0);
         QString e;
         ProgramLogin(*server.Connect(), "ANA", "clave-ANA", 0, nullptr, &e);
         return e;
       },
       "Demasiados intentos fallidos de inicio de sesión"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString message = c.attempt();
    EXPECT_FALSE(message.isEmpty());
    EXPECT_TRUE(message.startsWith(QString::fromUtf8(c.message))) << message.toStdString();
  }
  // A huge value is cut at the value limit (SQLite) or refused, never built whole.
  QString huge;
  const QString refused = ErrorOf([&] {
    huge = Fetch(*luis, "DtsPTemporal", "SELECT PRINTF('%.*c', 999000000, 'x') FROM GN_EMPRE")
               .rows.at(0)
               .at(0)
               .toString();
  });
  EXPECT_TRUE(!refused.isEmpty() || huge.size() <= (64 << 20)) << huge.size();
  // The logged-in session is untouched by all of it.
  EXPECT_EQ(Fetch(*luis, "DtsPTemporal", "SELECT COUNT(*) FROM GN_LGPAV").rows[0][0].toInt(), 3);
}

TEST(EngineLimits, AStatementStopsWhenTheClientsDeadlinePasses) {
  GrpcTestServer server([](appserver::ServerSettings& s) { s.engine.statementMs = 120000; });
  wire::GrpcOptions impatient;
  impatient.callTimeoutMs = brivel::testing::BoundMs(1000);
  auto client = wire::ConnectGrpc(server.Address(), QString::fromLatin1(kNetClassId),
                                  QString::fromLatin1(kNetProgId), impatient);
  ASSERT_EQ(ProgramLogin(*client, "LUIS", "clave-LUIS", 0), 0);
  const QString cross = QStringLiteral(
      "SELECT COUNT(*) FROM GN_LGPAV A, GN_LGPAV B, GN_LGPAV C, GN_LGPAV D, GN_LGPAV E, GN_LGPAV F, "
      "GN_LGPAV G, GN_LGPAV H, GN_LGPAV I, GN_LGPAV J, GN_LGPAV K, GN_LGPAV L, GN_LGPAV M, GN_LGPAV N, "
      "GN_LGPAV O, GN_LGPAV P, GN_LGPAV Q, GN_LGPAV R, GN_LGPAV S, GN_LGPAV T, GN_LGPAV U, GN_LGPAV V");
  EXPECT_FALSE(ErrorOf([&] { Fetch(*client, "DtsPTemporal", cross); }).isEmpty());
  // The session's statement was stopped, not left running: the same session answers at once.
  QElapsedTimer next;
  next.start();
  EXPECT_EQ(Fetch(*client, "DtsPTemporal", "SELECT COUNT(*) FROM GN_LGPAV").rows[0][0].toInt(), 3);
  // A statement left running would hold it for 120 s.
  EXPECT_LT(next.elapsed(), brivel::testing::BoundMs(900));
}

TEST(EngineLimits, SessionsNotLoggedInAreClosedWhenIdle) {
  GrpcTestServer server([](appserver::ServerSettings& s) { s.pendingIdleMs = 300; });
  auto idle = server.Connect();
  QThread::msleep(brivel::testing::BoundMs(600));
  auto next = server.Connect();
  EXPECT_TRUE(ErrorOf([&] { ProgramLogin(*idle, "LUIS", "clave-LUIS", 0); }).startsWith("Sesión no válida"));
  EXPECT_EQ(ProgramLogin(*next, "LUIS", "clave-LUIS", 0), 0);
}

// A flood of connections that never log in cannot keep a real login from the same address out.
TEST(EngineLimits, AtTheCapTheOldestIdleSessionNotLoggedInGivesWay) {
  GrpcTestServer server([](appserver::ServerSettings& s) { s.maxPendingPerPeer = 2; });
  std::vector<std::unique_ptr<wire::IAppServer>> flood;
  for (int i = 0; i < 5; ++i) flood.push_back(server.Connect());
  auto real = server.Connect();
  EXPECT_EQ(ProgramLogin(*real, "LUIS", "clave-LUIS", 0), 0);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(
        ErrorOf([&] { ProgramLogin(*flood[i], "LUIS", "clave-LUIS", 0); }).startsWith("Sesión no válida"));
  }
  EXPECT_EQ(ProgramLogin(*flood[4], "LUIS", "clave-LUIS", 0), 0);
}

TEST(EngineSecurity, PostgresSessionsRunUnderARoleThatCannotLeaveItsScope) {
  if (!UsingPostgres()) GTEST_SKIP() << "PostgreSQL only";
  GrpcTestServer server;
  auto ana = server.Login("ANA");
  EXPECT_EQ(Fetch(*ana, "DtsPTemporal", "SELECT CURRENT_USER FROM GN_EMPRE").rows.at(0).at(0).toString(),
            "brivel_sesion");
  const char* const facts[] = {
      "SELECT NOT rolbypassrls AND NOT rolsuper AND NOT rolcanlogin FROM pg_roles WHERE rolname = "
      "'brivel_sesion'",
      // The scope is a row of the owner's, not a setting the session could change.
      "SELECT NOT has_table_privilege('brivel_sesion', 'brivel_ambito', 'SELECT')",
      "SELECT NOT has_column_privilege('brivel_sesion', 'gn_usuar', 'pas_usua', 'SELECT')",
      "SELECT NOT has_column_privilege('brivel_sesion', 'gn_webse', 'bde_pass', 'SELECT')",
      "SELECT NOT has_column_privilege('brivel_sesion', 'gn_webse', 'bde_pass', 'UPDATE')",
      "SELECT NOT has_table_privilege('brivel_sesion', 'gn_migra', 'SELECT')",
      "SELECT NOT has_table_privilege('brivel_sesion', 'gn_uempr', 'UPDATE')",
      "SELECT relrowsecurity FROM pg_class WHERE relname = 'gn_lgpav'",
      "SELECT relrowsecurity FROM pg_class WHERE relname = 'gn_notas'",
  };
  for (const char* fact : facts) {
    SCOPED_TRACE(fact);
    EXPECT_TRUE(server.db.Scalar(QString::fromUtf8(fact)).toBool());
  }
}
