// The client objects against brivel-docsim as a real HTTP server: every operation of the
// integration contract, the Pavik fetch, and bad replies, each turned into its outcome.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "DocsimProcess.h"
#include "docservice/MTOMClientLibrary.h"
#include "docservice/SMTOMServiceManager.h"
#include "docservice/SoapErrors.h"
#include "docservice/TransportSettings.h"
#include "tests/support/TimeBounds.h"

using brivel::docservice::ProcessTransportSettings;
using brivel::docservice::TransportSettings;

namespace {

// One byte over 3 MiB, so the size is no round block and lies far above the reply limit set in a
// later test. PatternBytes depends on its arguments alone, so it can run during static
// initialisation whatever the order in which the files are initialised.
const QByteArray kActa = PatternBytes(3 * 1024 * 1024 + 1, 1);
const QString kActaKey = "1/0/25/KGnLgpav/0/0";

// Puts the documents the tests use into a docsim folder.
void AddTestDocuments(DocsimProcess& docsim) {
  docsim.AddDocument("20240000123456", "EXP-2024-01", "DOC-7", kActaKey, "a/acta.pdf", "acta.pdf", kActa);
  docsim.AddDocument("1234.0", " E2 ", "9", "", "b.txt", "b.txt", "hola");
  docsim.AddDocument("77", "E3", "1", "2/0/1/KGnLgpav/0/0", "borrar.txt", "borrar.txt", "adios");
  docsim.AddDocument("78", "E4", "1", "1/0/99/KGnLgpav/0/0", "falta.pdf", "falta.pdf", "x");
  // AddDocument has just written this file; removing it leaves an index row that points at
  // nothing.
  QFile::remove(QDir(docsim.Root()).filePath("falta.pdf"));
  docsim.AddDocument("79", "E5", "1", "", "../fuera.txt", "fuera.txt", "");
}

// Fixes the other key parts to the values used in the index, so a test picks a document by empresa
// and registro: 1 and 25 match 1/0/25/KGnLgpav/0/0.
void SetKey(T_KEY_HEADER& key, int empresa, int registro) {
  key.EMPRESA = empresa;
  key.EMPLEADO = 0;
  key.REGISTRO = registro;
  key.PROGRAMA = "KGnLgpav";
  key.TIPOLOGIA = 0;
  key.PID = 0;
  key.USUARIO = "ADMIN";
  key.PASSWORD = "secreto";
}

// Restores the process transport settings after a test changed them.
struct SettingsGuard {
  // A copy, needed because ProcessTransportSettings() gives access to the shared settings
  // themselves. The destructor puts it back even when a failed ASSERT leaves the test early.
  TransportSettings saved = ProcessTransportSettings();
  ~SettingsGuard() { ProcessTransportSettings() = saved; }
};

// Shares one server process among the tests of this suite, so what a test stores or deletes stays
// in place for the later ones. Tests that need a fault start their own DocsimProcess.
class ClientAgainstDocsim : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    docsim_ = new DocsimProcess();
    ASSERT_TRUE(docsim_->Running()) << docsim_->Output().toStdString();
    // The index rows are appended while the server is already running, and the tests count on it
    // finding them.
    AddTestDocuments(*docsim_);
  }
  static void TearDownTestSuite() {
    delete docsim_;
    docsim_ = nullptr;
  }
  static QString Url() { return docsim_->Url(); }

  static DocsimProcess* docsim_;
};

DocsimProcess* ClientAgainstDocsim::docsim_ = nullptr;

}  // namespace

