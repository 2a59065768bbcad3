// The PostgreSQL backup of the README on the test cluster: pg_dump of a database in use, restored
// with pg_restore into a new database of the same owner; the server serves the restored database
// and a user logs in to it.
#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUuid>
#include <algorithm>

#include "tests/appserver/ServerProcess.h"
#include "tests/appserver/TestDatabase.h"
#include "tests/support/PostgresTestDatabase.h"
#include "tests/support/TimeBounds.h"

using namespace brivel::appserver::testing;

namespace {

// The newest PostgreSQL's programs, as the test script finds them.
QString PostgresProgram(const char* name) {
  QStringList versions =
      QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  std::sort(versions.begin(), versions.end(),
            [](const QString& a, const QString& b) { return a.toInt() < b.toInt(); });
  return versions.isEmpty()
             ? QString()
             : QStringLiteral("/usr/lib/postgresql/%1/bin/%2").arg(versions.last(), QLatin1String(name));
}

ProgramExit RunPostgres(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  if (!p.waitForFinished(brivel::testing::BoundMs(120000))) p.kill();  // a hang bound
  return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
          QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

// `url` with another database name.
QString OnDatabase(const QString& url, const QString& database) {
  return url.left(url.lastIndexOf(u'/') + 1) + database;
}

}  // namespace

TEST(PostgresBackup, ADumpRestoredIntoANewDatabaseIsServedAndLoggedInto) {
  if (!UsingPostgres()) GTEST_SKIP() << "solo con PostgreSQL (etiqueta pg)";
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString url = brivel::testing::NewPostgresTestDatabase();
  const QString owner = brivel::testing::PostgresOwnerUrl(url);
  const QString key = dir.filePath(QStringLiteral("brivel.key"));
  const QStringList admin{"admin", "--db", owner, "--key-file", key};
  ASSERT_EQ(RunAppServer(admin + QStringList{"company", "add", "1", "Empresa Uno"}).code, 0);
  ASSERT_EQ(RunAppServer(admin + QStringList{"user", "add", "OPER", "Operador", "--type", "D"}).code, 0);
  ASSERT_EQ(
      RunAppServer(admin + QStringList{"user", "passwd", "OPER", "--password-stdin"}, "clave-operador-1\n")
          .code,
      0);
  ASSERT_EQ(RunAppServer(admin + QStringList{"grant", "OPER", "1", "--letters", "DSSSSSSSSS"}).code, 0);

  // The README's commands, as the cluster's administrator (the owner may not read the catalog
  // the dump needs): dump, a new database for the owner, restore into it (owners as dumped).
  const QString superuser = qEnvironmentVariable("BRIVEL_PG_ADMIN_URL");
  const QString database = url.mid(url.lastIndexOf(u'/') + 1);
  const QString dump = dir.filePath(QStringLiteral("brivel.dump"));
  const ProgramExit dumped = RunPostgres(
      PostgresProgram("pg_dump"), {"--format=custom", "--file", dump, OnDatabase(superuser, database)});
  ASSERT_EQ(dumped.code, 0) << dumped.err.toStdString();
  const QString restoredName = QStringLiteral("r_") + QUuid::createUuid().toString(QUuid::Id128).left(16);
  const ProgramExit created = RunPostgres(
      PostgresProgram("psql"), {"-X", "-v", "ON_ERROR_STOP=1", superuser, "-c",
                                QStringLiteral("CREATE DATABASE %1 OWNER brivel_dueno").arg(restoredName)});
  ASSERT_EQ(created.code, 0) << created.err.toStdString();
  const ProgramExit restored =
      RunPostgres(PostgresProgram("pg_restore"),
                  {"--exit-on-error", "--dbname", OnDatabase(superuser, restoredName), dump});
  ASSERT_EQ(restored.code, 0) << restored.err.toStdString();

  ServerProcess server(OnDatabase(url, restoredName), key);
  QString out, err;
  ASSERT_EQ(
      RunClient({"--server", server.Address(), "--user", "OPER", "--password", "clave-operador-1", "login"},
                &out, &err),
      0)
      << err.toStdString() << server.Log().toStdString();
  EXPECT_TRUE(out.contains(QStringLiteral("empresas\t1\n"))) << out.toStdString();

  // Its status, read as the owner: the schema restored whole; backups are PostgreSQL's own.
  const ProgramExit status = RunAppServer({"admin", "--db", OnDatabase(owner, restoredName), "status"});
  ASSERT_EQ(status.code, 0) << status.err.toStdString();
  EXPECT_TRUE(
      status.out.contains(QRegularExpression(QStringLiteral("esquema: (\\d+) \\(este servidor: \\1\\)"))))
      << status.out.toStdString();
  EXPECT_TRUE(status.out.contains(QStringLiteral("última copia: no se registra en PostgreSQL")))
      << status.out.toStdString();
}
