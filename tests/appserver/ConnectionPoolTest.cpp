// The PostgreSQL connections the sessions share: a full pool makes a call wait and refuses it at its
// deadline, calls of one session never overlap, a connection the database ended is replaced (the
// call run again when none of its answer left), and many sessions work over a few connections,
// each under its own scope, without the server ever holding more backends than the pool.
#include <gtest/gtest.h>

#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <atomic>
#include <future>
#include <thread>

#include "appserver/core/ConnectionPool.h"
#include "rtl/Exceptions.h"
#include "tests/appserver/Fetch.h"
#include "tests/appserver/GrpcTestServer.h"

using namespace brivel;
using namespace brivel::appserver;
using namespace brivel::appserver::testing;

namespace {

std::unique_ptr<ConnectionPool> PoolOn(const TestDatabase& db, int size) {
  return std::make_unique<ConnectionPool>(
      PoolSettings{DatabaseUrl::Parse(db.Url()), &db.core->Tables(), EngineLimits{}, 5000, size, {}}, false);
}

QVariant Value(QSqlDatabase& db, const QString& sql) {
  QSqlQuery q(db);
  if (!q.exec(sql) || !q.next()) throw rtl::EDatabaseError(q.lastError().text());
  return q.value(0);
}

// A connection of the test's own that counts the other backends of the test database.
struct BackendCounter {
  explicit BackendCounter(const TestDatabase& db)
      : connection(OpenConnection(DatabaseUrl::Parse(db.Url()), 5000)) {}
  ~BackendCounter() { CloseConnection(connection); }
  int Others() {
    return Value(connection, QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE datname = "
                                            "current_database() AND pid <> pg_backend_pid()"))
        .toInt();
  }
  void End(int pid) {
    Value(connection, QStringLiteral("SELECT pg_terminate_backend(%1)").arg(pid));
    const QString alive = QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE pid = %1").arg(pid);
    EXPECT_TRUE(Eventually([&] { return Value(connection, alive).toInt() == 0; })) << "no terminó " << pid;
  }
  QSqlDatabase connection;
};

}  // namespace

