// The live watch of the log over gRPC, on SQLite and (pg label) PostgreSQL: rows that another
// process writes (brivel-appserver admin import-log) reach the watching session in order and only
// for its companies; a mark resumes after the last row seen; the stream ends with a message when
// the server stops or the user is disabled; brivel-client watch prints the rows as they come.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <mutex>
#include <thread>
#include <tuple>
#include <vector>

#include "tests/appserver/Fetch.h"
#include "tests/appserver/GrpcTestServer.h"
#include "tests/appserver/ServerProcess.h"
#include "tests/support/TimeBounds.h"
#include "wire/GrpcAppServer.h"

using namespace brivel;
using namespace brivel::appserver;
using namespace brivel::appserver::testing;

namespace {

const char* const kColumns = "SELECT COD_EMPR, RMT_LOGE, MEN_RETO FROM GN_LGPAV";

using LogKey = std::pair<int, qint64>;  // company, sequence

// One session's watch on a thread of its own, collecting what arrives.
class Watcher {
 public:
  Watcher(const GrpcTestServer& server, const QString& user, const std::vector<LogKey>& after = {})
      : client_(server.Login(user)) {
    wire::WatchRequest request;
    request.set_provider("SPrvdrGnLgpav");
    request.set_command_text(kColumns);
    for (const auto& [company, sequence] : after) {
      wire::WatchMark* mark = request.add_after();
      mark->set_company(company);
      mark->set_sequence(sequence);
    }
    thread_ = std::thread([this, request] {
      const QString error = ErrorOf([&] {
        client_->WatchRecords(
            request, [this](const wire::WatchPacket& packet) { Take(packet); }, cancel_);
      });
      std::lock_guard lock(mutex_);
      ended_ = true;
      error_ = error;
    });
  }
  ~Watcher() {
    cancel_.Cancel();
    thread_.join();
  }

  // True once the stream is running (its first packet came).
  bool Running() const {
    std::lock_guard lock(mutex_);
    return !fields_.empty();
  }
  std::vector<LogKey> Rows() const {
    std::lock_guard lock(mutex_);
    return rows_;
  }
  bool Ended() const {
    std::lock_guard lock(mutex_);
    return ended_;
  }
  QString Error() const {
    std::lock_guard lock(mutex_);
    return error_;
  }
  QStringList Fields() const {
    std::lock_guard lock(mutex_);
    return fields_;
  }

 private:
  void Take(const wire::WatchPacket& packet) {
    std::lock_guard lock(mutex_);
    for (const wire::FieldDef& f : packet.records().fields()) fields_ << QString::fromStdString(f.name());
    for (const wire::Row& row : packet.records().rows())
      rows_.emplace_back(static_cast<int>(row.values(0).int_value()), row.values(1).int_value());
  }

  std::unique_ptr<wire::IAppServer> client_;
  wire::WatchCancel cancel_;
  mutable std::mutex mutex_;
  QStringList fields_;
  std::vector<LogKey> rows_;
  bool ended_ = false;
  QString error_;
  std::thread thread_;
};

class LogWatchTest : public ::testing::Test {
 protected:
  // Another process writes: the administration's import, as the tables' owner.
  void Admin(const QStringList& args) const {
    const ProgramExit run = RunAppServer(
        QStringList{"admin", "--db", server.db.OwnerUrl(), "--key-file", server.db.Dir() + "/server.key"} +
        args);
    ASSERT_EQ(run.code, 0) << args.join(' ').toStdString() << ": " << run.err.toStdString();
  }

  // Rows of "company,sequence,hour" in one file and one transaction.
  void ImportLog(const QStringList& rows) const {
    static int files = 0;
    const QString path = server.db.Dir() + QStringLiteral("/log-%1.csv").arg(++files);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("COD_EMPR,RMT_LOGE,ACT_HORA,ACT_USUA,ACT_ESTA,COD_RETO,MEN_RETO\n");
    for (const QString& row : rows) {
      const QStringList p = row.split(',');
      file.write(
          QStringLiteral("%1,%2,2026-05-01 %3,INTERFAZ,A,500,Fallo %2\n").arg(p[0], p[1], p[2]).toUtf8());
    }
    file.close();
    Admin({"import-log", path});
  }

