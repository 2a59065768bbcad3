// Hostile peers: a loopback server sending replies built to exhaust the client's stack, memory or
// patience, and raw requests built to do the same to brivel-docsim. Each case ends in a clear
// outcome or refusal, in bounded time, and the peer under attack keeps working.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QUrl>

#include "DocsimProcess.h"
#include "LoopbackHttp.h"
#include "docservice/MTOMClientLibrary.h"
#include "docservice/TransportSettings.h"
#include "tests/support/TimeBounds.h"

using brivel::docservice::ProcessTransportSettings;
using brivel::docservice::TransportSettings;
using brivel::testing::BoundMs;

namespace {

// Bodies go between these two as raw text, so each must close its own elements and declare its own
// prefixes; only s is bound.
const QByteArray kEnvelopeStart =
    "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>";
const QByteArray kEnvelopeEnd = "</s:Body></s:Envelope>";

// Nested(2) has <a><a></a></a> as its body. Each level costs 7 bytes, so 300000 levels make about
// 2.1 MB: below the 4000000-byte request limit set further down, which leaves the depth, not the
// size, as the thing refused.
QByteArray Nested(int depth) {
  return kEnvelopeStart + QByteArray("<a>").repeated(depth) + QByteArray("</a>").repeated(depth) +
         kEnvelopeEnd;
}

// The description holds a non-ASCII letter, so the control case also shows that UTF-8 text reaches
// the outcome intact.
QByteArray OnlineReply() {
  return kEnvelopeStart +
         "<r:IsServiceOnlineResponse xmlns:r=\"Corvatek.HTTPRIO.Documentation\" "
         "xmlns:d=\"http://schemas.datacontract.org/2004/07/HTTPRIOServiceManager\"><r:IsServiceOnlineResult>"
         "<d:CODIGO_SALIDA>0</d:CODIGO_SALIDA><d:DESCRIPCION_SALIDA>en línea</d:DESCRIPCION_SALIDA>"
         "</r:IsServiceOnlineResult></r:IsServiceOnlineResponse>" +
         kEnvelopeEnd;
}

// Copies the process-wide settings when built and puts them back when destroyed, however the test
// ends, so shortened time-outs don't leak into later tests.
struct SettingsGuard {
  TransportSettings saved = ProcessTransportSettings();
  ~SettingsGuard() { ProcessTransportSettings() = saved; }
};

// The URL must name its port: QUrl::port() gives -1 otherwise, which the cast would turn into
// 65535.
quint16 PortOf(const QString& url) {
  return quint16(QUrl(url).port());
}

}  // namespace

