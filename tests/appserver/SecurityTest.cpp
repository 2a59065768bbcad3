// Hostile client SQL: every refusal reaches the client as a clear Spanish message and changes
// nothing; protected values never leave the server, not even through a write.
#include <gtest/gtest.h>

#include "rtl/Exceptions.h"
#include "tests/appserver/Fetch.h"
#include "tests/appserver/GrpcTestServer.h"

using namespace brivel;
using namespace brivel::appserver::testing;

namespace {

struct Hostile {
  const char* sql;
  const char* message;  // start of the refusal
};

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
    {"DROP TABLE GN_LGPAV", "Sentencia no permitida: DROP"},
    {"UPDATE GN_LGPAV SET COD_RETO = 1; DELETE FROM GN_LGPAV", "Solo se permite una sentencia por solicitud"},
    {"UPDATE GN_USUAR SET PAS_USUA = 'x'", "La tabla GN_USUAR no se puede modificar"},
    {"UPDATE GN_UEMPR SET PER_USUA = 'SSSSSSSSS'", "La tabla GN_UEMPR no se puede modificar"},
    {"INSERT INTO GN_UEMPR (COD_USUA, COD_EMPR) VALUES ('ANA', 2)", "Sentencia no permitida: INSERT"},
    {"UPDATE GN_LGPAV SET COD_EMPR = 2", "La columna COD_EMPR no se puede modificar"},
    {"UPDATE GN_WEBSE SET BDE_PASS = 'x'", "La columna BDE_PASS no se puede modificar"},
    {"DELETE FROM GN_MIGRA", "Tabla no permitida: GN_MIGRA"},
    {"DELETE\nGN_LOGBO WHERE LOG_TIPO = 'D'", "La tabla GN_LOGBO no se puede modificar"},
    {"DELETE FROM sqlite_master", "Tabla no permitida: sqlite_master"},
    {"UPDATE GN_LGPAV SET COD_RETO = 1 RETURNING *", "Sentencia no permitida: RETURNING"},
    {"UPDATE GN_LGPAV SET COD_RETO = (SELECT COUNT(*) FROM pg_user)", "Tabla no permitida: pg_user"},
};

}  // namespace

TEST(Security, ReadingProvidersRefuseEveryHostileStatement) {
  GrpcTestServer server;
  auto client = server.Login("LUIS");
  for (const Hostile& h : kReading) {
    SCOPED_TRACE(h.sql);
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
    QVariantList args{QVariantList{QString::fromUtf8(h.sql)}, QVariant(), QString()};
    EXPECT_EQ(Call(*client, "EjecutarSQL", args).toInt(), 1);
    EXPECT_TRUE(args.value(2).toString().startsWith(QString::fromUtf8(h.message)))
        << args.value(2).toString().toStdString();
  }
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

  QVariantList copy{
      QVariantList{"UPDATE GN_LGPAV SET EXP_DOCU = (SELECT PAS_USUA FROM GN_USUAR WHERE COD_USUA = 'ANA')"},
      QVariant(), QString()};
  ASSERT_EQ(Call(*client, "EjecutarSQL", copy).toInt(), 0) << copy.value(2).toString().toStdString();
  EXPECT_EQ(server.db.Scalar("SELECT COUNT(*) FROM GN_LGPAV WHERE EXP_DOCU IS NOT NULL").toInt(), 0);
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
  auto luis = server.Login("LUIS");
  EXPECT_TRUE(Fetch(*luis, "DtsPTemporal", "SELECT PAS_MBOX FROM GN_USUAR WHERE COD_USUA = 'ANA'")
                  .rows[0][0]
                  .isNull());

  const QString grants = QStringLiteral("SELECT * FROM GN_UEMPR WHERE COD_USUA = 'ANA'");
  const Result g = Fetch(*ana, "DtsPGnUempr", grants);
  EXPECT_THROW(
      ana->ApplyUpdates(MakeApply(g, "DtsPGnUempr", grants, {Modify(g, 0, {{"PER_USUA", "SSSSSSSSS"}})})),
      rtl::EDatabaseError);
}

TEST(Security, AuditLogTakesOnlyNewRowsOfTheSessionUser) {
  GrpcTestServer server;
  auto ana = server.Login("ANA");
  const QString sql = QStringLiteral("SELECT * FROM GN_LOGBO WHERE 1 = 0");
  const Result empty = Fetch(*ana, "DtsPTemporal", sql);
  const QDateTime when(QDate(2026, 2, 1), QTime(9, 0));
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
  reply = ana->ApplyUpdates(MakeApply(logged, "DtsPTemporal", all,
                                      {Modify(logged, 0, {{"LOG_REGI", "otro"}}, 1), Delete(logged, 0, 2)}));
  EXPECT_EQ(reply.error_count(), 2);
  EXPECT_EQ(server.db.Scalar("SELECT LOG_REGI FROM GN_LOGBO").toString(), "borrado");
}