TEST_F(ClientAgainstDocsim, EveryOperationOfTheIntegrationContract) {
  THTTPrioClientObject client;
  const auto online = client.IsServiceOnline(Url());
  EXPECT_EQ(online->CODIGO_SALIDA.Value(), 0) << online->DESCRIPCION_SALIDA.Value().toStdString();
  EXPECT_EQ(client.SALIDA->CODIGO_SALIDA.Value(), 0);
  EXPECT_EQ(client.SALIDA->DESCRIPCION_SALIDA.Value(), online->DESCRIPCION_SALIDA.Value());

  const auto viewer = client.GetURLDocumentViewerOnServer(Url());
  EXPECT_EQ(viewer->CODIGO_SALIDA.Value(), 0);
  EXPECT_TRUE(viewer->DESCRIPCION_SALIDA.Value().startsWith("http://127.0.0.1:"));
  // Both checks overwrite SALIDA, which now holds the viewer's reply instead of the online one.
  EXPECT_EQ(client.SALIDA->DESCRIPCION_SALIDA.Value(), viewer->DESCRIPCION_SALIDA.Value());
  EXPECT_EQ(client.GetInterfaceInstalledOnServer(Url()), 1);

  SetKey(*client.KEY, 1, 25);
  EXPECT_EQ(client.GetFileNameByKey(Url()), "acta.pdf");
  EXPECT_EQ(client.GetFileUploadByKey(Url()), kActa);
  SetKey(*client.KEY, 1, 99);  // indexed, but its file is gone: outcome code 3
  // A failed lookup comes back as an empty name or an empty array, with no exception and no code
  // in the return value.
  EXPECT_EQ(client.GetFileNameByKey(Url()), "");
  EXPECT_TRUE(client.GetFileUploadByKey(Url()).isEmpty());

  // Load, read back, delete, and the key is gone.
  SetKey(*client.KEY, 5, 77);
  const QByteArray upload = PatternBytes(100'000, 5);
  const auto loaded = client.LoadInIntegrationServer(upload, Url());
  EXPECT_EQ(loaded->CODIGO_SALIDA.Value(), 0) << loaded->DESCRIPCION_SALIDA.Value().toStdString();
  EXPECT_EQ(client.GetFileUploadByKey(Url()), upload);
  EXPECT_EQ(client.DeleteFileByKey(Url())->CODIGO_SALIDA.Value(), 0);
  // Deleting the same key twice shows that the first call really removed the document: the second
  // gives -1.
  const auto again = client.DeleteFileByKey(Url());
  EXPECT_EQ(again->CODIGO_SALIDA.Value(), -1);
  EXPECT_TRUE(again->DESCRIPCION_SALIDA.Value().contains("No existe"))
      << again->DESCRIPCION_SALIDA.Value().toStdString();
  EXPECT_TRUE(client.GetFileUploadByKey(Url()).isEmpty());

  // Only the two checks record their outcome.
  EXPECT_EQ(client.SALIDA->DESCRIPCION_SALIDA.Value(), viewer->DESCRIPCION_SALIDA.Value());
}

TEST_F(ClientAgainstDocsim, PavikFetchBySearchKeyKeepsAnEarlierFailure) {
  struct Case {
    double radicado;
    QString expediente, identificador;
    QByteArray expected;  // empty: nothing found
  };
  // The order matters: two hits, two misses, then the first hit again. That last fetch returns its
  // document, yet SALIDA keeps the -1 of the misses, because a successful fetch does not reset it.
  // The expected codes are 0, 0, -1, -1, -1.
  const Case cases[] = {
      {20240000123456.0, "EXP-2024-01", "DOC-7", kActa},
      {1234, "E2", "9", "hola"},  // stored as 1234.0 with spaces around E2
      {1234, "E2", "8", {}},
      {79, "E5", "1", {}},  // its FILE leaves the folder: not indexed
      {20240000123456.0, "EXP-2024-01", "DOC-7", kActa},
  };
  THTTPrioPavikClientObject pavik;
  pavik.URL = Url();
  bool failed = false;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.identificador.toStdString());
    pavik.SKEY->Radicado = c.radicado;
    pavik.SKEY->Expediente = c.expediente;
    pavik.SKEY->Identificador = c.identificador;
    EXPECT_EQ(pavik.GetFileUploadByKey(), c.expected);
    // Latches at the first miss, as SALIDA is expected to do; this needs the same client object
    // for the whole loop.
    failed = failed || c.expected.isEmpty();
    EXPECT_EQ(pavik.SALIDA->CODIGO_SALIDA.Value(), failed ? -1 : 0);
    if (failed) {
      EXPECT_TRUE(pavik.SALIDA->DESCRIPCION_SALIDA.Value().contains("No existe"));
    }
  }

  pavik.KEY->GUID = "5d1f6a8e-0000-4000-8000-000000000001";
  pavik.KEY->FileName = "carta.pdf";
  // Unlike a fetch, a load replaces SALIDA with its own outcome, so the earlier -1 becomes 0.
  const auto loaded = pavik.LoadInIntegrationServer("%PDF-1.4");
  EXPECT_EQ(loaded->CODIGO_SALIDA.Value(), 0);
  EXPECT_EQ(pavik.SALIDA->CODIGO_SALIDA.Value(), 0);
  EXPECT_EQ(pavik.SALIDA->DESCRIPCION_SALIDA.Value(), loaded->DESCRIPCION_SALIDA.Value());
}

