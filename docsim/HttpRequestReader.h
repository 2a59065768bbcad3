#pragma once
// Reads one HTTP/1.1 request (a head, then a body of Content-Length bytes) from the bytes of a
// connection as they arrive. Heads and bodies above their limits are refused, whatever pieces
// they come in; chunked bodies are refused.

#include <QByteArray>

#include "docsim/HttpExchange.h"

namespace brivel::docsim {

struct RequestLimits {
  qsizetype maxHeaderBytes = 64 * 1024;
  qint64 maxBodyBytes = qint64(128) * 1024 * 1024;
};

class HttpRequestReader final {
 public:
  enum class State { kHead, kBody, kComplete, kRefused };

  explicit HttpRequestReader(RequestLimits limits = {}) : limits_(limits) {}

  // Takes the next bytes of the connection and returns the state after them. Bytes after a complete
  // or refused request are ignored.
  State Feed(const QByteArray& data);
  State CurrentState() const { return state_; }
  // True once, right after a head that asks for "100-continue".
  bool TakeContinueRequest();
  // The request, once complete.
  HttpRequest& Request() { return request_; }
  // The refusal to send, once refused.
  const HttpReply& Refusal() const { return refusal_; }

 private:
  void ReadHead(qsizetype end);
  void Refuse(int status, const QByteArray& reason, const QByteArray& text);

  RequestLimits limits_;
  State state_ = State::kHead;
  QByteArray buffer_;
  qint64 contentLength_ = 0;
  bool continueRequested_ = false;
  HttpRequest request_;
  HttpReply refusal_;
};

}  // namespace brivel::docsim
