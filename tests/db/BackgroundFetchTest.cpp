// A dataset that fetches on a worker: the grid answers while a real server's packets trickle in,
// and whatever needs every row waits for the rest.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <condition_variable>
#include <mutex>

#include "platform/Application.h"
#include "platform/db/TClientDataSet.h"
#include "platform/db/TDataSource.h"
#include "platform/dbctrls/TDBGrid.h"
#include "rtl/Exceptions.h"
#include "tests/db/AppServerFixture.h"
#include "tests/support/TimeBounds.h"

namespace {

namespace wire = brivel::wire;

// Lets a session's packets through until it is held, then keeps the next one back until released,
// as a server answers a slow query.
class PacketGate final : public wire::IAppServer {
 public:
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    int passAfterHold = -1;  // packets still let through; -1: all
    int holds = 0;           // how many times a packet was held back
  };
  PacketGate(std::unique_ptr<wire::IAppServer> inner, State& state) : inner_(std::move(inner)), state_(state) {}

  void GetRecords(const wire::GetRecordsRequest& request,
                  const std::function<void(const wire::RecordPacket&)>& onPacket) override {
    inner_->GetRecords(request, onPacket);
  }
  void GetRecordBytes(const wire::GetRecordsRequest& request,
                      const std::function<void(std::string_view)>& onPacket) override {
    inner_->GetRecordBytes(request, [&](std::string_view bytes) {
      {
        std::unique_lock lock(state_.mutex);
        if (state_.passAfterHold == 0) {
          ++state_.holds;
          state_.changed.notify_all();
          state_.changed.wait(lock, [&] { return state_.passAfterHold != 0; });
        }
        if (state_.passAfterHold > 0) --state_.passAfterHold;
      }
      onPacket(bytes);
    });
  }
  wire::ApplyReply ApplyUpdates(const wire::ApplyRequest& request) override {
    return inner_->ApplyUpdates(request);
  }
  wire::InvokeReply Invoke(const wire::InvokeRequest& request) override { return inner_->Invoke(request); }

 private:
  std::unique_ptr<wire::IAppServer> inner_;
  State& state_;
};

class BackgroundFetchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server.Attach(connection, [this](std::unique_ptr<wire::IAppServer> session) {
      return std::make_unique<PacketGate>(std::move(session), gate);
    });
    brivel::testing::SeedWebServices(connection);
    ds.SetName(QStringLiteral("CdsWebse"));
    ds.SetRemoteServer(&connection);
    ds.SetProviderName(QStringLiteral("SPrvdrGnWebse"));
    ds.PacketRecords = 10;
    ds.FetchInBackground = true;
    source.SetDataSet(&ds);
  }
  void TearDown() override {
    Release();
    TClientDataSet::RowWait = nullptr;
  }

  // Lets `packets` more through, then holds the next.
  void Hold(int packets) {
    std::lock_guard lock(gate.mutex);
    gate.passAfterHold = packets;
    gate.changed.notify_all();
  }
  void Release() {
    std::lock_guard lock(gate.mutex);
    gate.passAfterHold = -1;
    gate.changed.notify_all();
  }
  // Until the gate held a packet back `times` times in all (a hang margin: the packets before it
  // are a few rows).
  bool WaitUntilHeld(int times) {
    std::unique_lock lock(gate.mutex);
    return gate.changed.wait_for(lock, std::chrono::milliseconds(brivel::testing::BoundMs(10000)),
                                 [&] { return gate.holds >= times; });
  }
  // Runs the event loop until `done` (a hang margin of ten seconds).
  static bool ProcessUntil(const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < brivel::testing::BoundMs(10000))
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
  }

  brivel::testing::AppServerFixture server;
  TDCOMConnection connection;
  PacketGate::State gate;
  TClientDataSet ds;
  TDataSource source;
};

// 3^6 rows in order: row i holds i written in base 3 (url1 for 0 ... url3 for 2).
const QString kSixfold = QStringLiteral(
    "SELECT A.WES_URLU U1, B.WES_URLU U2, C.WES_URLU U3, D.WES_URLU U4, E.WES_URLU U5, F.WES_URLU U6 "
    "FROM GN_WEBSE A, GN_WEBSE B, GN_WEBSE C, GN_WEBSE D, GN_WEBSE E, GN_WEBSE F ORDER BY 1, 2, 3, 4, 5, 6");

QString RowText(int index) {
  QString text;
  for (int k = 5; k >= 0; --k) {
    int digit = index;
    for (int j = 0; j < k; ++j) digit /= 3;
    text += QStringLiteral("url%1 ").arg(digit % 3 + 1);
  }
  return text.trimmed();
}

QString CurrentText(const TDataSet& ds) {
  QStringList parts;
  for (const auto& f : ds.Fields()) parts << f->AsString();
  return parts.join(' ');
}

