// The server killed in the middle of an apply of 1,000 modified rows on PostgreSQL. The test holds
// a lock on the last row, so the server is surely inside the apply, with 999 rows written in its
// open transaction, when it dies: none of them may stay, and the same delta applies whole after
// a restart.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <future>

#include "appserver/core/Database.h"
#include "rtl/Exceptions.h"
#include "tests/appserver/Fetch.h"
#include "tests/appserver/GrpcTestServer.h"
#include "tests/appserver/ServerProcess.h"
#include "tests/support/TimeBounds.h"

using namespace brivel;
using namespace brivel::appserver;
using namespace brivel::appserver::testing;

namespace {

constexpr int kRows = 1000;

std::unique_ptr<wire::IAppServer> LoginAt(const QString& address) {
  auto client = wire::ConnectGrpc(address, kNetClassId, kNetProgId);
  EXPECT_EQ(ProgramLogin(*client, "LUIS", "clave-LUIS", 1), 0);
  return client;
}

// Waits for `condition`: ten seconds, a hang bound, stretched on slow builds.
bool Eventually(const std::function<bool()>& condition) {
  QElapsedTimer timer;
  timer.start();
  while (!condition()) {
    if (timer.elapsed() > brivel::testing::BoundMs(10000)) return false;
    QThread::msleep(10);
  }
  return true;
}

}  // namespace

TEST(ApplyCrashPg, KilledWhileApplyingAThousandRowsKeepsNoneOfThem) {
  if (!UsingPostgres()) GTEST_SKIP() << "solo con PostgreSQL (etiqueta pg)";
  TestDatabase db;
  QString values;
  for (int i = 1; i <= kRows; ++i)
    values += QStringLiteral("%1(1, %2, 1, 'Nodo %2', 0)").arg(i == 1 ? "" : ",").arg(i);
  db.Exec(QStringLiteral("INSERT INTO GN_ARBOL (COD_EMPR, COD_ARBO, IDE_ARBO, NOM_ARBO, CAN_NIVE) VALUES ") +
          values);
  db.core.reset();  // the server process owns the database now
  const QString sql = QStringLiteral("SELECT * FROM GN_ARBOL WHERE COD_EMPR = 1 ORDER BY COD_ARBO");

  wire::ApplyRequest request;
  {
    ServerProcess server(db.Url(), db.Dir() + "/server.key");
    auto client = LoginAt(server.Address());
    const Result rows = Fetch(*client, "DtsPTemporal", sql);
    ASSERT_EQ(rows.rows.size(), size_t(kRows));
    std::vector<wire::DeltaRecord> records;
    for (int i = 0; i < kRows; ++i) records.push_back(Modify(rows, i, {{"CAN_NIVE", 1}}, i + 1));
    request = MakeApply(rows, "DtsPTemporal", sql, std::move(records));

    // The last row locked by a transaction of the test's own.
    QSqlDatabase holder = OpenConnection(DatabaseUrl::Parse(db.Url()), 5000);
    QSqlQuery lock(holder);
    ASSERT_TRUE(holder.transaction());
    ASSERT_TRUE(
        lock.exec(QStringLiteral("SELECT CAN_NIVE FROM GN_ARBOL WHERE COD_ARBO = %1 FOR UPDATE").arg(kRows)))
        << lock.lastError().text().toStdString();

    auto pending = std::async(std::launch::async, [&] { return client->ApplyUpdates(request); });
    ASSERT_TRUE(Eventually([&] {
      return db.Scalar(
                   "SELECT COUNT(*) FROM pg_stat_activity WHERE datname = current_database() AND "
                   "wait_event_type = 'Lock'")
                 .toInt() > 0;
    })) << "la aplicación no llegó a la última fila";
    server.Kill();
    EXPECT_THROW(pending.get(), rtl::EDatabaseError);
    holder.rollback();
    lock = QSqlQuery();
    CloseConnection(holder);
    // The dead server's backend ends once it finds its client gone.
    ASSERT_TRUE(Eventually([&] {
      return db.Scalar(
                   "SELECT COUNT(*) FROM pg_stat_activity WHERE datname = current_database() AND "
                   "backend_xid IS NOT NULL AND pid <> pg_backend_pid()")
                 .toInt() == 0;
    }));
  }
  EXPECT_EQ(db.Scalar("SELECT SUM(CAN_NIVE) FROM GN_ARBOL").toInt(), 0);

  ServerProcess again(db.Url(), db.Dir() + "/server.key");
  auto client = LoginAt(again.Address());
  EXPECT_EQ(client->ApplyUpdates(request).error_count(), 0);
  EXPECT_EQ(db.Scalar("SELECT SUM(CAN_NIVE) FROM GN_ARBOL").toInt(), kRows);
}
