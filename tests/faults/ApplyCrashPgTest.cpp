// The server killed in the middle of an apply of 1,000 modified rows on PostgreSQL. The test holds
// a lock on the last row, so the server is surely inside the apply, with 999 rows written in its
// open transaction, when it dies: none of them may stay, and the same delta applies whole after
// a restart.
#include <gtest/gtest.h>

#include "rtl/Exceptions.h"
#include "tests/appserver/Fetch.h"
#include "tests/appserver/GrpcTestServer.h"
#include "tests/appserver/ServerProcess.h"
#include "tests/faults/HeldApply.h"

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

}  // namespace

TEST(ApplyCrashPg, KilledWhileApplyingAThousandRowsKeepsNoneOfThem) {
  if (!UsingPostgres()) GTEST_SKIP() << "solo con PostgreSQL (etiqueta pg)";
  TestDatabase db;
  AddTreeRows(db, kRows);
  db.core.reset();  // the server process owns the database now

  wire::ApplyRequest request;
  {
    ServerProcess server(db.Url(), db.Dir() + "/server.key");
    auto client = LoginAt(server.Address());
    HeldApply apply(db, *client, kRows);
    request = apply.Request();
    ASSERT_TRUE(apply.Start(*client)) << "la aplicación no llegó a la última fila";
    server.Kill();
    EXPECT_THROW(apply.Outcome(), rtl::EDatabaseError);
    apply.Release();
    // The dead server's backend ends once it finds its client gone.
    ASSERT_TRUE(Eventually([&] {
      return db.ServerScalar(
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