TEST(ConnectionPool, AFullPoolMakesACallWaitAndRefusesItAtItsDeadline) {
  if (!UsingPostgres()) GTEST_SKIP() << "solo con PostgreSQL (etiqueta pg)";
  TestDatabase db(false);
  auto pool = PoolOn(db, 2);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> holding = 0;
  std::vector<std::future<void>> holders;
  int owners[3];
  for (int i = 0; i < 2; ++i) {
    holders.push_back(std::async(std::launch::async, [&, i] {
      PoolCall call;
      call.owner = &owners[i];
      pool->Run(call, [&](Lease& lease) {
        Value(lease.Db(), QStringLiteral("SELECT 1"));
        ++holding;
        released.wait();
      });
    }));
  }
  ASSERT_TRUE(Eventually([&] { return holding == 2; }));

  PoolCall hurried;
  hurried.owner = &owners[2];
  hurried.clientDeadlineMs = EngineGuard::SteadyMs() + 300;
  bool ran = false;
  EXPECT_EQ(ErrorOf([&] { pool->Run(hurried, [&](Lease&) { ran = true; }); }),
            "No hay una conexión libre con la base de datos (las 2 están en uso); inténtelo de nuevo en un "
            "momento.");
  EXPECT_FALSE(ran);

  // A call with time to spare waits for a connection to come free.
  auto patient = std::async(std::launch::async, [&] {
    PoolCall call;
    call.owner = &owners[2];
    int pid = 0;
    pool->Run(call, [&](Lease& lease) {
      pid = Value(lease.Db(), QStringLiteral("SELECT pg_backend_pid()")).toInt();
    });
    return pid;
  });
  EXPECT_EQ(patient.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
  // Backends of connections closed before (the schema's) end a moment after them.
  BackendCounter counter(db);
  EXPECT_TRUE(Eventually([&] { return counter.Others() == 2; })) << counter.Others();
  release.set_value();
  for (auto& holder : holders) holder.get();
  EXPECT_GT(patient.get(), 0);
  EXPECT_EQ(pool->OpenCount(), 2);
  EXPECT_TRUE(Eventually([&] { return counter.Others() == 2; })) << counter.Others();
}

TEST(ConnectionPool, CallsOfOneOwnerNeverOverlap) {
  if (!UsingPostgres()) GTEST_SKIP() << "solo con PostgreSQL (etiqueta pg)";
  TestDatabase db(false);
  auto pool = PoolOn(db, 4);
  const int owner = 0;
  std::atomic<int> inside = 0;
  std::atomic<int> most = 0;
  std::vector<std::thread> callers;
  for (int i = 0; i < 6; ++i) {
    callers.emplace_back([&] {
      PoolCall call;
      call.owner = &owner;
      pool->Run(call, [&](Lease& lease) {
        most = std::max(most.load(), ++inside);
        Value(lease.Db(), QStringLiteral("SELECT pg_sleep(0.02)"));
        --inside;
      });
    });
  }
  for (std::thread& caller : callers) caller.join();
  EXPECT_EQ(most, 1);
}

TEST(ConnectionPool, AConnectionTheDatabaseEndedIsReplacedAndTheCallRunAgainWhenNothingLeft) {
  if (!UsingPostgres()) GTEST_SKIP() << "solo con PostgreSQL (etiqueta pg)";
  TestDatabase db(false);
  BackendCounter counter(db);
  struct Case {
    const char* name;
    int endedAttempts;  // attempts whose connection the database ends during the call
    bool answered;      // part of the answer left before
    int attempts;
    bool works;
  };
  const Case cases[] = {
      {"terminada durante la llamada", 1, false, 2, true},
      {"terminada tras enviar parte de la respuesta", 1, true, 1, false},
      {"terminada en los dos intentos", 2, false, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto pool = PoolOn(db, 1);
    int attempts = 0;
    PoolCall call;
    call.answered = [&] { return c.answered; };
    const QString error = ErrorOf([&] {
      pool->Run(call, [&](Lease& lease) {
        ++attempts;
        const QString sql = attempts <= c.endedAttempts
                                ? QStringLiteral("SELECT pg_terminate_backend(pg_backend_pid())")
                                : QStringLiteral("SELECT 1");
        Value(lease.Db(), sql);
      });
    });
    EXPECT_EQ(attempts, c.attempts);
    if (c.works) {
      EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    } else {
      EXPECT_TRUE(error.startsWith("La base de datos no responde: ")) << error.toStdString();
      EXPECT_GT(error.size(), QStringLiteral("La base de datos no responde: ").size());
    }
    // The next call finds a working connection.
    const QString next =
        ErrorOf([&] { pool->Run(PoolCall{}, [](Lease& lease) { Value(lease.Db(), "SELECT 1"); }); });
    EXPECT_TRUE(next.isEmpty()) << next.toStdString();
  }

  // Ended while idle: replaced before the next call uses it, which then runs once.
  auto pool = PoolOn(db, 1);
  int pid = 0;
  pool->Run(PoolCall{}, [&](Lease& lease) { pid = Value(lease.Db(), "SELECT pg_backend_pid()").toInt(); });
  counter.End(pid);
  int attempts = 0;
  int again = 0;
  pool->Run(PoolCall{}, [&](Lease& lease) {
    ++attempts;
    again = Value(lease.Db(), "SELECT pg_backend_pid()").toInt();
  });
  EXPECT_EQ(attempts, 1);
  EXPECT_NE(again, pid);
  EXPECT_EQ(pool->OpenCount(), 1);
}

TEST(ConnectionPool, MoreSessionsThanConnectionsAllWorkEachInItsOwnScope) {
  if (!UsingPostgres()) GTEST_SKIP() << "solo con PostgreSQL (etiqueta pg)";
  constexpr int kConnections = 3;
  constexpr int kWriters = 6;
  constexpr int kRounds = 5;
  GrpcTestServer server([](ServerSettings& s) { s.maxConnections = kConnections; });
  QString values;
  for (int i = 1; i <= kWriters; ++i)
    values += QStringLiteral("%1(1, %2, 1, 'Nodo %2', 0)").arg(i == 1 ? "" : ",").arg(i);
  server.db.Exec(
      QStringLiteral("INSERT INTO GN_ARBOL (COD_EMPR, COD_ARBO, IDE_ARBO, NOM_ARBO, CAN_NIVE) VALUES ") +
      values);

  // Writers (LUIS, each on a row of its own) and readers of both companies' log rows.
  struct Client {
    QString user;
    int row;  // 0: reader
    std::vector<int> companies;
    std::unique_ptr<wire::IAppServer> server;
  };
  std::vector<Client> clients;
  for (int i = 1; i <= kWriters; ++i) clients.push_back({"LUIS", i, {1, 1, 2}, nullptr});
  for (int i = 0; i < 3; ++i) clients.push_back({"ANA", 0, {1, 1}, nullptr});
  for (int i = 0; i < 3; ++i) clients.push_back({"AUDI", 0, {2}, nullptr});
  for (Client& c : clients) c.server = server.Login(c.user);

  // From when the backends of the connections closed before (schema, seeding) are gone.
  BackendCounter counter(server.db);
  ASSERT_TRUE(Eventually([&] { return counter.Others() <= kConnections; })) << counter.Others();
  std::atomic<bool> running = true;
  std::atomic<int> most = 0;
  std::thread sampler([&] {
    while (running) {
      most = std::max(most.load(), counter.Others());
      QThread::msleep(5);
    }
  });
  std::atomic<int> failures = 0;
  std::vector<std::thread> threads;
  for (Client& c : clients) {
    threads.emplace_back([&] {
      try {
        for (int round = 1; round <= kRounds; ++round) {
          const Result log =
              Fetch(*c.server, "DtsPTemporal", "SELECT COD_EMPR FROM GN_LGPAV ORDER BY RMT_LOGE");
          std::vector<int> seen;
          for (size_t r = 0; r < log.rows.size(); ++r) seen.push_back(log.Value(int(r), "COD_EMPR").toInt());
          if (seen != c.companies) ++failures;
          if (c.row == 0) continue;
          const QString sql = QStringLiteral("SELECT * FROM GN_ARBOL WHERE COD_ARBO = %1").arg(c.row);
          const Result mine = Fetch(*c.server, "DtsPTemporal", sql);
          if (c.server
                  ->ApplyUpdates(
                      MakeApply(mine, "DtsPTemporal", sql, {Modify(mine, 0, {{"CAN_NIVE", round}})}))
                  .error_count() != 0)
            ++failures;
          QVariantList group{
              QVariantList{QStringLiteral("UPDATE GN_ARBOL SET NOM_ARBO = 'Ronda %1' WHERE COD_ARBO = %2")
                               .arg(round)
                               .arg(c.row)},
              QVariant(), QString()};
          if (Call(*c.server, "EjecutarSQL", group).toInt() != 0 || group[1].toInt() != 1) ++failures;
        }
      } catch (const rtl::Exception& e) {
        ADD_FAILURE() << c.user.toStdString() << ": " << e.Message().toStdString();
        ++failures;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  running = false;
  sampler.join();
  EXPECT_EQ(failures, 0);
  // The pool's connections; the server opens one more of its own only to cancel a statement.
  EXPECT_LE(most, kConnections + 1);
  EXPECT_GT(most, 0);
  EXPECT_EQ(server.db
                .Scalar(QStringLiteral("SELECT COUNT(*) FROM GN_ARBOL WHERE CAN_NIVE = %1 AND NOM_ARBO = "
                                       "'Ronda %1'")
                            .arg(kRounds))
                .toInt(),
            kWriters);
}
