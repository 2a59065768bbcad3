#pragma once
// Minimal HTTP/1.1 server for the stand-in: POST with a Content-Length body, one request per
// connection, replies streamed. Injected faults apply to every reply.

#include <QObject>
#include <QTcpServer>
#include <functional>

#include "docsim/HttpExchange.h"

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
  qint64 maxRequestBytes = qint64(512) * 1024 * 1024;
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
  Handler handler_;
  QTcpServer server_;
};

}  // namespace brivel::docsim
