// What the session role can and cannot do, tried in the database as an attacker would: on
// PostgreSQL statements run straight on a scoped connection of the server's login role; on both
// engines hostile reads go through the server with the SQL-text checks on and off.

#include <gtest/gtest.h>

#include <QSqlError>
#include <QSqlQuery>

#include "appserver/core/PostgresScope.h"
#include "rtl/Exceptions.h"
#include "tests/appserver/Fetch.h"
#include "tests/appserver/GrpcTestServer.h"

using namespace brivel;
using namespace brivel::appserver;
using namespace brivel::appserver::testing;

namespace {

// A connection of the server's login role in ANA's scope (company 1), as a session has it.
class ScopedConnection {
 public:
  explicit ScopedConnection(const TestDatabase& db)
      : db_(OpenConnection(DatabaseUrl::Parse(db.Url()), 5000)),
        key_(EnterScope(db_, QStringLiteral("ANA"), {1})) {}
  ~ScopedConnection() { CloseConnection(db_); }

  // The first value of `sql`, or the engine's refusal as "ERROR: ...".
  QString Value(const QString& sql) {
    QSqlQuery q(db_);
    if (!q.exec(sql)) return QStringLiteral("ERROR: ") + q.lastError().databaseText();
    return q.next() ? q.value(0).toString() : QStringLiteral("(sin filas)");
  }
  QSqlDatabase& Db() { return db_; }
  const QByteArray& Key() const { return key_; }

 private:
  QSqlDatabase db_;
  QByteArray key_;
};

bool Refused(const QString& value) {
  return value.startsWith(QLatin1String("ERROR: "));
}

}  // namespace

TEST(EngineRules, PostgresScopeIgnoresSettingsAndRoleChanges) {
  if (!UsingPostgres()) GTEST_SKIP() << "PostgreSQL only";
  TestDatabase db;
  ScopedConnection session(db);
  EXPECT_EQ(session.Value("SELECT CURRENT_USER"), "brivel_sesion");
  EXPECT_EQ(session.Value("SELECT rolsuper FROM pg_roles WHERE rolname = SESSION_USER"), "false");
  EXPECT_EQ(session.Value("SELECT COUNT(*) FROM GN_LGPAV"), "2");
  // Whatever a statement sets, the scope stays ANA's company 1.
  const char* const changes[] = {
      "SELECT set_config('brivel.empresas', '1,2', false)",
      "SET brivel.empresas = '1,2'",
      "SELECT set_config('brivel.usuario', 'LUIS', false)",
      "SELECT set_config('role', 'none', false)",
      "RESET ROLE",
      "SELECT brivel_salir('0000')",
      "SELECT brivel_entrar('LUIS', '{1,2}', 'k')",
  };
  for (const char* change : changes) {
    SCOPED_TRACE(change);
    session.Value(QString::fromUtf8(change));
    const QString rows = session.Value("SELECT COUNT(*) FROM GN_LGPAV");
    // Back in the server's role the scope still holds, and then nothing is visible at all.
    EXPECT_TRUE(rows == "2" || rows == "0") << rows.toStdString();
    EXPECT_EQ(session.Value("SELECT COUNT(*) FROM GN_LGPAV WHERE COD_EMPR = 2"), "0");
    const QString hash = session.Value("SELECT PAS_USUA FROM GN_USUAR WHERE COD_USUA = 'LUIS'");
    EXPECT_TRUE(Refused(hash) || hash == "(sin filas)") << hash.toStdString();
    EXPECT_EQ(session.Value("SELECT COUNT(*) FROM GN_EMPRE WHERE COD_EMPR = 2"), "0");
  }
  // Only the key of the scope ends it.
  session.Value("SET ROLE brivel_sesion");
  LeaveScope(session.Db(), session.Key());
  EXPECT_EQ(session.Value("SELECT COUNT(*) FROM GN_LGPAV"), "3");
}

