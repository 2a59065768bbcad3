#pragma once
// One HTTP request and the reply the stand-in gives to it.

#include <QByteArray>
#include <QMap>
#include <QString>

namespace brivel::docsim {

struct HttpRequest {
  QByteArray method;
  QByteArray path;
  QMap<QByteArray, QByteArray> headers;  // names in lower case
  QByteArray body;
};

// A reply body is head, then the base64 text of streamFile (when set), then tail, so that a large
// document is encoded while it is sent.
struct HttpReply {
  int status = 200;
  QByteArray reason = "OK";
  QByteArray contentType = "text/xml; charset=utf-8";
  QByteArray head;
  QString streamFile;
  qint64 streamFileSize = 0;
  QByteArray tail;

  qint64 BodySize() const {
    return head.size() + (streamFile.isEmpty() ? 0 : (streamFileSize + 2) / 3 * 4) + tail.size();
  }
};

// A short plain-text reply, for refusals.
inline HttpReply PlainReply(int status, const QByteArray& reason, const QByteArray& text) {
  HttpReply r;
  r.status = status;
  r.reason = reason;
  r.contentType = "text/plain; charset=utf-8";
  r.head = text + '\n';
  return r;
}

}  // namespace brivel::docsim
