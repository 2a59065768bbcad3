#include "docsim/SoapHttpServer.h"

#include <QFile>
#include <QTcpSocket>
#include <QTimer>
#include <memory>

#include "docsim/EncodedDocuments.h"

namespace brivel::docsim {
namespace {

constexpr qsizetype kMaxHeaderBytes = 64 * 1024;
constexpr qint64 kFileChunk = 3 * 1024 * 1024;  // a multiple of 3: no padding inside the text
constexpr qint64 kWriteAhead = 4 * 1024 * 1024;

HttpReply PlainReply(int status, const QByteArray& reason, const QByteArray& text) {
  HttpReply r;
  r.status = status;
  r.reason = reason;
  r.contentType = "text/plain; charset=utf-8";
  r.head = text + '\n';
  return r;
}

// One client connection: reads a request, writes the reply, closes.
class Connection final : public QObject {
 public:
  Connection(QTcpSocket* socket, const ServerOptions& options, const SoapHttpServer::Handler& handler)
      : socket_(socket), options_(options), handler_(handler) {
    socket_->setParent(this);
    connect(socket_, &QTcpSocket::readyRead, this, [this] { OnRead(); });
    connect(socket_, &QTcpSocket::bytesWritten, this, [this] { Pump(); });
    connect(socket_, &QTcpSocket::disconnected, this, [this] { deleteLater(); });
  }

 private:
  void OnRead() {
    if (replying_) return;
    buffer_ += socket_->readAll();
    if (!headerDone_) {
      const qsizetype end = buffer_.indexOf("\r\n\r\n");
      if (end < 0) {
        if (buffer_.size() > kMaxHeaderBytes)
          Reply(PlainReply(431, "Request Header Fields Too Large", "Cabecera demasiado grande"));
        return;
      }
      if (!ParseHead(buffer_.left(end))) return;
      buffer_.remove(0, end + 4);
      headerDone_ = true;
      if (request_.headers.value("expect").toLower() == "100-continue")
        socket_->write("HTTP/1.1 100 Continue\r\n\r\n");
    }
    if (buffer_.size() < contentLength_) return;
    request_.body = buffer_.left(contentLength_);
    buffer_.clear();
    Reply(handler_(request_));
  }