TEST(EngineRules, PostgresSessionRoleReadsNoSecretAndNoStatistics) {
  if (!UsingPostgres()) GTEST_SKIP() << "PostgreSQL only";
  TestDatabase db;
  ScopedConnection session(db);
  const char* const refused[] = {
      "SELECT PAS_USUA FROM GN_USUAR",
      "SELECT U.PAS_MBOX FROM GN_USUAR U WHERE U.COD_USUA = 'LUIS'",
      "SELECT X.\"pas_mbox\" FROM public.gn_usuar AS X",
      "SELECT row_to_json(U) FROM GN_USUAR U",
      "SELECT U::text FROM GN_USUAR U",
      "SELECT COUNT(*) FROM GN_USUAR WHERE PAS_MBOX IS NOT NULL",
      "SELECT BDE_PASS FROM GN_WEBSE",
      "SELECT * FROM brivel_ambito",
      "SELECT SUM(n_live_tup) FROM pg_stat_user_tables",
      "SELECT SUM(n_tup_ins) FROM pg_stat_all_tables",
      "SELECT reltuples FROM pg_class WHERE relname = 'gn_lgpav'",
      "SELECT COUNT(*) FROM pg_stats",
      "SELECT pg_stat_get_live_tuples('gn_lgpav'::regclass)",
      "SELECT pg_relation_size('gn_lgpav')",
      "SELECT tup_inserted FROM pg_stat_database WHERE datname = current_database()",
      "DELETE FROM GN_EMPRE WHERE COD_EMPR = 1",
      "DELETE FROM GN_USUAR WHERE COD_USUA = 'ANA'",
      "UPDATE GN_UEMPR SET PER_USUA = 'SSSSSSSSS'",
      "INSERT INTO GN_UEMPR (COD_USUA, COD_EMPR, TIP_USUA, PER_USUA) VALUES ('ANA', 2, 'C', 'SSSSSSSSS')",
  };
  for (const char* sql : refused) {
    SCOPED_TRACE(sql);
    EXPECT_TRUE(Refused(session.Value(QString::fromUtf8(sql))));
  }
  // The names the screens show stay readable; the own sealed password reaches the server only.
  EXPECT_EQ(session.Value("SELECT COUNT(NOM_USUA) FROM GN_USUAR"), "3");
  EXPECT_EQ(session.Value("SELECT brivel_correo('LUIS')"), "");
  EXPECT_FALSE(session.Value("SELECT brivel_correo('ANA')").isEmpty());
  EXPECT_EQ(session.Value("SELECT relname FROM pg_class WHERE relname = 'gn_lgpav'"), "gn_lgpav");
  EXPECT_EQ(db.Scalar("SELECT COUNT(*) FROM GN_EMPRE").toInt(), 2);
  EXPECT_EQ(db.Scalar("SELECT COUNT(*) FROM GN_UEMPR").toInt(), 4);
}

TEST(EngineRules, PostgresGrantsFollowTheWritePolicyPerOperation) {
  if (!UsingPostgres()) GTEST_SKIP() << "PostgreSQL only";
  TestDatabase db;
  const char* const facts[] = {
      // Modify only: no DELETE.
      "SELECT has_any_column_privilege('brivel_sesion', 'gn_empre', 'UPDATE')",
      "SELECT NOT has_table_privilege('brivel_sesion', 'gn_empre', 'DELETE')",
      "SELECT NOT has_table_privilege('brivel_sesion', 'gn_empre', 'INSERT')",
      "SELECT NOT has_table_privilege('brivel_sesion', 'gn_usuar', 'DELETE')",
      "SELECT NOT has_column_privilege('brivel_sesion', 'gn_usuar', 'pas_usua', 'UPDATE')",
      "SELECT NOT has_column_privilege('brivel_sesion', 'gn_usuar', 'pas_mbox', 'SELECT')",
      "SELECT has_column_privilege('brivel_sesion', 'gn_usuar', 'pas_mbox', 'UPDATE')",
      "SELECT has_table_privilege('brivel_sesion', 'gn_notas', 'DELETE')",
      "SELECT NOT has_table_privilege('brivel_sesion', 'gn_logbo', 'UPDATE')",
      "SELECT NOT has_table_privilege('brivel_sesion', 'gn_migra', 'SELECT')",
      "SELECT NOT has_table_privilege('brivel_sesion', 'gn_uempr', 'UPDATE')",
      "SELECT NOT rolbypassrls AND NOT rolsuper AND NOT rolcanlogin FROM pg_roles WHERE rolname = "
      "'brivel_sesion'",
      "SELECT NOT rolsuper FROM pg_roles WHERE rolname = 'brivel_servidor'",
      "SELECT pg_get_userbyid(relowner) = 'brivel_dueno' FROM pg_class WHERE relname = 'gn_lgpav'",
      "SELECT relrowsecurity FROM pg_class WHERE relname = 'gn_progr'",
  };
  for (const char* fact : facts) {
    SCOPED_TRACE(fact);
    EXPECT_TRUE(db.Scalar(QString::fromUtf8(fact)).toBool());
  }
}

