/*
 * Plays both ends of an HTTP exchange over blocking IPv4 loopback sockets. The server binds,
 * listens and learns its port in the constructor, then one thread takes connections in turn: it
 * reads a request, sends the scripted reply and closes. The destructor raises a stop flag which
 * that thread looks at between steps. On the client side, single exchanges and idle connections
 * share one connect routine and one read loop, which fills in the outcome.
 */
#include "LoopbackHttp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <chrono>

namespace {

// Returns a descriptor the caller must close, or -1. A failed socket() needs no separate check, as
// connect() fails on -1 too.
int ConnectLoopback(quint16 port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool SendAll(int fd, const char* data, qsizetype size) {
  while (size > 0) {
    // send() may take only part of the data, hence the loop. Without MSG_NOSIGNAL, writing to a
    // peer that has closed would raise SIGPIPE and end the test process.
    const ssize_t n = ::send(fd, data, size_t(size), MSG_NOSIGNAL);
    if (n <= 0) return false;
    data += n;
    size -= n;
  }
  return true;
}

// Reads until the peer closes or the deadline of the timer passes.
void ReadUntilClosed(int fd, const QElapsedTimer& timer, int timeoutMs, RawOutcome& out) {
  char buf[65536];
  while (timer.elapsed() < timeoutMs) {
    pollfd p{fd, POLLIN, 0};
    // Waits in slices of 1 to 100 ms: with 30 ms left it waits 30. The lower bound matters because
    // time may run out after the loop's check, and a negative value would make poll() wait
    // forever.
    if (::poll(&p, 1, int(qMax<qint64>(1, qMin<qint64>(100, timeoutMs - timer.elapsed())))) <= 0) continue;
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    // A reset counts as closed, just like an orderly end.
    if (n <= 0) {
      out.closed = true;
      break;
    }
    out.reply.append(buf, n);
  }
  out.elapsedMs = timer.elapsed();
}

}  // namespace

QByteArray HttpReplyBytes(const QByteArray& body, int status) {
  return "HTTP/1.1 " + QByteArray::number(status) +
         " X\r\nContent-Type: text/xml; charset=utf-8\r\nConnection: close\r\nContent-Length: " +
         QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

HostileServer::HostileServer(Script script) : script_(std::move(script)) {
  listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
  const int one = 1;
  ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  // The port stays 0, so the system picks a free one and getsockname() below tells which.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::listen(listener_, 16);
  socklen_t len = sizeof a;
  ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
  port_ = ntohs(a.sin_port);
  // Started last, because the thread uses the listening socket at once.
  thread_ = std::thread([this] { Serve(); });
}

HostileServer::~HostileServer() {
  // Flag, join, close: the socket must stay open until the thread has stopped using it.
  stop_ = true;
  thread_.join();
  ::close(listener_);
}

QString HostileServer::Url() const {
  return QStringLiteral("http://127.0.0.1:%1/SHTTPRIOServiceManager.svc").arg(port_);
}

void HostileServer::Serve() {
  while (!stop_) {
    pollfd p{listener_, POLLIN, 0};
    // The 100 ms limit lets the loop notice the stop flag when nobody connects.
    if (::poll(&p, 1, 100) <= 0) continue;
    const int fd = ::accept(listener_, nullptr, nullptr);
    if (fd < 0) continue;
    // The request: a head, then its Content-Length.
    QByteArray in;
    char buf[65536];
    qsizetype headEnd = -1;
    qint64 length = 0;
    while (!stop_) {
      const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) break;
      in.append(buf, n);
      if (headEnd < 0 && (headEnd = in.indexOf("\r\n\r\n")) >= 0) {
        // Lowering the case keeps offsets valid for the original bytes. 15 is the length of
        // "content-length:", so "Content-Length: 42" yields " 42", then 42. Without that header
        // the length stays 0 and the request ends with its head.
        const qsizetype at = in.toLower().indexOf("content-length:");
        if (at >= 0) length = in.mid(at + 15, in.indexOf("\r\n", at) - at - 15).trimmed().toLongLong();
      }
      if (headEnd >= 0 && in.size() >= headEnd + 4 + length) break;
    }
    const QByteArray& r = script_.reply;
    // A paced reply must contain the blank line that ends its head. With piece 0 everything counts
    // as head and the loop below has nothing left to send.
    const qsizetype head = script_.piece > 0 ? r.indexOf("\r\n\r\n") + 4 : r.size();
    SendAll(fd, r.constData(), head);
    const qsizetype piece = qMax<qsizetype>(1, script_.piece);
    for (qsizetype pos = head; pos < r.size() && !stop_; pos += piece) {
      if (!SendAll(fd, r.constData() + pos, qMin(piece, r.size() - pos))) break;
      if (script_.pauseMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(script_.pauseMs));
    }
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
  }
}

RawOutcome RawExchange(quint16 port, const QList<QByteArray>& pieces, int pauseMs, int timeoutMs) {
  RawOutcome out;
  QElapsedTimer timer;
  timer.start();
  const int fd = ConnectLoopback(port);
  if (fd < 0) return out;
  for (const QByteArray& piece : pieces) {
    // A failed write ends only the sending: the peer may have answered before it closed, so
    // reading still follows.
    if (!SendAll(fd, piece.constData(), piece.size())) break;
    if (pauseMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
  }
  ReadUntilClosed(fd, timer, timeoutMs, out);
  ::close(fd);
  return out;
}

IdleConnection::IdleConnection(quint16 port) : fd_(ConnectLoopback(port)) {}

IdleConnection::~IdleConnection() {
  if (fd_ >= 0) ::close(fd_);
}

// Each call has its own timer, so a connection can be waited on repeatedly. If connecting failed,
// the outcome says not closed.
RawOutcome IdleConnection::Wait(int timeoutMs) {
  RawOutcome out;
  QElapsedTimer timer;
  timer.start();
  if (fd_ >= 0) ReadUntilClosed(fd_, timer, timeoutMs, out);
  return out;
}
