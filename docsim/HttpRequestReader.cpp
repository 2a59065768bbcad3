/*
 * Assembles one HTTP request from connection data in pieces of whatever size: bytes gather in one
 * buffer until the blank line that ends the head, the head is then parsed and cut off, and the
 * same buffer collects the body. One Feed call can pass through both phases. Completion moves the
 * body into the request, while a refusal stores a ready reply; both states are final, so one
 * reader serves one request.
 */
#include "docsim/HttpRequestReader.h"

#include <QList>

namespace brivel::docsim {

HttpRequestReader::State HttpRequestReader::Feed(const QByteArray& data) {
  if (state_ == State::kComplete || state_ == State::kRefused) return state_;
  if (state_ == State::kHead) {
    // Search only the bytes that may still hold the end of the head.
    const qsizetype from = qMax<qsizetype>(0, buffer_.size() - 3);
    buffer_ += data;
    const qsizetype end = buffer_.indexOf("\r\n\r\n", from);
    // The second test catches an oversized head that arrives whole in one piece: with the default
    // limit, an end found at 65537 is refused.
    if ((end < 0 && buffer_.size() > limits_.maxHeaderBytes) || end > limits_.maxHeaderBytes) {
      Refuse(431, "Request Header Fields Too Large", "Cabecera demasiado grande");
      return state_;
    }
    if (end < 0) return state_;
    ReadHead(end);
    if (state_ == State::kRefused) return state_;
    buffer_.remove(0, end + 4);
    state_ = State::kBody;
  } else {
    buffer_ += data.left(qsizetype(qMin<qint64>(data.size(), contentLength_ - buffer_.size())));
  }
  // Runs after either branch, so a head without Content-Length completes at once with 0 >= 0, and
  // body bytes that came along with the head count too.
  if (buffer_.size() >= contentLength_) {
    buffer_.truncate(qsizetype(contentLength_));
    request_.body = std::move(buffer_);
    buffer_ = QByteArray();
    state_ = State::kComplete;
  }
  return state_;
}

bool HttpRequestReader::TakeContinueRequest() {
  const bool asked = continueRequested_;
  continueRequested_ = false;
  return asked;
}

void HttpRequestReader::ReadHead(qsizetype end) {
  const QList<QByteArray> lines = buffer_.left(end).split('\n');
  const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
  if (first.size() != 3) return Refuse(400, "Bad Request", "Solicitud HTTP no válida");
  request_.method = first[0];
  request_.path = first[1];
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const qsizetype colon = lines[i].indexOf(':');
    if (colon > 0)
      request_.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
  }
  if (request_.headers.contains("transfer-encoding"))
    return Refuse(411, "Length Required", "Se requiere Content-Length");
  bool ok = true;
  contentLength_ = request_.headers.contains("content-length")
                       ? request_.headers.value("content-length").toLongLong(&ok)
                       : 0;
  if (!ok || contentLength_ < 0) return Refuse(400, "Bad Request", "Content-Length no válido");
  if (contentLength_ > limits_.maxBodyBytes)
    return Refuse(413, "Payload Too Large", "La solicitud supera el tamaño admitido");
  // Reached only by an accepted head, so a refused request is never told to go on.
  continueRequested_ = request_.headers.value("expect").toLower() == "100-continue";
}

void HttpRequestReader::Refuse(int status, const QByteArray& reason, const QByteArray& text) {
  state_ = State::kRefused;
  refusal_ = PlainReply(status, reason, text);
  buffer_.clear();
}

}  // namespace brivel::docsim