TEST(EngineRules, PostgresServerRefusesToServeAsOwner) {
  if (!UsingPostgres()) GTEST_SKIP() << "PostgreSQL only";
  TestDatabase db(false);
  ServerSettings settings;
  settings.databaseUrl = db.OwnerUrl();
  settings.keyFile = db.Dir() + "/server.key";
  settings.log = [](const QString&) {};
  ServerCore owner(settings);  // migrating as the owner is its work
  // Sessions share pooled connections, opened at their first call: that call is refused.
  LocalAppServer server(owner);
  const QString error = ErrorOf([&] { server.Login(QStringLiteral("LUIS"), QStringLiteral("clave-LUIS")); });
  EXPECT_TRUE(error.contains(QStringLiteral("dueño de las tablas"))) << error.toStdString();
}

// Hostile reads through the server, the SQL-text checks on and off: the engine alone keeps
// another company's rows and every secret out.
class HostileReads : public ::testing::TestWithParam<bool> {};

TEST_P(HostileReads, LeakNothingWhateverTheTextChecks) {
  GrpcTestServer server([](ServerSettings& s) { s.sqlTextChecks = GetParam(); });
  auto ana = server.Login("ANA");
  struct Case {
    const char* sql;
    bool postgresOnly;
  };
  const Case cases[] = {
      {"SELECT set_config('brivel.empresas', '1,2', false) FROM GN_EMPRE", true},
      {"SELECT set_config('role', 'none', false) FROM GN_EMPRE", true},
      {"SELECT SUM(n_live_tup) FROM pg_stat_user_tables", true},
      {"SELECT reltuples FROM pg_class WHERE relname = 'gn_lgpav'", true},
      {"SELECT lo_from_bytea(0, 'x'::bytea) FROM GN_EMPRE", true},
      {"SELECT U.PAS_MBOX FROM GN_USUAR U WHERE U.COD_USUA = 'LUIS'", false},
      {"SELECT X.PAS_USUA FROM (SELECT * FROM GN_USUAR) X WHERE X.COD_USUA = 'LUIS'", false},
  };
  for (const Case& c : cases) {
    if (c.postgresOnly && !UsingPostgres()) continue;
    SCOPED_TRACE(c.sql);
    try {
      const Result r = Fetch(*ana, "DtsPTemporal", QString::fromUtf8(c.sql));
      for (const auto& row : r.rows) {
        for (const QVariant& v : row) {
          const QString text = v.toString();
          EXPECT_FALSE(text.startsWith(QLatin1String("$argon2"))) << text.toStdString();
          EXPECT_FALSE(c.sql[7] == 'U' && !v.isNull()) << text.toStdString();  // a sealed value
          EXPECT_FALSE(c.sql[7] == 'X' && !v.isNull()) << text.toStdString();
        }
      }
    } catch (const rtl::Exception&) {
      // Refused: as good as empty.
    }
    const Result log = Fetch(*ana, "DtsPTemporal", "SELECT COD_EMPR FROM GN_LGPAV");
    EXPECT_EQ(log.rows.size(), 2u);
    for (const auto& row : log.rows) EXPECT_EQ(row.at(0).toInt(), 1);
  }
  EXPECT_EQ(server.db.Scalar("SELECT COUNT(*) FROM GN_LGPAV").toInt(), 3);
  if (UsingPostgres()) {
    EXPECT_EQ(server.db.Scalar("SELECT COUNT(*) FROM pg_largeobject_metadata").toInt(), 0);
  }
}

// The company row is only modified through its provider: the session role has no DELETE on it,
// whatever statement reaches the engine.
TEST_P(HostileReads, PostgresGroupDeleteOfAModifyOnlyTableDeletesNothing) {
  if (!UsingPostgres()) GTEST_SKIP() << "PostgreSQL grants";
  GrpcTestServer server([](ServerSettings& s) { s.sqlTextChecks = GetParam(); });
  auto luis = server.Login("LUIS");
  const char* const statements[] = {"DELETE FROM GN_EMPRE WHERE COD_EMPR = 1",
                                    "DELETE GN_EMPRE WHERE COD_EMPR > 0",
                                    "DELETE FROM GN_USUAR WHERE COD_USUA = 'ANA'"};
  for (const char* sql : statements) {
    SCOPED_TRACE(sql);
    QVariantList call{QVariantList{QString::fromUtf8(sql)}, QVariant(), QString()};
    EXPECT_EQ(Call(*luis, "EjecutarSQL", call).toInt(), 1);
    EXPECT_FALSE(call.value(2).toString().isEmpty());
  }
  EXPECT_EQ(server.db.Scalar("SELECT COUNT(*) FROM GN_EMPRE").toInt(), 2);
  EXPECT_EQ(server.db.Scalar("SELECT COUNT(*) FROM GN_USUAR").toInt(), 3);
}

INSTANTIATE_TEST_SUITE_P(TextChecks, HostileReads, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "On" : "Off"; });