  GrpcTestServer server;
};

bool Until(const Watcher& w, const std::function<bool(const Watcher&)>& condition) {
  return brivel::appserver::testing::Eventually([&] { return condition(w); });
}

TEST_F(LogWatchTest, RowsOfAnotherProcessArriveInOrderAndOnlyForTheSessionsCompanies) {
  Watcher ana(server, "ANA");    // company 1
  Watcher luis(server, "LUIS");  // both
  ASSERT_TRUE(Until(ana, &Watcher::Running)) << ana.Error().toStdString();
  ASSERT_TRUE(Until(luis, &Watcher::Running)) << luis.Error().toStdString();
  EXPECT_EQ(ana.Fields(), QStringList({"COD_EMPR", "RMT_LOGE", "MEN_RETO"}));
  // The rows already there (sequences 1 to 3) are not new.
  ImportLog({"2,10,09:00:00", "1,10,09:00:01", "1,11,09:00:02", "2,11,09:00:03", "1,12,09:00:04"});
  ImportLog({"1,13,09:00:05"});

  const std::vector<LogKey> anaRows{{1, 10}, {1, 11}, {1, 12}, {1, 13}};
  const std::vector<LogKey> luisRows{{2, 10}, {1, 10}, {1, 11}, {2, 11}, {1, 12}, {1, 13}};
  ASSERT_TRUE(Until(luis, [](const Watcher& w) { return w.Rows().size() >= 6; }))
      << luis.Error().toStdString();
  ASSERT_TRUE(Until(ana, [](const Watcher& w) { return w.Rows().size() >= 4; })) << ana.Error().toStdString();
  // The other company's rows came in the same transactions, and only to the session that sees them.
  EXPECT_EQ(luis.Rows(), luisRows);
  EXPECT_EQ(ana.Rows(), anaRows);
  EXPECT_FALSE(ana.Ended()) << ana.Error().toStdString();
}

TEST_F(LogWatchTest, AMarkResumesAfterTheLastRowSeen) {
  // Company 1 has sequences 1 and 2, company 2 sequence 3; company 2 has no mark: it starts now.
  Watcher luis(server, "LUIS", {{1, 1}});
  ASSERT_TRUE(Until(luis, [](const Watcher& w) { return !w.Rows().empty(); })) << luis.Error().toStdString();
  ImportLog({"2,20,10:00:00"});
  ASSERT_TRUE(Until(luis, [](const Watcher& w) { return w.Rows().size() >= 2; }))
      << luis.Error().toStdString();
  EXPECT_EQ(luis.Rows(), (std::vector<LogKey>{{1, 2}, {2, 20}}));
}

TEST_F(LogWatchTest, TheStreamEndsWithItsReason) {
  Watcher luis(server, "LUIS");
  Watcher ana(server, "ANA");
  ASSERT_TRUE(Until(luis, &Watcher::Running)) << luis.Error().toStdString();
  ASSERT_TRUE(Until(ana, &Watcher::Running)) << ana.Error().toStdString();

  Admin({"user", "disable", "LUIS"});
  ASSERT_TRUE(Until(luis, &Watcher::Ended));
  EXPECT_TRUE(luis.Error().startsWith("La sesión terminó: el administrador desactivó el usuario LUIS"))
      << luis.Error().toStdString();
  EXPECT_FALSE(ana.Ended()) << ana.Error().toStdString();

  server.host->Shutdown();
  ASSERT_TRUE(Until(ana, &Watcher::Ended));
  EXPECT_EQ(ana.Error(), "El servidor de aplicaciones se detuvo; el seguimiento en vivo terminó");
}

TEST_F(LogWatchTest, RequestsTheWatchCannotServeAreRefused) {
  struct Case {
    const char* provider;
    const char* text;
    bool login;
    const char* refusal;
  };
  const Case cases[] = {
      {"SPrvdrGnWebse", "", true, "El proveedor SPrvdrGnWebse no admite el seguimiento en vivo"},
      {"SPrvdrGnLgpav", "SELECT * FROM GN_LGPAV WHERE COD_RETO <> 0", true,
       "La consulta del seguimiento en vivo"},
      {"SPrvdrGnLgpav", "SELECT COD_EMPR FROM GN_LGPAV", true,
       "La consulta del seguimiento en vivo debe incluir"},
      {"SPrvdrGnLgpav", "", false, "Debe iniciar sesión"},
  };
  ImportLog({"1,30,11:00:00"});  // so that a row shows the missing sequence
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto client = c.login ? server.Login("LUIS") : server.Connect();
    wire::WatchRequest request;
    request.set_provider(c.provider);
    request.set_command_text(c.text);
    request.add_after()->set_company(1);  // from the start: the rows are there at once
    wire::WatchCancel cancel;
    const QString error = ErrorOf([&] {
      client->WatchRecords(
          request, [](const wire::WatchPacket&) {}, cancel);
    });
    EXPECT_TRUE(error.startsWith(QString::fromUtf8(c.refusal))) << error.toStdString();
  }
}

TEST_F(LogWatchTest, TheClientPrintsEachNewRowAsATsvLine) {
  QProcess client;
  client.start(qEnvironmentVariable("BRIVEL_BIN_DIR") + "/brivel-client",
               {"--server", server.Address(), "--user", "ANA", "--password", "clave-ANA", "watch",
                "SPrvdrGnLgpav", kColumns});
  QByteArray out;
  const auto lines = [&] {
    client.waitForReadyRead(100);
    out += client.readAllStandardOutput();
    return out.count('\n');
  };
  ASSERT_TRUE(brivel::appserver::testing::Eventually([&] { return lines() >= 1; }))
      << client.readAllStandardError().toStdString();
  ImportLog({"2,40,12:00:00", "1,40,12:00:01"});
  ASSERT_TRUE(brivel::appserver::testing::Eventually([&] { return lines() >= 2; }))
      << client.readAllStandardError().toStdString();
  client.kill();
  client.waitForFinished(brivel::testing::BoundMs(10000));
  EXPECT_EQ(QString::fromUtf8(out), "COD_EMPR\tRMT_LOGE\tMEN_RETO\n1\t40\tFallo 40\n");
}

}  // namespace
