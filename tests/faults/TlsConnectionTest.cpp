// TLS between the connection and the application server: the authority named by the server
// identity's CAFile in the registry must have signed the server's certificate. Certificates come
// from a throw-away authority made by scripts/tls-certs for each run.
#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

#include "appserver/server/ServerHost.h"
#include "data/USClientDataSet.h"
#include "data/USDCOMConnection.h"
#include "platform/Registry.h"
#include "rtl/Exceptions.h"
#include "tests/appserver/GrpcTestServer.h"

using namespace brivel::appserver;
using namespace brivel::appserver::testing;

namespace {

// Gives each test its own folder, database and running TLS server. host_ is built from the core
// inside db_ and declared after it, so it is destroyed first, while that core still exists.
class TlsConnection : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    qputenv("XDG_CONFIG_HOME", dir_.filePath(QStringLiteral("config")).toUtf8());
    // The server below presents the certificate made under the first name; the second run supplies
    // an authority that did not sign it. A failed assertion here returns from SetUp and the test
    // body does not run, so host_ is not used while null.
    for (const char* name : {"buena", "ajena"}) {
      QProcess make;
      make.start(QStringLiteral("bash"),
                 {qEnvironmentVariable("BRIVEL_SOURCE_DIR") + QStringLiteral("/scripts/tls-certs"),
                  dir_.path(), QLatin1String(name)});
      ASSERT_TRUE(make.waitForFinished(60000));
      ASSERT_EQ(make.exitCode(), 0) << make.readAllStandardError().toStdString();
    }
    ListenOptions options;
    // Port 0 lets the system pick a free port, so the address to connect to must be read from
    // host_->Address() afterwards.
    options.listen = QStringLiteral("127.0.0.1:0");
    options.tlsCert = File("buena-server.pem");
    options.tlsKey = File("buena-server.key");
    host_ = std::make_unique<ServerHost>(*db_.core, options);
  }
  QString File(const char* name) const { return dir_.filePath(QLatin1String(name)); }
  void Trust(const QString& caFile) {
    TRegistry reg(HKEY_CLASSES_ROOT);
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\CLSID\\") + kNetClassId, true));
    reg.WriteString(QStringLiteral("ProgID"), QString::fromLatin1(kNetProgId));
    // An empty name removes the value rather than storing an empty one, which also clears what an
    // earlier case wrote.
    if (caFile.isEmpty())
      reg.DeleteValue(QStringLiteral("CAFile"));
    else
      reg.WriteString(QStringLiteral("CAFile"), caFile);
  }
  // Connects and logs in as LUIS; the message of the failure, or empty.
  QString LoginThroughTheConnection() {
    // A connection made anew on each call cannot carry over a session opened under another case's
    // settings.
    SDCOMConnection connection;
    connection.SetComputerName(host_->Address());
    connection.SetServerGUID(QString::fromLatin1(kNetClassId));
    connection.SetServerName(QString::fromLatin1(kNetProgId));
    try {
      connection.SetConnected(true);
      QVariantList login{QVariantList{"1", "LUIS", "clave-LUIS", "D", 1, "KGnLgpav", "127.0.0.1", "TCP"},
                         QVariantList(), QString()};
      // A result of 1 counts as a refused login, and its reason is then read from the third
      // element of login.
      if (connection.Invoke(QStringLiteral("ProgramLogin"), login).toInt() == 1)
        return login.value(2).toString();
      SClientDataSet companies;
      companies.SetRemoteServer(&connection);
      companies.SetProviderName(QStringLiteral("DtsPTemporal"));
      companies.SetCommandText(QStringLiteral("SELECT COD_EMPR FROM GN_EMPRE"));
      // Reading a table shows that the session also serves data. No rows gives a text of its own,
      // since an empty string here means success.
      companies.Open();
      return companies.RecordCount() > 0 ? QString() : QStringLiteral("<sin empresas>");
    } catch (const rtl::Exception& e) {
      return e.Message();
    }
  }

  QTemporaryDir dir_;
  TestDatabase db_;
  std::unique_ptr<ServerHost> host_;
};

TEST_F(TlsConnection, TheServerCertificateMustChainToTheAuthorityOfTheSettings) {
  struct Case {
    const char* what;
    QString caFile;
    QString message;  // a part of the refusal; empty: the login works
  } cases[] = {
      {"la autoridad que firmó el certificado", File("buena-ca.pem"), QString()},
      {"otra autoridad", File("ajena-ca.pem"),
       QStringLiteral("El certificado del servidor de aplicaciones en %1 no es de confianza: no lo firma la "
                      "autoridad certificadora %2")
           .arg(host_->Address(), File("ajena-ca.pem"))},
      {"un archivo que no existe", File("no-existe.pem"),
       QStringLiteral("No se pudo leer el certificado ") + File("no-existe.pem")},
      {"sin TLS ante un servidor con TLS", QString(),
       QStringLiteral("No se pudo conectar con el servidor de aplicaciones en ") + host_->Address()},
  };
  // Each turn replaces or removes CAFile while the server stays the same, so the outcome follows
  // from the setting.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Trust(c.caFile);
    const QString message = LoginThroughTheConnection();
    // Every string contains the empty one, so without this branch a failed login would pass the
    // success case.
    if (c.message.isEmpty())
      EXPECT_EQ(message, QString()) << message.toStdString();
    else
      EXPECT_TRUE(message.contains(c.message)) << message.toStdString();
  }
}

}  // namespace
