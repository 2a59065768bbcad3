// admin backup, restore and status on a SQLite database that a server is using: a copy taken
// while twenty clients (bin/brivel-load) write holds every write acknowledged before it began and
// passes integrity_check; a restore is refused while the server holds the file and works once
// it stopped; status shows the running server's sessions and the last copy.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <functional>

#include "tests/appserver/ServerProcess.h"
#include "tests/support/TimeBounds.h"

using namespace brivel::appserver::testing;

namespace {

constexpr int kClients = 20;

QString Program(const char* name) {
  return qEnvironmentVariable("BRIVEL_BIN_DIR") + u'/' + QLatin1String(name);
}

// Accepted applies acknowledged so far (whole lines only).
int Acknowledged(const QString& acks) {
  QFile file(acks);
  if (!file.open(QIODevice::ReadOnly)) return 0;
  return static_cast<int>(file.readAll().count('\n'));
}

// The answer of `sql` on the SQLite file `path`, on a connection of the test's own.
QString Ask(const QString& path, const QString& sql) {
  QString answer;
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("prueba"));
    db.setDatabaseName(path);
    if (db.open()) {
      QSqlQuery q(sql, db);
      if (q.next()) answer = q.value(0).toString();
    }
  }
  QSqlDatabase::removeDatabase(QStringLiteral("prueba"));
  return answer;
}

// Polls `done` every 100 ms up to `boundMs` (a hang bound); returns its last answer.
bool WaitFor(const std::function<bool()>& done, int boundMs) {
  QElapsedTimer waited;
  waited.start();
  while (!done()) {
    if (waited.elapsed() > brivel::testing::BoundMs(boundMs)) return false;
    QThread::msleep(100);
  }
  return true;
}

}  // namespace

TEST(SqliteBackup, ACopyTakenWhileClientsWriteHoldsEveryAcknowledgedWrite) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString file = dir.filePath(QStringLiteral("carga.db"));
  const QString url = QStringLiteral("sqlite:") + file;
  const QString key = dir.filePath(QStringLiteral("carga.key"));
  const QString copy = dir.filePath(QStringLiteral("copias/carga-copia.db"));
  const QString acks = dir.filePath(QStringLiteral("acks.txt"));
  ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("copias"))));
  QProcess seed;
  seed.start(Program("brivel-load"), {"--seed", url, key});
  ASSERT_TRUE(seed.waitForFinished(brivel::testing::BoundMs(60000)));
  ASSERT_EQ(seed.exitCode(), 0) << seed.readAllStandardError().toStdString();

  int before = 0;
  {
    ServerProcess server(url, key);
    QProcess load;
    load.setProcessChannelMode(QProcess::MergedChannels);
    load.start(Program("brivel-load"), {"--attach", server.Address(), "--clients", QString::number(kClients),
                                        "--seconds", "20", "--acks", acks});
    ASSERT_TRUE(WaitFor([&] { return Acknowledged(acks) >= 30; }, 60000)) << "no llegaron escrituras";

    // The running server's sessions, as its status file tells them.
    const auto status = [&] { return RunAppServer({"admin", "--db", url, "status"}).out; };
    EXPECT_TRUE(WaitFor([&] { return !status().contains(QStringLiteral("sesiones: 0")); }, 30000))
        << status().toStdString();

    before = Acknowledged(acks);
    const ProgramExit backup = RunAppServer({"admin", "--db", url, "backup", copy});
    ASSERT_EQ(backup.code, 0) << backup.err.toStdString();
    EXPECT_TRUE(backup.out.contains(QStringLiteral("integrity_check ok"))) << backup.out.toStdString();
    EXPECT_FALSE(QFile::exists(copy + QStringLiteral(".parcial")));
    EXPECT_EQ(QFile::permissions(copy) & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
    EXPECT_TRUE(status().contains(QStringLiteral("última copia: ")) && status().contains(copy))
        << status().toStdString();

    // Never under a running server.
    const ProgramExit refused = RunAppServer({"admin", "--db", url, "restore", copy});
    EXPECT_EQ(refused.code, 1);
    EXPECT_TRUE(refused.err.contains(QStringLiteral("hay un servidor en marcha")))
        << refused.err.toStdString();

    ASSERT_TRUE(load.waitForFinished(brivel::testing::BoundMs(120000)));
    const QString loadOutput = QString::fromUtf8(load.readAll());
    EXPECT_EQ(load.exitCode(), 0) << loadOutput.toStdString();
    EXPECT_TRUE(loadOutput.contains(QStringLiteral("errores=0"))) << loadOutput.toStdString();
  }
  const int after = Acknowledged(acks);

  // Restored to a database of its own: whole, with every write acknowledged before the copy began.
  const QString restored = dir.filePath(QStringLiteral("restaurada.db"));
  const ProgramExit restore = RunAppServer({"admin", "--db", "sqlite:" + restored, "restore", copy});
  ASSERT_EQ(restore.code, 0) << restore.err.toStdString();
  EXPECT_EQ(Ask(restored, QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
  const int counted = Ask(restored, QStringLiteral("SELECT SUM(CAN_NIVE) FROM GN_ARBOL")).toInt();
  EXPECT_GE(counted, before);
  EXPECT_LE(counted, after);

  // With the server stopped the copy goes back in place, and a server starts on it.
  const ProgramExit inPlace = RunAppServer({"admin", "--db", url, "restore", copy});
  ASSERT_EQ(inPlace.code, 0) << inPlace.err.toStdString();
  EXPECT_EQ(Ask(file, QStringLiteral("SELECT SUM(CAN_NIVE) FROM GN_ARBOL")).toInt(), counted);
  ServerProcess again(url, key);
  EXPECT_FALSE(again.Address().isEmpty());
}

TEST(SqliteBackup, RefusesWhatItCannotCopyOrRestoreAndLeavesTheDestination) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString url = "sqlite:" + dir.filePath("brivel.db");
  ASSERT_EQ(RunAppServer({"admin", "--db", url, "init"}).code, 0);
  QFile damaged(dir.filePath("danada.db"));
  ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
  damaged.write(QByteArray("SQLite format 3") + QByteArray(1, '\0') + QByteArray(8192, 'x'));
  damaged.close();
  struct Case {
    QStringList args;
    const char* reason;
  };
  const Case cases[] = {
      {{"--db", "sqlite:" + dir.filePath("no-hay.db"), "backup", dir.filePath("c.db")}, "no existe"},
      {{"--db", url, "backup", dir.filePath("no-hay/c.db")}, "No se pudo crear"},
      {{"--db", url, "backup", dir.filePath("brivel.db")}, "no puede ir sobre la base de datos"},
      {{"--db", url, "restore", dir.filePath("no-hay.db")}, "No se encontró la copia"},
      {{"--db", url, "restore", damaged.fileName()}, "La copia"},
      {{"--db", "postgresql://brivel_servidor@127.0.0.1:1/brivel", "backup", dir.filePath("c.db")},
       "pg_dump"},
  };
  const QString original = Ask(dir.filePath("brivel.db"), "SELECT COUNT(*) FROM GN_MIGRA");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    const ProgramExit run = RunAppServer(QStringList{"admin"} + c.args);
    EXPECT_EQ(run.code, 1);
    EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.reason))) << run.err.toStdString();
  }
  EXPECT_EQ(Ask(dir.filePath("brivel.db"), "SELECT COUNT(*) FROM GN_MIGRA"), original);
  EXPECT_FALSE(QFile::exists(dir.filePath("c.db")));
}
