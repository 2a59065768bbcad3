#pragma once
// Plain-socket HTTP helpers for hostile cases: a loopback server on its own thread that answers
// every request with scripted bytes at a scripted pace, and a raw client that sends bytes as they
// are and reads until the peer closes.

#include <QByteArray>
#include <QList>
#include <QString>
#include <atomic>
#include <thread>

class HostileServer final {
 public:
  struct Script {
    QByteArray reply;     // the whole HTTP reply, status line included
    qsizetype piece = 0;  // bytes per write after the head, which goes at once; 0: all at once
    int pauseMs = 0;      // pause after each piece
  };
  explicit HostileServer(Script script);
  ~HostileServer();

  QString Url() const;

 private:
  void Serve();

  Script script_;
  int listener_ = -1;
  quint16 port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// An HTTP reply with a Content-Length, around body.
QByteArray HttpReplyBytes(const QByteArray& body, int status = 200);

struct RawOutcome {
  QByteArray reply;     // what came back
  bool closed = false;  // the peer closed before the time-out
  qint64 elapsedMs = 0;
};

// Connects to 127.0.0.1:port, writes the pieces with pauseMs between them, then reads until the peer
// closes or timeoutMs (from the connect) passes.
RawOutcome RawExchange(quint16 port, const QList<QByteArray>& pieces, int pauseMs, int timeoutMs);

// A connected socket that sends nothing; closed by its destructor.
class IdleConnection final {
 public:
  explicit IdleConnection(quint16 port);
  ~IdleConnection();
  // Reads until the peer closes or timeoutMs passes; returns what came and whether it closed.
  RawOutcome Wait(int timeoutMs);

 private:
  int fd_ = -1;
};
