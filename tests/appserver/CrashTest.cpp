// The server process killed in the middle of ApplyUpdates: the database keeps nothing of the
// delta, the client gets an error and still holds its delta, which applies whole after restart.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <future>

#include "rtl/Exceptions.h"
#include "tests/appserver/Fetch.h"
#include "tests/appserver/GrpcTestServer.h"
#include "tests/appserver/ServerProcess.h"

using namespace brivel;
using namespace brivel::appserver::testing;

namespace {

// True once the server is writing the delta inside its still open transaction.
bool InsideApply(const TestDatabase& db) {
  if (UsingPostgres()) {
    return db.Scalar(
                 "SELECT COUNT(*) FROM pg_stat_activity WHERE datname = current_database() AND "
                 "backend_xid IS NOT NULL AND pid <> pg_backend_pid()")
               .toInt() > 0;
  }
  return QFileInfo(db.Dir() + "/brivel.db-wal").size() > 2 * 1024 * 1024;
}

std::unique_ptr<wire::IAppServer> LoginAt(const QString& address) {
  auto client = wire::ConnectGrpc(address, kNetClassId, kNetProgId);
  EXPECT_EQ(ProgramLogin(*client, "LUIS", "clave-LUIS", 1), 0);
  return client;
}

}  // namespace

TEST(Crash, KilledDuringApplyLeavesNoHalfAppliedDelta) {
  constexpr int kRows = 100000;
  TestDatabase db;
  db.core.reset();  // the server process owns the database now
  wire::ApplyRequest request;
  {
    ServerProcess server(db.Url(), db.Dir() + "/server.key");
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
  ServerProcess again(db.Url(), db.Dir() + "/server.key");
  auto client = LoginAt(again.Address());
  const wire::ApplyReply reply = client->ApplyUpdates(request);
  EXPECT_EQ(reply.error_count(), 0);
  EXPECT_EQ(db.Scalar("SELECT COUNT(*) FROM GN_LOGBO").toInt(), kRows);
}
