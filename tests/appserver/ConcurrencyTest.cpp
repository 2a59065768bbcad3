// Twenty clients read and apply changes to the same rows at the same time: every applied delta
// counts once (no lost update) and a delta lands whole or not at all (no partial apply).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tests/appserver/Fetch.h"
#include "tests/appserver/GrpcTestServer.h"

using namespace brivel;
using namespace brivel::appserver::testing;

// Each thread repeats fetch, increment and ApplyUpdates through its own logged-in client until
// five of its deltas are accepted or 400 attempts are spent. One delta raises CAN_NIVE by one in
// both rows, so at the end each row must hold the number of accepted deltas, 20 * 5 = 100. A lower
// value would mean a lost update, and two different values a partial apply.
TEST(Concurrency, TwentyClientsUpdatingTheSameRowsLoseNothing) {
  constexpr int kClients = 20;
  constexpr int kAppliesEach = 5;
  GrpcTestServer server;
  server.db.Exec(
      "INSERT INTO GN_ARBOL (COD_EMPR, COD_ARBO, IDE_ARBO, NOM_ARBO, CAN_NIVE) VALUES "
      "(1, 1, 1, 'Uno', 0), (1, 2, 1, 'Dos', 0)");
  std::vector<std::unique_ptr<wire::IAppServer>> clients;
  for (int i = 0; i < kClients; ++i) clients.push_back(server.Login("LUIS"));

  const QString sql = QStringLiteral("SELECT * FROM GN_ARBOL WHERE COD_EMPR = 1 ORDER BY COD_ARBO");
  std::atomic<int> applied{0};
  std::atomic<int> conflicts{0};
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kClients; ++i) {
    threads.emplace_back([&, i] {
      int mine = 0;
      for (int attempt = 0; attempt < 400 && mine < kAppliesEach; ++attempt) {
        try {
          const Result r = Fetch(*clients[i], "DtsPTemporal", sql);
          const int a = r.Value(0, "CAN_NIVE").toInt();
          const int b = r.Value(1, "CAN_NIVE").toInt();
          const wire::ApplyReply reply = clients[i]->ApplyUpdates(
              MakeApply(r, "DtsPTemporal", sql,
                        {Modify(r, 0, {{"CAN_NIVE", a + 1}}, 1), Modify(r, 1, {{"CAN_NIVE", b + 1}}, 2)}, 0));
          if (reply.error_count() == 0) {
            ++mine;
          } else {
            // A rejected delta is an expected outcome and costs only the attempt: the next pass
            // fetches again and counts up from the newer values.
            ++conflicts;
          }
        } catch (const std::exception&) {
          // An exception that left the thread function would terminate the whole test program, so
          // it is counted here and checked after the joins.
          ++failures;
        }
      }
      applied += mine;
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(applied.load(), kClients * kAppliesEach);
  EXPECT_EQ(server.db.Scalar("SELECT CAN_NIVE FROM GN_ARBOL WHERE COD_ARBO = 1").toInt(), applied.load());
  EXPECT_EQ(server.db.Scalar("SELECT CAN_NIVE FROM GN_ARBOL WHERE COD_ARBO = 2").toInt(), applied.load());
  RecordProperty("conflicts", conflicts.load());
}
