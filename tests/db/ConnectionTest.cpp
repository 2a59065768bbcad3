// The connection: where ComputerName and the registry point, the identity check, a real gRPC
// server, and late-bound calls whose arguments come back by reference.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "appserver/server/ServerHost.h"
#include "platform/Registry.h"
#include "platform/db/TClientDataSet.h"
#include "platform/db/TDCOMConnection.h"
#include "rtl/Exceptions.h"
#include "tests/db/AppServerFixture.h"

namespace {

// Drives TDCOMConnection from target lookup to a live call. Target() takes host and port from
// ComputerName, falls back to the registry entry of the class and then to a default.
// SetConnected(true) uses that target, or a Connector installed by the test, and raises when the
// far side does not confirm the class and program asked for. Once connected, Invoke and client
// datasets go through the same connection. The registry used here lives in a temporary directory,
// so the settings must be in place before the registry is read.
const QString kClassId = QStringLiteral("{907B211F-16A9-4557-B3AA-A2F27DB79C17}");
const QString kProgId = QStringLiteral("KGnLgpavBD.KGnLgpav");

class ConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override { qputenv("XDG_CONFIG_HOME", config.path().toUtf8()); }
  void RegisterPort(int port) {
    // Writes both directions: class to port and program name, and program name back to class.
    // Target() needs the second to resolve a bare server name.
    TRegistry reg(HKEY_CLASSES_ROOT);
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\CLSID\\") + kClassId, true));
    reg.WriteInteger(QStringLiteral("Port"), port);
    reg.WriteString(QStringLiteral("ProgID"), kProgId);
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\") + kProgId, true));
    reg.WriteString(QStringLiteral("CLSID"), kClassId);
  }
  QTemporaryDir config;
};

TEST_F(ConnectionTest, TargetComesFromComputerNameThenTheRegistryThenTheDefault) {
  TDCOMConnection c;
  c.SetServerGUID(kClassId);
  struct Case {
    const char* computer;
    int registryPort;  // 0: none registered
    const char* host;
    int port;
  };
  const Case cases[] = {
      {"", 0, "127.0.0.1", 21100},
      {"servidor", 0, "servidor", 21100},
      {"servidor", 23000, "servidor", 23000},
      {"servidor:24000", 23000, "servidor", 24000},
      {"  ", 23000, "127.0.0.1", 23000},
  };
  // The order of the cases matters: nothing removes a registered port, so the two cases without
  // one must run first. An explicit port wins, so "servidor:24000" gives 24000 although 23000 is
  // registered.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.computer);
    if (k.registryPort) RegisterPort(k.registryPort);
    c.SetComputerName(QString::fromLatin1(k.computer));
    const TConnectTarget t = c.Target();
    EXPECT_EQ(t.host, QString::fromLatin1(k.host));
    EXPECT_EQ(t.port, k.port);
    EXPECT_EQ(t.classId, kClassId);
  }
  c.SetComputerName(QStringLiteral("servidor:puerto"));
  EXPECT_THROW(c.Target(), rtl::EDatabaseError);
  // The class of a programmatic identifier comes from the registry too.
  TDCOMConnection byName;
  byName.SetServerName(kProgId);
  EXPECT_EQ(byName.Target().classId, kClassId);
  EXPECT_EQ(TDCOMConnection::ProgIdOfClassId(kClassId), kProgId);
}

TEST_F(ConnectionTest, ServerMustConfirmTheIdentityAskedFor) {
  brivel::testing::AppServerFixture server;
  TDCOMConnection c;
  // Replaces the network with an in-process server that is handed the identity from the target, so
  // the check runs without a socket.
  c.Connector = [&](const TConnectTarget& t) -> std::unique_ptr<brivel::wire::IAppServer> {
    return std::make_unique<brivel::appserver::LocalAppServer>(server.Core(), t.classId, t.progId);
  };
  c.SetServerGUID(QStringLiteral("{00000000-1111-2222-3333-444444444444}"));
  c.SetServerName(QStringLiteral("Otro.Servidor"));
  EXPECT_THROW(c.SetConnected(true), rtl::EDatabaseError);
  EXPECT_FALSE(c.Connected());
  // The refused attempt left the connection closed, so the same object can be given another
  // identity and tried again.
  c.SetServerGUID(kClassId);
  c.SetServerName(kProgId);
  c.SetConnected(true);
  EXPECT_TRUE(c.Connected());
}

TEST_F(ConnectionTest, RealGrpcServerAnswersLateBoundCallsByReference) {
  brivel::testing::AppServerFixture server;
  brivel::appserver::ListenOptions listen;
  // Port 0 lets the system choose a free port; host.Port() gives the real one.
  listen.listen = QStringLiteral("127.0.0.1:0");
  brivel::appserver::ServerHost host(server.Core(), listen);
  TDCOMConnection c;
  c.SetComputerName(QStringLiteral("127.0.0.1:%1").arg(host.Port()));
  c.SetServerGUID(kClassId);
  c.SetServerName(kProgId);
  c.SetConnected(true);
  ASSERT_TRUE(c.Connected());
  // Invoke writes into this list, so it must be a variable that outlives the call.
  QVariantList args{QVariantList{QStringLiteral("NADIE"), QStringLiteral("mala")}, QVariant(), QString()};
  const QVariant result = c.Invoke(QStringLiteral("ProgramLogin"), args);
  EXPECT_EQ(result.toInt(), 1);
  EXPECT_FALSE(args[2].toString().isEmpty());  // the reason came back in the third argument
  // Before a login the providers do not answer; the failure reaches the dataset as an error.
  TClientDataSet ds;
  // The dataset is declared after the connection and so is destroyed before it.
  ds.SetRemoteServer(&c);
  ds.SetProviderName(QStringLiteral("DtsPTemporal"));
  ds.SetCommandText(QStringLiteral("SELECT * FROM GN_EMPRE"));
  EXPECT_THROW(ds.Open(), rtl::EDatabaseError);
  EXPECT_FALSE(ds.Active());
  c.SetConnected(false);
  host.Shutdown();
  // Nobody listens any more.
  TDCOMConnection gone;
  gone.SetComputerName(QStringLiteral("127.0.0.1:%1").arg(host.Port()));
  gone.SetServerGUID(kClassId);
  EXPECT_THROW(gone.SetConnected(true), rtl::EDatabaseError);
  EXPECT_FALSE(gone.Connected());
}

}  // namespace