  bool ParseHead(const QByteArray& head) {
    const QList<QByteArray> lines = head.split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    if (first.size() != 3) {
      Reply(PlainReply(400, "Bad Request", "Solicitud HTTP no válida"));
      return false;
    }
    request_.method = first[0];
    request_.path = first[1];
    for (qsizetype i = 1; i < lines.size(); ++i) {
      const qsizetype colon = lines[i].indexOf(':');
      if (colon > 0)
        request_.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    if (request_.headers.contains("transfer-encoding")) {
      Reply(PlainReply(411, "Length Required", "Se requiere Content-Length"));
      return false;
    }
    bool ok = true;
    contentLength_ = request_.headers.contains("content-length")
                         ? request_.headers.value("content-length").toLongLong(&ok)
                         : 0;
    if (!ok || contentLength_ < 0) {
      Reply(PlainReply(400, "Bad Request", "Content-Length no válido"));
      return false;
    }
    if (contentLength_ > options_.maxRequestBytes) {
      Reply(PlainReply(413, "Payload Too Large", "La solicitud supera el tamaño admitido"));
      return false;
    }
    buffer_.reserve(qsizetype(contentLength_));
    return true;
  }

  void Reply(HttpReply reply) {
    replying_ = true;
    if (options_.fault == FaultMode::kHttp500) {
      reply = PlainReply(500, "Internal Server Error", "");
      reply.contentType = "text/html; charset=utf-8";
      reply.head = "<html><body><h1>Error interno del servidor</h1></body></html>\n";
    }
    reply_ = std::move(reply);
    const qint64 total = reply_.BodySize();
    limit_ = total;
    qint64 announced = total;
    if (options_.fault == FaultMode::kTruncated) announced = limit_ = total / 2;
    if (options_.fault == FaultMode::kDrop) limit_ = total / 2;
    if (!reply_.streamFile.isEmpty()) {
      const QString encoded = EncodedDocument(reply_.streamFile);
      encoded_ = !encoded.isEmpty();
      file_ = std::make_unique<QFile>(encoded_ ? encoded : reply_.streamFile);
      if (!file_->open(QIODevice::ReadOnly)) file_.reset();
    }
    pending_ = "HTTP/1.1 " + QByteArray::number(reply_.status) + ' ' + reply_.reason +
               "\r\nContent-Type: " + reply_.contentType +
               "\r\nContent-Length: " + QByteArray::number(announced) + "\r\nConnection: close\r\n\r\n";
    stage_ = Stage::kHead;
    if (options_.fault == FaultMode::kSlow) {
      waiting_ = true;
      QTimer::singleShot(options_.slowDelayMs, this, [this] {
        waiting_ = false;
        Pump();
      });
      return;
    }
    Pump();
  }

  // Writes the next pieces while the socket's buffer is short.
  void Pump() {
    if (!replying_ || finished_ || waiting_) return;
    while (socket_->bytesToWrite() < kWriteAhead) {
      if (!pending_.isEmpty()) {
        socket_->write(pending_);
        pending_.clear();
        continue;
      }
      QByteArray next = NextBodyPiece();
      if (next.isNull()) break;
      const qint64 room = limit_ - sent_;
      if (next.size() > room) next.truncate(qsizetype(room));
      sent_ += next.size();
      socket_->write(next);
    }
    if (pending_.isEmpty() && (sent_ >= limit_ || stage_ == Stage::kDone)) {
      finished_ = true;
      if (options_.fault == FaultMode::kDrop) {
        socket_->flush();
        socket_->abort();
        deleteLater();
      } else {
        socket_->disconnectFromHost();
      }
    }
  }

  // The next piece of the body, or a null array at its end.
  QByteArray NextBodyPiece() {
    if (sent_ >= limit_) return {};
    switch (stage_) {
      case Stage::kHead:
        stage_ = Stage::kFile;
        return reply_.head.isNull() ? QByteArray("") : reply_.head;
      case Stage::kFile:
        if (file_ && !file_->atEnd()) {
          const QByteArray raw = file_->read(kFileChunk);
          if (!raw.isEmpty()) return encoded_ ? raw : raw.toBase64();
        }
        stage_ = Stage::kTail;
        return QByteArray("");
      case Stage::kTail:
        stage_ = Stage::kDone;
        return reply_.tail.isNull() ? QByteArray("") : reply_.tail;
      case Stage::kDone:
        return {};
    }
    return {};
  }

  enum class Stage { kHead, kFile, kTail, kDone };

  QTcpSocket* socket_;
  const ServerOptions& options_;
  const SoapHttpServer::Handler& handler_;
  QByteArray buffer_;
  bool headerDone_ = false;
  qint64 contentLength_ = 0;
  HttpRequest request_;
  bool replying_ = false;
  bool finished_ = false;
  bool waiting_ = false;
  HttpReply reply_;
  std::unique_ptr<QFile> file_;
  bool encoded_ = false;  // file_ holds the base64 text already
  QByteArray pending_;
  Stage stage_ = Stage::kHead;
  qint64 limit_ = 0;
  qint64 sent_ = 0;
};

}  // namespace

SoapHttpServer::SoapHttpServer(ServerOptions options, Handler handler, QObject* parent)
    : QObject(parent), options_(options), handler_(std::move(handler)) {
  connect(&server_, &QTcpServer::newConnection, this, [this] { Accept(); });
}

bool SoapHttpServer::Listen(const QHostAddress& address, quint16 port) {
  return server_.listen(address, port);
}

void SoapHttpServer::Accept() {
  while (QTcpSocket* socket = server_.nextPendingConnection()) new Connection(socket, options_, handler_);
}

}  // namespace brivel::docsim