TEST_F(BackgroundFetchTest, TheGridAnswersAClickWhileRowsArriveAndTheEndWaitsForTheRest) {
  ds.SetCommandText(kSixfold);
  TDBGrid grid;
  grid.resize(600, 400);
  grid.SetDataSource(&source);
  grid.show();
  int arrivals = 0;
  ds.OnRowsArrived = [&](TDataSet&) { ++arrivals; };
  int waits = 0;
  TClientDataSet::RowWait = [&](TClientDataSet&, const std::function<void()>& wait) {
    ++waits;
    Release();  // the wait window's user is patient: the server goes on
    wait();
  };
  Hold(1);
  ds.Open();  // the first packet is enough
  EXPECT_TRUE(ds.Fetching());
  EXPECT_EQ(ds.RecordCount(), 10);
  EXPECT_EQ(grid.Model().rowCount(), 10);
  // The second packet reaches the grid through the event loop while the third is held.
  ASSERT_TRUE(WaitUntilHeld(1));
  Hold(1);
  ASSERT_TRUE(WaitUntilHeld(2));
  ASSERT_TRUE(ProcessUntil([&] { return ds.RecordCount() == 20; }));
  EXPECT_GE(arrivals, 1);
  EXPECT_EQ(grid.Model().rowCount(), 20);
  EXPECT_EQ(ds.RecNo(), 1);  // arrivals do not move the current record
  const QRect cell = grid.visualRect(grid.Model().index(15, 1));
  ASSERT_TRUE(cell.isValid());
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cell.center());
  EXPECT_EQ(ds.RecNo(), 16);
  EXPECT_EQ(CurrentText(ds), RowText(15));
  EXPECT_TRUE(ds.Fetching());  // the click was answered with the rest still on its way
  EXPECT_EQ(waits, 0);
  // Walking to the end waits for the rest, through the wait hook.
  int walked = ds.RecNo() - 1;
  for (; !ds.Eof(); ds.Next()) {
    ASSERT_EQ(CurrentText(ds), RowText(walked)) << "row " << walked;
    ++walked;
  }
  EXPECT_EQ(walked, 729);
  EXPECT_EQ(ds.RecordCount(), 729);
  EXPECT_FALSE(ds.Fetching());
  EXPECT_GE(waits, 1);
  EXPECT_TRUE(ProcessUntil([&] { return grid.Model().rowCount() == 729; }));
}

TEST_F(BackgroundFetchTest, ClosingWhileRowsArriveStopsTheFetchAndAFailureFailsWhatNeedsEveryRow) {
  ds.SetCommandText(kSixfold);
  Hold(1);
  ds.Open();
  ASSERT_TRUE(WaitUntilHeld(1));
  EXPECT_TRUE(ds.Fetching());
  Release();
  ds.Close();  // the worker stops at its next packet
  EXPECT_FALSE(ds.Fetching());
  EXPECT_FALSE(ds.Active());
  // The third row fails on the server once two packets are out (SQLite; PostgreSQL fails before any).
  ds.PacketRecords = 1;
  ds.SetCommandText(QStringLiteral(
      "SELECT WES_URLU, CASE WHEN COD_EMPR = 2 THEN abs((CAST(-9223372036854775807 AS BIGINT) + 1) - "
      "COD_EMPR) ELSE 0 END AS DES_BORD FROM GN_WEBSE ORDER BY COD_EMPR, TIP_SERV"));
  const auto failsWithTheServersMessage = [](const std::function<void()>& step) {
    try {
      step();
    } catch (const rtl::EDatabaseError& e) {
      return !e.Message().isEmpty();
    }
    return false;
  };
  if (qgetenv("BRIVEL_TEST_ENGINE") == "pg") {
    EXPECT_TRUE(failsWithTheServersMessage([&] { ds.Open(); }));
    EXPECT_FALSE(ds.Active());
    return;
  }
  // The second packet is held until the open has returned: the failure cannot overtake it.
  Hold(1);
  ds.Open();
  EXPECT_GE(ds.RecordCount(), 1);
  ASSERT_TRUE(WaitUntilHeld(2));
  Release();
  // Every later need of the whole result fails the same way, until the dataset is closed.
  EXPECT_TRUE(failsWithTheServersMessage([&] { ds.FetchAll(); }));
  EXPECT_EQ(ds.RecordCount(), 2);
  EXPECT_TRUE(failsWithTheServersMessage([&] { ds.Last(); }));
  EXPECT_TRUE(failsWithTheServersMessage([&] { ds.ApplyUpdates(-1); }));
  ds.Close();
  ds.SetCommandText(kSixfold);
  ds.Open();
  ds.FetchAll();
  EXPECT_EQ(ds.RecordCount(), 729);
}

}  // namespace
