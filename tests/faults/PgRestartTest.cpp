// PostgreSQL stopped and started again under a running server with open sessions, on a cluster of
// the test's own (made as the test script makes its own, so the test can stop it): during the
// outage every call says the database does not answer, an apply caught inside its transaction
// leaves nothing behind, and afterwards each session's next call works without a new login.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "rtl/Exceptions.h"
#include "tests/appserver/Fetch.h"
#include "tests/appserver/GrpcTestServer.h"
#include "tests/appserver/ServerProcess.h"
#include "tests/faults/HeldApply.h"
#include "tests/faults/OwnCluster.h"

using namespace brivel;
using namespace brivel::appserver;
using namespace brivel::appserver::testing;

namespace {

constexpr int kRows = 1000;
const QString kNotAnswering = QStringLiteral("La base de datos no responde: ");

const QString kLog = QStringLiteral("SELECT COD_EMPR FROM GN_LGPAV");

}  // namespace

TEST(PgRestart, OpenSessionsWorkAgainAfterTheDatabaseRestartsAndSayItIsDownMeanwhile) {
  if (!UsingPostgres()) GTEST_SKIP() << "solo con PostgreSQL (etiqueta pg)";
  OwnCluster cluster;
  ASSERT_TRUE(cluster.Started());
  cluster.Export();
  TestDatabase db;
  AddTreeRows(db, kRows);
  db.core.reset();  // the server process owns the database now
  // Fewer connections than sessions: the sessions share them.
  ServerProcess server(db.Url(), db.Dir() + "/server.key", {"--max-connections", "2"});
  struct Open {
    const char* user;
    size_t logRows;  // rows of the granted companies
    std::unique_ptr<wire::IAppServer> client;
  };
  std::vector<Open> sessions;
  for (auto [user, rows] : {std::pair{"LUIS", 3}, {"ANA", 2}, {"AUDI", 1}}) {
    auto client = wire::ConnectGrpc(server.Address(), kNetClassId, kNetProgId);
    ASSERT_EQ(ProgramLogin(*client, user, QStringLiteral("clave-") + user, 0), 0) << user;
    sessions.push_back({user, size_t(rows), std::move(client)});
  }
  for (Open& s : sessions) EXPECT_EQ(Fetch(*s.client, "DtsPTemporal", kLog).rows.size(), s.logRows) << s.user;

  // An apply of 1,000 rows held inside its transaction (the test locks the last row) when the
  // database stops.
  wire::IAppServer& luis = *sessions[0].client;
  HeldApply apply(db, luis, kRows);
  ASSERT_TRUE(apply.Start(luis)) << "la aplicación no llegó a la última fila";
  cluster.Stop();
  // Whole or nothing: the apply fails with the database's words and leaves nothing, or, when the
  // stopping database ends the lock's holder first and the apply's statements were already sent
  // (pipelined), it commits whole before its own backend ends.
  const QString applyError = ErrorOf([&] { apply.Outcome(); });
  const bool appliedWhole = applyError.isEmpty();
  if (!appliedWhole) EXPECT_TRUE(applyError.startsWith(kNotAnswering)) << applyError.toStdString();
  apply.Release();

  // Down: every call says so, with the engine's reason.
  for (Open& s : sessions) {
    SCOPED_TRACE(s.user);
    const QString read = ErrorOf([&] { Fetch(*s.client, "DtsPTemporal", kLog); });
    EXPECT_TRUE(read.startsWith(kNotAnswering)) << read.toStdString();
    EXPECT_GT(read.size(), kNotAnswering.size());
    QVariantList group{QVariantList{"UPDATE GN_ARBOL SET NOM_ARBO = 'Otro' WHERE COD_ARBO = 1"}, QVariant(),
                       QString()};
    const QString invoked = ErrorOf([&] { Call(*s.client, "EjecutarSQL", group); });
    EXPECT_TRUE(invoked.startsWith(kNotAnswering)) << invoked.toStdString();
  }
  EXPECT_TRUE(ErrorOf([&] { luis.ApplyUpdates(apply.Request()); }).startsWith(kNotAnswering));

  // Back: the next call of each session works, in its own scope, without a new login.
  cluster.Start();
  for (Open& s : sessions) {
    SCOPED_TRACE(s.user);
    Result rows;
    const QString error = ErrorOf([&] { rows = Fetch(*s.client, "DtsPTemporal", kLog); });
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(rows.rows.size(), s.logRows);
  }
  // The interrupted apply left nothing and, applied again, applies whole; or it was whole already.
  if (!appliedWhole) {
    EXPECT_EQ(db.Scalar("SELECT SUM(CAN_NIVE) FROM GN_ARBOL").toInt(), 0);
    EXPECT_EQ(luis.ApplyUpdates(apply.Request()).error_count(), 0);
  }
  EXPECT_EQ(db.Scalar("SELECT SUM(CAN_NIVE) FROM GN_ARBOL").toInt(), kRows);
  // The operator finds each connection the restart ended in the server's log.
  EXPECT_TRUE(server.Log().contains(QStringLiteral("conexión con la base de datos perdida: ")));
}
