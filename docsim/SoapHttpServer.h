#pragma once
// Minimal HTTP/1.1 server for the stand-in: POST with a Content-Length body, one request per
// connection, replies streamed. Injected faults apply to every reply. Connections are capped,
// closed when idle or when their request takes too long, and request sizes are bounded.

#include <QObject>
#include <QTcpServer>
#include <functional>

#include "docsim/HttpExchange.h"
#include "docsim/HttpRequestReader.h"

namespace brivel::docsim {

enum class FaultMode {
  kNone,
  kHttp500,    // an HTML error page with status 500 instead of the SOAP reply
  kTruncated,  // the first half of the reply, announced with that shorter length
  kDrop,       // the full length announced, the connection closed after half of it
  kSlow,       // the reply only after the configured delay
};

struct ServerOptions {
  FaultMode fault = FaultMode::kNone;
  int slowDelayMs = 30'000;
  RequestLimits request;
  int idleTimeoutMs = 30'000;      // no byte moving while a request is read or a reply written
  int requestTimeoutMs = 300'000;  // the whole request must have arrived by then
  int maxConnections = 64;         // beyond this, new connections get 503 and are closed
};

class SoapHttpServer final : public QObject {
  Q_OBJECT
 public:
  using Handler = std::function<HttpReply(const HttpRequest&)>;
  SoapHttpServer(ServerOptions options, Handler handler, QObject* parent = nullptr);

  // Listens on address:port (0: a free port). Returns false with the reason in ErrorString().
  bool Listen(const QHostAddress& address, quint16 port);
  quint16 Port() const { return server_.serverPort(); }
  QString ErrorString() const { return server_.errorString(); }

 private:
  void Accept();

  ServerOptions options_;
  int open_ = 0;  // connections being served
  Handler handler_;
  QTcpServer server_;
};

}  // namespace brivel::docsim
