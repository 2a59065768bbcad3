// The server process killed in the middle of ApplyUpdates: the database keeps nothing of the
// delta, the client gets an error and still holds its delta, which applies whole after restart.
#include <gtest/gtest.h>

#include <QProcess>
#include <QSqlQuery>
#include <QThread>
#include <atomic>
#include <future>
#include <thread>

#include "data/USClientDataSet.h"
#include "data/USDCOMConnection.h"
#include "platform/db/TField.h"
#include "rtl/Exceptions.h"
#include "tests/appserver/Fetch.h"
#include "tests/appserver/GrpcTestServer.h"
#include "tests/appserver/ServerProcess.h"
#include "tests/support/TimeBounds.h"

using namespace brivel;
using namespace brivel::appserver::testing;

namespace {

// True once the server is inside its still open apply transaction: on PostgreSQL it has written,
// on SQLite it holds the write lock (a size of the WAL would depend on when the page cache spills).
bool InsideApply(const TestDatabase& db) {
  if (UsingPostgres()) {
    return db.ServerScalar(
                 "SELECT COUNT(*) FROM pg_stat_activity WHERE datname = current_database() AND "
                 "backend_xid IS NOT NULL AND pid <> pg_backend_pid()")
               .toInt() > 0;
  }
  QSqlDatabase probe = appserver::OpenConnection(appserver::DatabaseUrl::Parse(db.Url()), 0);
  bool locked = false;
  {
    QSqlQuery q(probe);
    locked = !q.exec(QStringLiteral("BEGIN IMMEDIATE"));
    if (!locked) q.exec(QStringLiteral("ROLLBACK"));
  }
  appserver::CloseConnection(probe);
  return locked;
}

// Deltas big enough that the kill lands inside the apply; a fifth under the sanitizers, where the
// same work takes several times longer.
constexpr int Rows(int rows) {
  return brivel::testing::kSanitized ? rows / 5 : rows;
}

std::unique_ptr<wire::IAppServer> LoginAt(const QString& address) {
  wire::GrpcOptions patient;  // as patient as the server's statement limit below
  patient.callTimeoutMs = 610000;
  auto client = wire::ConnectGrpc(address, kNetClassId, kNetProgId, patient);
  EXPECT_EQ(ProgramLogin(*client, "LUIS", "clave-LUIS", 1), 0);
  return client;
}

// A whole delta of this size may outlast the server's default statement limit on a slow or
// instrumented build; the limit is not what these tests are about.
const QStringList kLongApply{"--statement-seconds", "600"};

}  // namespace

TEST(Crash, KilledDuringApplyLeavesNoHalfAppliedDelta) {
  constexpr int kRows = Rows(100000);
  TestDatabase db;
  db.core.reset();  // the server process owns the database now
  wire::ApplyRequest request;
  {
    ServerProcess server(db.Url(), db.Dir() + "/server.key", kLongApply);
    auto client = LoginAt(server.Address());
    const QString sql = QStringLiteral("SELECT * FROM GN_LOGBO WHERE 1 = 0");
    const Result empty = Fetch(*client, "DtsPTemporal", sql);
    std::vector<wire::DeltaRecord> records;
    records.reserve(kRows);
    const QDateTime when(QDate(2026, 1, 5), QTime(9, 0));
    for (int i = 0; i < kRows; ++i) {
      records.push_back(Insert(empty,
                               {{"LOG_TIPO", "E"},
                                {"LOG_USUA", "LUIS"},
                                {"LOG_FECH", when},
                                {"LOG_TABL", "GN_LGPAV"},
                                {"LOG_REGI", QStringLiteral("registro %1").arg(i)},
                                {"COD_EMPL", double(i)}},
                               i + 1));
    }
    request = MakeApply(empty, "DtsPTemporal", sql, std::move(records));

    auto pending = std::async(std::launch::async, [&] { return client->ApplyUpdates(request); });
    while (!InsideApply(db) &&
           pending.wait_for(std::chrono::milliseconds(5)) == std::future_status::timeout) {
    }
    ASSERT_EQ(pending.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout)
        << "la aplicación terminó antes de matar el servidor";
    server.Kill();
    EXPECT_THROW(pending.get(), rtl::EDatabaseError);
  }
  EXPECT_EQ(db.Scalar("SELECT COUNT(*) FROM GN_LOGBO").toInt(), 0);

  // The client still holds the delta: after a restart it applies whole.
  ServerProcess again(db.Url(), db.Dir() + "/server.key", kLongApply);
  auto client = LoginAt(again.Address());
  const wire::ApplyReply reply = client->ApplyUpdates(request);
  EXPECT_EQ(reply.error_count(), 0);
  EXPECT_EQ(db.Scalar("SELECT COUNT(*) FROM GN_LOGBO").toInt(), kRows);
}

// The same through the screen's own classes: the SClientDataSet keeps every change in its change
// log when the server dies under its ApplyUpdates, and applies them whole to the restarted server.
TEST(Crash, ClientDataSetKeepsItsChangeLogWhenTheServerDiesDuringApply) {
  constexpr int kRows = Rows(60000);
  TestDatabase db;
  db.core.reset();
  auto connect = [](SDCOMConnection& connection, const QString& address) {
    connection.SetConnected(false);
    connection.SetComputerName(address);
    connection.SetConnected(true);
    QVariantList login{QVariantList{"1", "LUIS", "clave-LUIS", "D", 1, "KGnLgpav", "127.0.0.1", "TCP"},
                       QVariantList(), QString()};
    ASSERT_NE(connection.Invoke("ProgramLogin", login).toInt(), 1) << login.value(2).toString().toStdString();
  };
  SDCOMConnection connection;
  connection.SetServerGUID(kNetClassId);
  connection.SetServerName(kNetProgId);
  SClientDataSet data;
  data.SetRemoteServer(&connection);
  data.SetProviderName("DtsPTemporal");
  data.SetAutoApply(false);
  data.SetCommandText("SELECT * FROM GN_LOGBO WHERE 1 = 0");
  {
    ServerProcess server(db.Url(), db.Dir() + "/server.key", kLongApply);
    connect(connection, server.Address());
    data.Open();
    const QDateTime when(QDate(2026, 1, 5), QTime(9, 0));
    for (int i = 0; i < kRows; ++i) {
      data.Append();
      data.FieldByName("LOG_TIPO")->SetAsString("E");
      data.FieldByName("LOG_USUA")->SetAsString("LUIS");
      data.FieldByName("LOG_FECH")->SetValue(when);
      data.FieldByName("LOG_TABL")->SetAsString("GN_LGPAV");
      data.FieldByName("LOG_REGI")->SetAsString(QStringLiteral("registro %1").arg(i));
      data.FieldByName("COD_EMPL")->SetValue(double(i));
      data.Post();
    }
    std::atomic<bool> done{false};
    std::thread killer([&] {
      while (!done && !InsideApply(db)) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      if (!done) server.Signal();
    });
    EXPECT_ANY_THROW(data.ApplyUpdates(-1));
    done = true;
    killer.join();
  }
  EXPECT_EQ(db.Scalar("SELECT COUNT(*) FROM GN_LOGBO").toInt(), 0);
  EXPECT_EQ(data.ChangeCount(), kRows);

  ServerProcess again(db.Url(), db.Dir() + "/server.key", kLongApply);
  connect(connection, again.Address());
  EXPECT_EQ(data.ApplyUpdates(-1), 0);
  EXPECT_EQ(data.ChangeCount(), 0);
  EXPECT_EQ(db.Scalar("SELECT COUNT(*) FROM GN_LOGBO").toInt(), kRows);
}
