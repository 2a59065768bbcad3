/*
 * Gives a test its own database, SQLite in a temporary folder or a new PostgreSQL one, opens a
 * ServerCore on it and, if asked, fills it with a small fixed set of companies, users and rows.
 * Login works through that core, so it needs the core alive. Exec, Scalar and ServerScalar open a
 * connection of their own for each call, so they still work after a test resets the core to let a
 * server process own the database.
 */
#include "tests/appserver/TestDatabase.h"

#include <gtest/gtest.h>

#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include "appserver/core/Database.h"
#include "rtl/Exceptions.h"
#include "tests/support/PostgresTestDatabase.h"

namespace brivel::appserver::testing {

// Only the exact value "pg" selects PostgreSQL; unset or anything else means SQLite.
bool UsingPostgres() {
  return qgetenv("BRIVEL_TEST_ENGINE") == "pg";
}

namespace {

QString PostgresUrl() {
  if (qEnvironmentVariable("BRIVEL_PG_URL").isEmpty())
    ADD_FAILURE() << "BRIVEL_PG_URL no está definido: la prueba pg necesita el clúster de make test";
  return brivel::testing::NewPostgresTestDatabase();
}

QVariant ScalarAt(const QString& url, const QString& sql) {
  QSqlDatabase db = OpenConnection(DatabaseUrl::Parse(url), 5000);
  QVariant result;
  {
    // The query lives in an inner block because Qt wants no query left on a connection when it is
    // removed. Failed SQL and an empty result both give an invalid QVariant, which toInt() turns
    // into 0.
    QSqlQuery q(db);
    if (q.exec(sql) && q.next()) result = q.value(0);
  }
  CloseConnection(db);
  return result;
}

}  // namespace

TestDatabase::TestDatabase(bool seed, const std::function<void(ServerSettings&)>& adjust) {
  url =
      UsingPostgres() ? PostgresUrl() : QStringLiteral("sqlite:") + dir.filePath(QStringLiteral("brivel.db"));
  ServerSettings settings;
  settings.databaseUrl = url;
  settings.keyFile = dir.filePath(QStringLiteral("server.key"));
  settings.log = [](const QString&) {};
  settings.createDatabase = true;  // a new database in the test's folder
  // Runs after the defaults, so a test can override each of them, but before the core reads them.
  // Changing databaseUrl here does not change url, which the SQL helpers use.
  if (adjust) adjust(settings);
  core = std::make_unique<ServerCore>(settings);
  if (!seed) return;
  core->AddCompany(1, QStringLiteral("Miravel Andina"), QStringLiteral("MAN"), 900123456, QByteArray("PNG1"),
                   true);
  core->AddCompany(2, QStringLiteral("Miravel Caribe"), QStringLiteral("MCA"), 900654321, QByteArray(),
                   false);
  // Each password is "clave-" plus the user name; Login builds it by that rule, so a new user must
  // follow it.
  core->AddUser(QStringLiteral("ANA"), QStringLiteral("Ana Pérez"), QStringLiteral("clave-ANA"),
                QStringLiteral("C"), QStringLiteral("ana@example.com"), QStringLiteral("buzon-ana"));
  core->AddUser(QStringLiteral("LUIS"), QStringLiteral("Luis Gómez"), QStringLiteral("clave-LUIS"),
                QStringLiteral("D"), QStringLiteral("luis@example.com"), QStringLiteral("buzon-luis"));
  core->AddUser(QStringLiteral("AUDI"), QStringLiteral("Auditor"), QStringLiteral("clave-AUDI"),
                QStringLiteral("A"));
  core->GrantCompany(QStringLiteral("ANA"), 1, QStringLiteral("C"), QStringLiteral("SSNSSNNNN"));
  core->GrantCompany(QStringLiteral("LUIS"), 1, QStringLiteral("D"), QStringLiteral("SSSSSSSSS"));
  core->GrantCompany(QStringLiteral("LUIS"), 2, QStringLiteral("D"), QStringLiteral("SSSSSSSSS"));
  core->GrantCompany(QStringLiteral("AUDI"), 2, QStringLiteral("A"), QStringLiteral("NNNSSNNNN"));
  // Two rows belong to company 1 and one to company 2, so by the grants above ANA counts 2 and
  // LUIS 3. Tests rely on these counts.
  Exec(
      QStringLiteral("INSERT INTO GN_LGPAV (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, CAS_CONT, ADJ_GUID, "
                     "RMT_LOGE, COD_RETO, MEN_RETO, "
                     "RAD_DOCU, EXP_DOCU, IDE_DOCU, COD_USUA, NOM_FILE, FEC_TRAN) VALUES "
                     "('INTERFAZ', '2026-03-01 10:00:00', 'A', 1, 10, 'a1', 1, 0, 'Transferencia exitosa', "
                     "20260001, 'EXP-1', "
                     "123456789012, 'INTERFAZ', 'contrato.pdf', '2026-03-01 10:00:00'),"
                     "('INTERFAZ', '2026-03-02 11:30:00', 'A', 1, 11, 'a2', 2, 500, 'Error de red', NULL, "
                     "NULL, NULL, 'INTERFAZ', "
                     "'acta.pdf', '2026-03-02 11:30:00'),"
                     "('INTERFAZ', '2026-04-05 09:15:00', 'A', 2, 12, 'a3', 3, 0, 'Transferencia exitosa', "
                     "20260003, 'EXP-3', 42, "
                     "'INTERFAZ', 'factura.pdf', '2026-04-05 09:15:00')"));
  Exec(
      QStringLiteral("INSERT INTO GN_WEBSE (ACT_USUA, COD_EMPR, TIP_SERV, WES_URLU, BDE_PASS) VALUES "
                     "('BRIVEL', 1, 'G', 'http://127.0.0.1:1/uno', 'secreta1'), "
                     "('BRIVEL', 2, 'G', 'http://127.0.0.1:1/dos', 'secreta2')"));
}

TestDatabase::~TestDatabase() = default;

// The SQL helpers that prepare or inspect data connect as the owner on PostgreSQL; SQLite has one
// URL for both.
QString TestDatabase::OwnerUrl() const {
  return UsingPostgres() ? brivel::testing::PostgresOwnerUrl(url) : url;
}

std::unique_ptr<LocalAppServer> TestDatabase::Login(const QString& user) const {
  auto server = std::make_unique<LocalAppServer>(*core);
  server->Login(user, QStringLiteral("clave-") + user);
  return server;
}

void TestDatabase::Exec(const QString& sql) const {
  QSqlDatabase db = OpenConnection(DatabaseUrl::Parse(OwnerUrl()), 5000);
  QSqlQuery q(db);
  const bool ok = q.exec(sql);
  const QString reason = q.lastError().text();
  // The result and error text are saved first, since this drops the query to free the connection
  // for closing. Throwing comes last so that a failure also closes it.
  q = QSqlQuery();
  CloseConnection(db);
  if (!ok) throw rtl::EDatabaseError(reason);
}

QVariant TestDatabase::Scalar(const QString& sql) const {
  return ScalarAt(OwnerUrl(), sql);
}

// Unlike Scalar, this reads through the URL given to the server, so it sees what the server's own
// connection may see.
QVariant TestDatabase::ServerScalar(const QString& sql) const {
  return ScalarAt(url, sql);
}

}  // namespace brivel::appserver::testing