TEST(HostileReplies, EndInAnOutcomeWithTheirReason) {
  // The client's limits, stretched on slow builds so that only the trickle (some 40 s of it) meets
  // the deadline.
  const int silenceMs = BoundMs(1000), deadlineMs = BoundMs(2500);
  struct Case {
    const char* name;
    HostileServer::Script script;
    int code;
    QString fragment;  // of the outcome's description
  };
  const Case cases[] = {
      {"control", {HttpReplyBytes(OnlineReply())}, 0, "en línea"},
      {"300000 nested elements", {HttpReplyBytes(Nested(300'000))}, -1, "más de 256 niveles"},
      {"nested fault", {HttpReplyBytes(Nested(300'000), 500)}, -1, "error HTTP 500"},
      {"300000 siblings",
       {HttpReplyBytes(kEnvelopeStart + QByteArray("<a/>").repeated(300'000) + kEnvelopeEnd)},
       -1,
       "más de 100000 elementos"},
      {"20 MB of text",
       {HttpReplyBytes(kEnvelopeStart + "<a>" + QByteArray(20 * 1024 * 1024, 'x') + "</a>" + kEnvelopeEnd)},
       -1,
       "supera el límite de"},
      // Data keeps moving, a byte every 100 ms, so only the whole-call deadline stops it.
      {"one byte at a time",
       {HttpReplyBytes(OnlineReply()), 1, 100},
       -1,
       QStringLiteral("no completó la respuesta en %1 ms").arg(deadlineMs)},
  };
  SettingsGuard guard;
  ProcessTransportSettings().replyTimeoutMs = silenceMs;
  ProcessTransportSettings().replyDeadlineMs = deadlineMs;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HostileServer server(c.script);
    QElapsedTimer timer;
    timer.start();
    THTTPrioClientObject client;
    const auto online = client.IsServiceOnline(server.Url());
    EXPECT_EQ(online->CODIGO_SALIDA.Value(), c.code);
    EXPECT_TRUE(online->DESCRIPCION_SALIDA.Value().contains(c.fragment))
        << online->DESCRIPCION_SALIDA.Value().toStdString();
    // Only a hang bound (the slowest case takes the deadline): the deadline itself shows in the
    // trickling case's message.
    EXPECT_LT(timer.elapsed(), BoundMs(30'000));
  }
}

// One brivel-docsim process serves all tests of the suite, so whatever a test leaves in it, such
// as uploaded documents, is still there for the next one.
class HostileRequests : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The limits are small enough to reach quickly: three idle sockets fill the connection cap,
    // and 150000 bytes hold one 100000-byte document but not two.
    docsim_ = new DocsimProcess({"--max-connections", "3", "--idle-timeout", "1000", "--request-timeout",
                                 "3000", "--max-request-bytes", "4000000", "--max-upload-bytes", "150000"});
    ASSERT_TRUE(docsim_->Running()) << docsim_->Output().toStdString();
  }
  static void TearDownTestSuite() {
    delete docsim_;
    docsim_ = nullptr;
  }
  static quint16 Port() { return PortOf(docsim_->Url()); }
  // Makes a complete call with a new client. It goes last in a test, to show that the refusals
  // before it left the process able to work.
  static void ExpectStillServing() {
    THTTPrioClientObject client;
    EXPECT_EQ(client.IsServiceOnline(docsim_->Url())->CODIGO_SALIDA.Value(), 0);
  }

  static DocsimProcess* docsim_;
};

DocsimProcess* HostileRequests::docsim_ = nullptr;

TEST_F(HostileRequests, AreRefusedOrClosedInBoundedTime) {
  const QByteArray post = "POST /SHTTPRIOServiceManager.svc HTTP/1.1\r\nHost: x\r\n";
  const auto soap = [&](const QByteArray& body) {
    return post + "Content-Type: text/xml\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\n\r\n" + body;
  };
  const QByteArray bigHeader = post + "X-Relleno: " + QByteArray(70'000, 'a') + "\r\n\r\n";
  // A header that never ends, a byte every 200 ms: a minute of it unless the request time-out
  // (3 s) closes the connection, which ends the sending too.
  QList<QByteArray> trickle;
  for (char ch : QByteArray("POST / HTTP/1.1\r\nX: ") + QByteArray(280, 'a')) trickle << QByteArray(1, ch);
  QList<QByteArray> headerPieces;
  for (int i = 0; i < 70; ++i) headerPieces << QByteArray(1000, 'b');
  struct Case {
    const char* name;
    QList<QByteArray> pieces;
    int pauseMs;
    const char* replyStart;  // empty: closed without a reply
    int maxMs;               // the server's own limit with a margin, stretched on slow builds below
  };
  const Case cases[] = {
      {"header above the limit in one write", {bigHeader}, 0, "HTTP/1.1 431", 2000},
      {"header above the limit in pieces", headerPieces, 0, "HTTP/1.1 431", 2000},
      {"body above the limit", {post + "Content-Length: 5000000\r\n\r\n"}, 0, "HTTP/1.1 413", 2000},
      {"chunked body", {post + "Transfer-Encoding: chunked\r\n\r\n0\r\n\r\n"}, 0, "HTTP/1.1 411", 2000},
      {"not HTTP", {"hola\r\n\r\n"}, 0, "HTTP/1.1 400", 2000},
      {"300000 nested elements", {soap(Nested(300'000))}, 0, "HTTP/1.1 500", 5000},
      {"idle after half a header", {"POST / HTTP/1.1\r\n"}, 0, "", 2500},
      {"header a byte every 200 ms", trickle, 200, "", 4500},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RawOutcome out = RawExchange(Port(), c.pieces, c.pauseMs, BoundMs(60'000));
    EXPECT_TRUE(out.closed);
    EXPECT_TRUE(out.reply.startsWith(c.replyStart)) << out.reply.left(200).toStdString();
    if (!*c.replyStart) {
      EXPECT_TRUE(out.reply.isEmpty());
    }
    EXPECT_LT(out.elapsedMs, BoundMs(c.maxMs));
  }
  const RawOutcome nested = RawExchange(Port(), {soap(Nested(300'000))}, 0, BoundMs(60'000));
  EXPECT_TRUE(nested.reply.contains("más de 256 niveles")) << nested.reply.right(300).toStdString();
  ExpectStillServing();
}

TEST_F(HostileRequests, ConnectionsAboveTheCapGet503UntilIdleOnesClose) {
  {
    IdleConnection a(Port()), b(Port()), c(Port());
    // Give the server the three before the fourth arrives.
    ASSERT_FALSE(a.Wait(200).closed);
    // Hang bounds: the refusal is immediate, the idle time-out is 1 s.
    const RawOutcome refused = RawExchange(Port(), {}, 0, BoundMs(30'000));
    EXPECT_TRUE(refused.reply.startsWith("HTTP/1.1 503")) << refused.reply.toStdString();
    // The idle ones are closed by the server after its idle time-out.
    EXPECT_TRUE(a.Wait(BoundMs(30'000)).closed);
    EXPECT_TRUE(b.Wait(BoundMs(30'000)).closed);
    EXPECT_TRUE(c.Wait(BoundMs(30'000)).closed);
  }
  ExpectStillServing();
}

TEST_F(HostileRequests, UploadsHeldInMemoryAreBounded) {
  THTTPrioClientObject client;
  client.KEY->EMPRESA = 1;
  client.KEY->PROGRAMA = "KGnLgpav";
  const QByteArray document(100'000, 'd');
  client.KEY->REGISTRO = 1;
  EXPECT_EQ(client.LoadInIntegrationServer(document, docsim_->Url())->CODIGO_SALIDA.Value(), 0);
  // Replacing the same key does not add up.
  EXPECT_EQ(client.LoadInIntegrationServer(document, docsim_->Url())->CODIGO_SALIDA.Value(), 0);
  // Changing this one field makes a different key, so the total would become 200000 bytes, above
  // the 150000 allowed.
  client.KEY->REGISTRO = 2;
  const auto refused = client.LoadInIntegrationServer(document, docsim_->Url());
  EXPECT_EQ(refused->CODIGO_SALIDA.Value(), -1);
  EXPECT_TRUE(refused->DESCRIPCION_SALIDA.Value().contains("no admite más documentos cargados"))
      << refused->DESCRIPCION_SALIDA.Value().toStdString();
  // Back to the first key: the refused upload must not have evicted or altered the document
  // already held.
  client.KEY->REGISTRO = 1;
  EXPECT_EQ(client.GetFileUploadByKey(docsim_->Url()), document);
}