// Works one level below the client objects. Here a failure is an exception: ESoapFault when the
// server answered with a refusal, ESoapTransportError when the service could not be reached. The
// client objects turn such failures into code -1 or an empty result.
TEST_F(ClientAgainstDocsim, ContractOperationsRaiseFaultsAndTransportErrors) {
  using namespace brivel::docservice;
  T_KEY_SEARCH_PAVIK unknown;
  unknown.Radicado = 1;
  const auto proxy = OpenHTTPRIOServiceManager(false, Url(), nullptr);
  proxy->SendHeader(unknown);
  try {
    proxy->GetFileUploadByKey();
    // Reached when the call returns without throwing. A try block is used instead of EXPECT_THROW
    // so that the message and the fault code can be checked.
    ADD_FAILURE() << "no fault";
  } catch (const ESoapFault& fault) {
    EXPECT_TRUE(fault.Message().contains("No existe")) << fault.what();
    EXPECT_EQ(fault.FaultCode(), "SOAP-ENV:Client");
  }
  // The stand-in knows only the integration contract: the other service's call is refused.
  EXPECT_THROW(OpenMTOMServiceManager(Url())->IsServiceOnline(), ESoapFault);
  EXPECT_THROW(OpenHTTPRIOServiceManager(false, "http://127.0.0.1:1/x.svc", nullptr)->IsServiceOnline(),
               ESoapTransportError);
  EXPECT_EQ(OpenHTTPRIOServiceManager(false, Url(), nullptr)->GetInterfaceInstalledOnServer(), 1);
}

TEST_F(ClientAgainstDocsim, ReplyAboveTheSizeLimitIsATransportFailure) {
  SettingsGuard guard;
  // 65,536 bytes against a document of 3,145,729, so the fetch must fail while the short reply to
  // IsServiceOnline still fits.
  ProcessTransportSettings().maxReplyBytes = 64 * 1024;
  THTTPrioPavikClientObject pavik;
  pavik.URL = Url();
  pavik.SKEY->Radicado = 20240000123456.0;
  pavik.SKEY->Expediente = "EXP-2024-01";
  pavik.SKEY->Identificador = "DOC-7";
  EXPECT_TRUE(pavik.GetFileUploadByKey().isEmpty());
  EXPECT_EQ(pavik.SALIDA->CODIGO_SALIDA.Value(), -1);
  EXPECT_TRUE(pavik.SALIDA->DESCRIPCION_SALIDA.Value().contains("supera el límite"));
  // Small replies still pass.
  THTTPrioClientObject client;
  EXPECT_EQ(client.IsServiceOnline(Url())->CODIGO_SALIDA.Value(), 0);
}

