/*
 * Accepts TCP connections and gives each, up to a cap, its own self-deleting object. Socket data
 * goes through the request reader, the finished request through the handler, and the reply goes
 * out in pieces: HTTP headers, then head, file content as base64, and tail. The socket's
 * bytesWritten signal drives the sending, so a large file is read only as fast as the client takes
 * it. Everything runs on event loop signals and timers, and the flags replying_, waiting_ and
 * finished_ decide what a late signal may still do.
 */
#include "docsim/SoapHttpServer.h"

#include <QFile>
#include <QTcpSocket>
#include <QTimer>
#include <memory>

#include "docsim/EncodedDocuments.h"

namespace brivel::docsim {
namespace {

constexpr qint64 kFileChunk = 3 * 1024 * 1024;  // a multiple of 3: no padding inside the text
// A threshold for adding more, not a cap: a raw file piece of 3 MiB becomes 4 MiB of base64, so
// nearly 8 MiB may be queued.
constexpr qint64 kWriteAhead = 4 * 1024 * 1024;

// One client connection: reads a request, writes the reply, closes.
class Connection final : public QObject {
 public:
  Connection(QTcpSocket* socket, const ServerOptions& options, const SoapHttpServer::Handler& handler,
             int& open)
      : socket_(socket), options_(options), handler_(handler), open_(open), reader_(options.request) {
    ++open_;
    socket_->setParent(this);
    connect(socket_, &QTcpSocket::readyRead, this, [this] { OnRead(); });
    connect(socket_, &QTcpSocket::bytesWritten, this, [this] {
      idle_.start();
      Pump();
    });
    connect(socket_, &QTcpSocket::disconnected, this, [this] { deleteLater(); });
    idle_.setSingleShot(true);
    idle_.setInterval(options.idleTimeoutMs);
    connect(&idle_, &QTimer::timeout, this, [this] { Drop(); });
    idle_.start();
    // Covers clients that keep the idle timer alive by sending a little at a time; it has no
    // effect once the reply has begun.
    QTimer::singleShot(options.requestTimeoutMs, this, [this] {
      if (!replying_) Drop();
    });
  }
  ~Connection() override { --open_; }

 private:
  void OnRead() {
    const QByteArray data = socket_->readAll();
    if (replying_) return;
    idle_.start();
    const auto state = reader_.Feed(data);
    // Must precede Reply(), since the interim 100 response has to come before the final one.
    if (reader_.TakeContinueRequest()) socket_->write("HTTP/1.1 100 Continue\r\n\r\n");
    if (state == HttpRequestReader::State::kRefused) Reply(reader_.Refusal());
    if (state == HttpRequestReader::State::kComplete) Reply(handler_(reader_.Request()));
  }

  // Closes a connection that went quiet or ran out of time.
  void Drop() {
    idle_.stop();
    socket_->abort();
    deleteLater();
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
    // For a body of 1001 bytes, kTruncated announces and sends 500, a consistent but cut reply,
    // while kDrop announces 1001 and sends 500.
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
      // Keeps Pump() from starting early when bytesWritten arrives for the 100 Continue.
      waiting_ = true;
      idle_.stop();  // the wait is the server's own
      QTimer::singleShot(options_.slowDelayMs, this, [this] {
        waiting_ = false;
        idle_.start();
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
      // Null means the body is over; an empty but non-null piece only marks a change of stage, and
      // the loop goes on.
      if (next.isNull()) break;
      const qint64 room = limit_ - sent_;
      if (next.size() > room) next.truncate(qsizetype(room));
      sent_ += next.size();
      socket_->write(next);
    }
    if (pending_.isEmpty() && (sent_ >= limit_ || stage_ == Stage::kDone)) {
      finished_ = true;
      if (options_.fault == FaultMode::kDrop) {
        // abort() throws away unsent data, so what the socket will take is pushed out first;
        // disconnectFromHost() in the other branch waits for the queued bytes.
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
          // An empty read falls through to the tail, so a file that stops being readable does not
          // keep the loop spinning.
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
  // The references below point into the server, so it must outlive the connection.
  const ServerOptions& options_;
  const SoapHttpServer::Handler& handler_;
  int& open_;
  HttpRequestReader reader_;
  QTimer idle_;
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
  while (QTcpSocket* socket = server_.nextPendingConnection()) {
    if (open_ >= options_.maxConnections) {
      socket->write(
          "HTTP/1.1 503 Service Unavailable\r\nContent-Type: text/plain; charset=utf-8\r\n"
          "Content-Length: 31\r\nConnection: close\r\n\r\nDemasiadas conexiones abiertas\n");
      socket->disconnectFromHost();
      connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      // Bounds how long a refused client can hold its socket open. With the socket as context, the
      // timer is dropped if the socket is deleted first.
      QTimer::singleShot(1000, socket, [socket] {
        socket->abort();
        socket->deleteLater();
      });
      continue;
    }
    // No pointer is kept: the object deletes itself after disconnecting, and its destructor lowers
    // open_.
    new Connection(socket, options_, handler_, open_);
  }
}

}  // namespace brivel::docsim
