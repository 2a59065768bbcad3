// A session lives as long as its client and its rights, against bin/brivel-appserver run as a
// process (SQLite, or PostgreSQL under the pg label): clients killed in the middle of a call
// leave nothing behind once the quiet time has passed, one user at the session cap does not
// stop another's login, the administrator's changes reach an open session at its next call, and
// a stopped server is reported in time with its own words.
#include <gtest/gtest.h>
#include <signal.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <memory>
#include <vector>

#include "tests/appserver/Fetch.h"
#include "tests/appserver/GrpcTestServer.h"
#include "tests/appserver/ServerProcess.h"
#include "tests/appserver/TestDatabase.h"
#include "tests/support/TimeBounds.h"
#include "wire/GrpcAppServer.h"

using namespace brivel;
using namespace brivel::appserver;
using namespace brivel::appserver::testing;

namespace {

// About 135 MiB of rows (3^12 of them): far more than the server's packets in flight, the
// transport's windows and a stalled client's buffers hold together, so a stalled read keeps its
// connection however fast the server reads.
const char* const kLargeRead =
    "SELECT A.*, B.*, C.* FROM GN_LGPAV A, GN_LGPAV B, GN_LGPAV C, GN_LGPAV D, GN_LGPAV E, GN_LGPAV F, "
    "GN_LGPAV G, GN_LGPAV H, GN_LGPAV I, GN_LGPAV J, GN_LGPAV K, GN_LGPAV L";

QString Bin(const char* name) {
  return qEnvironmentVariable("BRIVEL_BIN_DIR") + '/' + QLatin1String(name);
}

// What the server process holds: threads, resident memory and database backends.
struct Holdings {
  int threads = 0;
  long residentKiB = 0;
  int backends = 0;
};

Holdings Measure(qint64 pid, const TestDatabase& db) {
  Holdings h;
  h.threads = static_cast<int>(
      QDir(QStringLiteral("/proc/%1/task").arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
  QFile status(QStringLiteral("/proc/%1/status").arg(pid));
  if (status.open(QIODevice::ReadOnly)) {
    for (const QByteArray& line : status.readAll().split('\n'))
      if (line.startsWith("VmRSS:")) h.residentKiB = line.mid(6).trimmed().split(' ').value(0).toLong();
  }
  if (UsingPostgres()) {
    h.backends = db.Scalar(
                       "SELECT COUNT(*) FROM pg_stat_activity WHERE datname = current_database() AND pid <> "
                       "pg_backend_pid()")
                     .toInt();
  }
  return h;
}

std::string Show(const Holdings& h) {
  return QStringLiteral("%1 hilos, %2 MiB, %3 conexiones de PostgreSQL")
      .arg(h.threads)
      .arg(h.residentKiB / 1024.0, 0, 'f', 1)
      .arg(h.backends)
      .toStdString();
}

std::unique_ptr<wire::IAppServer> Connect(const ServerProcess& server,
                                          const wire::GrpcOptions& options = {}) {
  return wire::ConnectGrpc(server.Address(), QString::fromLatin1(kNetClassId),
                           QString::fromLatin1(kNetProgId), options);
}

// Connected and logged in; the login must succeed.
std::unique_ptr<wire::IAppServer> LoginAt(const ServerProcess& server, const QString& user) {
  auto client = Connect(server);
  QVariantList d;
  QString e;
  EXPECT_EQ(ProgramLogin(*client, user, "clave-" + user, 0, &d, &e), 0) << e.toStdString();
  EXPECT_FALSE(d.value(4).toBool()) << d.value(3).toString().toStdString();
  return client;
}

int LogRows(wire::IAppServer& client) {
  return Fetch(client, "DtsPTemporal", "SELECT COUNT(*) FROM GN_LGPAV").rows.at(0).at(0).toInt();
}

class SessionLife : public ::testing::Test {
 protected:
  SessionLife() { db.core.reset(); }  // the server process owns the database

  // `brivel-appserver admin ...` on the test's database; the command must succeed.
  void Admin(const QStringList& args, const QByteArray& input = {}) const {
    QProcess p;
    p.start(Bin("brivel-appserver"), QStringList{"admin", "--db", db.Url(), "--key-file", KeyFile()} + args);
    p.waitForStarted(5000);
    p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(60000);
    EXPECT_EQ(p.exitCode(), 0) << args.join(' ').toStdString() << ": "
                               << p.readAllStandardError().toStdString();
  }

  QString KeyFile() const { return db.Dir() + "/server.key"; }

  TestDatabase db;
};

TEST_F(SessionLife, ClientsKilledInTheMiddleOfACallLeaveNothingBehind) {
  constexpr int kClients = 100;
  // The hundred connect at once from one address as one user: those caps are not what this is
  // about.
  ServerProcess server(db.Url(), KeyFile(),
                       {"--quiet-seconds", "10", "--statement-seconds", "600", "--max-pending-per-peer",
                        "200", "--max-sessions-per-user", "200",
                        // A stalled read holds its pooled connection: room for every client's.
                        "--max-connections", "120"});
  // The first login and read warm the server's caches and pools up.
  EXPECT_EQ(LogRows(*LoginAt(server, "LUIS")), 3);
  QThread::msleep(500);
  const Holdings before = Measure(server.Pid(), db);

  // Each client reads a large result into a standard output nobody reads: it stops reading
  // once the pipe is full, in the middle of its call, as a client frozen in a long read.
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("BRIVEL_STATEMENT_SECONDS", "600");
  environment.insert("BRIVEL_KEEPALIVE_SECONDS", "1");
  // They start ten at a time, each ten logged in and in its read (which starts right after)
  // before the next: a hundred connecting at once on a loaded machine would try the connection's
  // own time limit, not what this is about. Bounded generously.
  std::vector<std::unique_ptr<QProcess>> clients;
  QElapsedTimer wait;
  wait.start();
  qsizetype loggedIn = 0;
  while (clients.size() < size_t(kClients) && wait.elapsed() < 300000) {
    for (int i = 0; i < 10; ++i) {
      auto client = std::make_unique<QProcess>();
      client->setProcessEnvironment(environment);
      client->start(Bin("brivel-client"), {"--server", server.Address(), "--user", "LUIS", "--password",
                                           "clave-LUIS", "query", "DtsPTemporal", kLargeRead});
      EXPECT_TRUE(client->waitForStarted(10000));
      clients.push_back(std::move(client));
    }
    while ((loggedIn = server.Log().count("inicio de sesión: usuario 'LUIS' programa 'brivel-client'")) <
               qsizetype(clients.size()) &&
           wait.elapsed() < 300000) {
    }
  }
  EXPECT_EQ(loggedIn, kClients) << server.Log().right(2000).toStdString();
  QThread::msleep(2000);
  const Holdings during = Measure(server.Pid(), db);
  for (auto& client : clients) {
    EXPECT_EQ(client->state(), QProcess::Running) << client->readAllStandardError().toStdString();
    ::kill(static_cast<pid_t>(client->processId()), SIGKILL);
  }
  for (auto& client : clients) client->waitForFinished(10000);

  // Within the quiet time (10 s, so that a live client starved of the processor on a loaded
  // machine is not taken for a quiet one) and the reaper's round, with a generous margin. gRPC's
  // thread pools may keep some idle threads of their own a while.
  constexpr int kPoolSlack = 16;
  // A hundred sessions left behind hold well over 100 MiB; what may stay is the allocator's slack.
  constexpr long kMemorySlackKiB = 48 * 1024;
  Holdings after;
  QElapsedTimer gone;
  gone.start();
  do {
    QThread::msleep(500);
    after = Measure(server.Pid(), db);
  } while ((after.threads > before.threads + kPoolSlack || after.backends > before.backends ||
            (!brivel::testing::kSanitized && after.residentKiB > before.residentKiB + kMemorySlackKiB)) &&
           gone.elapsed() < brivel::testing::BoundMs(60000));
  std::printf("antes: %s\ncon %d clientes (en %.1f s): %s\n%.1f s después de matarlos: %s\n",
              Show(before).c_str(), kClients, wait.elapsed() / 1000.0, Show(during).c_str(),
              gone.elapsed() / 1000.0, Show(after).c_str());
  EXPECT_GE(during.threads, before.threads + kClients);  // a thread of each session at least
  // Each stalled read holds a pooled connection; the warm-up's is one of them.
  if (UsingPostgres()) {
    EXPECT_GE(during.backends, kClients);
  }
  EXPECT_LE(after.threads, before.threads + kPoolSlack);
  EXPECT_LE(after.backends, before.backends);
  // The address sanitizer keeps freed memory in quarantine: resident memory says nothing there.
  if (!brivel::testing::kSanitized) {
    EXPECT_LE(after.residentKiB, before.residentKiB + kMemorySlackKiB);
  }
  // The server answers as before.
  EXPECT_EQ(LogRows(*LoginAt(server, "ANA")), 2);
}

TEST_F(SessionLife, OneUserAtTheCapDoesNotStopAnotherUsersLogin) {
  ServerProcess server(db.Url(), KeyFile(), {"--max-sessions-per-user", "3", "--max-sessions", "5"});
  std::vector<std::unique_ptr<wire::IAppServer>> ana;
  for (int i = 0; i < 3; ++i) ana.push_back(LoginAt(server, "ANA"));
  struct Case {
    const char* user;
    const char* refusal;  // empty: logs in
  };
  const Case cases[] = {
      {"ANA", "El usuario ANA ya tiene abiertas 3 sesiones, el máximo permitido"},
      {"LUIS", ""},
      {"AUDI", ""},
      {"LUIS", "El servidor de aplicaciones ya tiene abiertas 5 sesiones, el máximo permitido"},
  };
  std::vector<std::unique_ptr<wire::IAppServer>> others;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user);
    auto client = Connect(server);
    QString e;
    const int result = ProgramLogin(*client, c.user, QStringLiteral("clave-") + c.user, 0, nullptr, &e);
    if (*c.refusal) {
      EXPECT_EQ(result, 1);
      EXPECT_TRUE(e.startsWith(QString::fromUtf8(c.refusal))) << e.toStdString();
    } else {
      EXPECT_EQ(result, 0) << e.toStdString();
      others.push_back(std::move(client));
    }
  }
  // A session that ends gives its place back.
  ana.pop_back();
  ana.push_back(LoginAt(server, "ANA"));
  EXPECT_EQ(LogRows(*ana.back()), 2);
}

TEST_F(SessionLife, TheAdministratorsChangesReachAnOpenSessionAtItsNextCall) {
  db.Exec("INSERT INTO NM_CONTR (COD_EMPR, COD_EMPL, NRO_CONT, IND_ACTI) VALUES (2, 7, 1, 'S')");
  ServerProcess server(db.Url(), KeyFile());
  auto luis = LoginAt(server, "LUIS");
  EXPECT_EQ(LogRows(*luis), 3);

  Admin({"revoke", "LUIS", "2"});
  EXPECT_EQ(LogRows(*luis), 2);  // company 2 left the scope
  // A group update of company 2 reaches none of its rows.
  QVariantList args{QVariantList{"UPDATE NM_CONTR SET IND_ACTI = 'N' WHERE COD_EMPR = 2"}, QVariant(),
                    QString()};
  if (Call(*luis, "EjecutarSQL", args).toInt() == 0) {
    EXPECT_EQ(args.value(1).toInt(), 0);
  }
  EXPECT_EQ(db.Scalar("SELECT IND_ACTI FROM NM_CONTR WHERE COD_EMPR = 2").toString(), "S");
  Admin({"grant", "LUIS", "2", "--letters", "SSSSSSSSS"});
  EXPECT_EQ(LogRows(*luis), 3);  // and came back with the grant

  struct Case {
    QStringList command;
    QByteArray input;
    const char* ended;
  };
  const Case cases[] = {
      {{"user", "disable", "LUIS"}, {}, "La sesión terminó: el administrador desactivó el usuario LUIS"},
      {{"user", "passwd", "LUIS", "--password-stdin"},
       "clave-LUIS\n",
       "La sesión terminó: la clave del usuario LUIS cambió"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command.join(' ').toStdString());
    auto open = LoginAt(server, "LUIS");
    Admin(c.command, c.input);
    const QString message = ErrorOf([&] { LogRows(*open); });
    EXPECT_TRUE(message.startsWith(QString::fromUtf8(c.ended))) << message.toStdString();
    // The session is gone: the next call of it is refused as unknown.
    EXPECT_TRUE(ErrorOf([&] { LogRows(*open); }).startsWith("Sesión no válida")) << message.toStdString();
    Admin({"user", "enable", "LUIS"});
  }
  EXPECT_EQ(LogRows(*LoginAt(server, "LUIS")), 3);
}

TEST_F(SessionLife, AStoppedServerIsReportedWithinTheStatementLimitAndAMargin) {
  ServerProcess server(db.Url(), KeyFile(), {"--statement-seconds", "2"});
  qputenv("BRIVEL_STATEMENT_SECONDS", "2");
  const wire::GrpcOptions options;  // the deadline follows the variable: 2 s and the margin
  qunsetenv("BRIVEL_STATEMENT_SECONDS");
  EXPECT_EQ(options.callTimeoutMs, 12000);
  auto client = Connect(server, options);
  QVariantList none;
  ASSERT_EQ(ProgramLogin(*client, "LUIS", "clave-LUIS", 0), 0);

  server.Freeze();
  QElapsedTimer t;
  t.start();
  const QString message = ErrorOf([&] { Call(*client, "BuscarFechaServidor", none); });
  const qint64 took = t.elapsed();
  server.Thaw();
  EXPECT_TRUE(message.startsWith(
      QStringLiteral("El servidor de aplicaciones en %1 no respondió en ").arg(server.Address())))
      << message.toStdString();
  EXPECT_TRUE(message.endsWith(" s")) << message.toStdString();
  // The deadline (12 s) and the probe of the connection (5 s), with a margin for a loaded machine.
  EXPECT_GE(took, 2000);
  EXPECT_LT(took, 30000);
  // Going on again, the server answers the same session.
  EXPECT_EQ(LogRows(*client), 3);
}

}  // namespace