TEST(ClientFailures, ServiceDownGivesTheTransportErrorEverywhere) {
  // Nothing is expected to listen on port 1 of the local machine, so the connection fails.
  const QString url = "http://127.0.0.1:1/SHTTPRIOServiceManager.svc";
  THTTPrioClientObject client;
  const auto online = client.IsServiceOnline(url);
  EXPECT_EQ(online->CODIGO_SALIDA.Value(), -1);
  EXPECT_TRUE(online->DESCRIPCION_SALIDA.Value().contains("Nada atiende en"))
      << online->DESCRIPCION_SALIDA.Value().toStdString();
  EXPECT_EQ(client.SALIDA->CODIGO_SALIDA.Value(), -1);
  EXPECT_EQ(client.SALIDA->DESCRIPCION_SALIDA.Value(), online->DESCRIPCION_SALIDA.Value());
  // The operations signal the same failure in their own return types: -1 for the number, an empty
  // string or array, and code -1 in an outcome object.
  EXPECT_EQ(client.GetInterfaceInstalledOnServer(url), -1);
  EXPECT_EQ(client.GetFileNameByKey(url), "");
  EXPECT_TRUE(client.GetFileUploadByKey(url).isEmpty());
  EXPECT_EQ(client.DeleteFileByKey(url)->CODIGO_SALIDA.Value(), -1);
  // Only web addresses are followed.
  EXPECT_EQ(client.IsServiceOnline("file:///etc/passwd")->CODIGO_SALIDA.Value(), -1);
}

TEST(ClientFailures, HttpsWithAnUntrustedCertificateIsRefused) {
  QTemporaryDir dir;
  const QString cert = dir.filePath("c.pem"), key = dir.filePath("k.pem");
  ASSERT_EQ(QProcess::execute("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key,
                                          "-out", cert, "-days", "1", "-subj", "/CN=127.0.0.1", "-addext",
                                          "subjectAltName=IP:127.0.0.1"}),
            0);
  QProcess server;
  server.setProcessChannelMode(QProcess::MergedChannels);
  // Port 0 lets the system pick a free one; the real number has to be read from the ACCEPT line.
  server.start("openssl", {"s_server", "-accept", "127.0.0.1:0", "-cert", cert, "-key", key, "-www"});
  QString banner, port;
  const QRegularExpression accept("ACCEPT 127\\.0\\.0\\.1:(\\d+)");
  // Output can arrive in pieces, so it is gathered in banner and matched as a whole. The loop ends
  // when the port is found or a wait brings nothing.
  while (port.isEmpty() && server.waitForReadyRead(brivel::testing::BoundMs(10'000))) {
    banner += QString::fromUtf8(server.readAll());
    if (const auto m = accept.match(banner); m.hasMatch()) port = m.captured(1);
  }
  ASSERT_FALSE(port.isEmpty()) << banner.toStdString();
  THTTPrioClientObject client;
  const auto online = client.IsServiceOnline("https://127.0.0.1:" + port + "/SHTTPRIOServiceManager.svc");
  EXPECT_EQ(online->CODIGO_SALIDA.Value(), -1);
  EXPECT_TRUE(online->DESCRIPCION_SALIDA.Value().contains("conexión segura"))
      << online->DESCRIPCION_SALIDA.Value().toStdString();
  server.kill();
  // The server does not end by itself; waiting after the kill keeps the QProcess from being
  // destroyed while its child still runs.
  server.waitForFinished();
}

TEST(ClientFailures, BadRepliesBecomeOutcomesWithoutHanging) {
  struct Case {
    const char* fault;
    const char* onlineMessage;  // fragment of IsServiceOnline's description
    bool fetchFails;            // whether the Pavik fetch records -1
  };
  const Case cases[] = {
      {"http500", "error HTTP 500", true},
      {"truncated", "incompleto", true},
      {"drop", "incompleta", true},
      {"slow", "no respondió en", true},
      {"namespace", "Respuesta inesperada", true},
      {"nil", "no devolvió el resultado", false},  // a nil byte array is an empty document
  };
  SettingsGuard guard;
  ProcessTransportSettings().replyTimeoutMs = 1500;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    // The slow reply outlasts the bound below on every build.
    DocsimProcess docsim({"--fault", c.fault, "--delay", QString::number(brivel::testing::BoundMs(60'000))});
    ASSERT_TRUE(docsim.Running());
    AddTestDocuments(docsim);
    QElapsedTimer timer;
    timer.start();
    THTTPrioClientObject client;
    const auto online = client.IsServiceOnline(docsim.Url());
    EXPECT_EQ(online->CODIGO_SALIDA.Value(), -1);
    EXPECT_TRUE(online->DESCRIPCION_SALIDA.Value().contains(QString::fromUtf8(c.onlineMessage)))
        << online->DESCRIPCION_SALIDA.Value().toStdString();
    // With a nil result the number reads as 0; the other faults give -1.
    EXPECT_EQ(client.GetInterfaceInstalledOnServer(docsim.Url()), std::string(c.fault) == "nil" ? 0 : -1);

    THTTPrioPavikClientObject pavik;
    pavik.URL = docsim.Url();
    pavik.SKEY->Radicado = 20240000123456.0;
    pavik.SKEY->Expediente = "EXP-2024-01";
    pavik.SKEY->Identificador = "DOC-7";
    EXPECT_TRUE(pavik.GetFileUploadByKey().isEmpty());
    // The fetch returns no bytes in all six cases, so SALIDA is what tells a failed fetch from an
    // empty document.
    EXPECT_EQ(pavik.SALIDA->CODIGO_SALIDA.Value(), c.fetchFails ? -1 : 0);
    // The slow case makes three calls that each wait out the 1.5 second limit, about 4.5 seconds
    // together, which leaves room below 15. The timer starts once the server is up, so its
    // start-up does not count.
    EXPECT_LT(timer.elapsed(), brivel::testing::BoundMs(15'000));
  }
}

TEST(DocCommands, OnlineAndFetchExitCodes) {
  DocsimProcess docsim;
  ASSERT_TRUE(docsim.Running());
  AddTestDocuments(docsim);
  QTemporaryDir out;
  const QString target = out.filePath("acta.pdf");
  struct Case {
    QStringList args;
    bool succeeds;
    const char* stderrFragment;
  };
  // The rows cover a success and a failure for both commands, then a RADICADO that is no number
  // and a call with missing arguments.
  const Case cases[] = {
      {{"doc", "online", docsim.Url()}, true, ""},
      {{"doc", "online", "http://127.0.0.1:1/SHTTPRIOServiceManager.svc"}, false, "Nada atiende en"},
      {{"doc", "fetch", docsim.Url(), "20240000123456", "EXP-2024-01", "DOC-7", target}, true, ""},
      {{"doc", "fetch", docsim.Url(), "20240000123456", "EXP-2024-01", "OTRO", out.filePath("x")},
       false,
       "No existe"},
      {{"doc", "fetch", docsim.Url(), "abc", "E", "I", out.filePath("x")}, false, "RADICADO"},
      {{"doc", "fetch", docsim.Url()}, false, "uso"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    QProcess p;
    p.start(QDir(BinDir()).filePath("brivel-client"), c.args);
    ASSERT_TRUE(p.waitForFinished(60'000));
    const QString err = QString::fromUtf8(p.readAllStandardError());
    EXPECT_EQ(p.exitCode() == 0, c.succeeds) << err.toStdString();
    // An empty fragment is contained in every string, so the successful rows put no condition on
    // stderr.
    EXPECT_TRUE(err.contains(QString::fromUtf8(c.stderrFragment))) << err.toStdString();
  }
  QFile fetched(target);
  ASSERT_TRUE(fetched.open(QIODevice::ReadOnly));
  EXPECT_EQ(fetched.readAll(), kActa);
  // Two failing fetches name x as their target, and neither may leave a file there, not even an
  // empty one.
  EXPECT_FALSE(QFile::exists(out.filePath("x")));
}
