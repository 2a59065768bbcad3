#pragma once
// HTTP POST of a SOAP request with the reply handed over piece by piece as it arrives.

#include <QByteArray>
#include <QString>
#include <memory>

#include "docservice/TransportSettings.h"

namespace brivel::docservice {

// Receives the body of a reply while it arrives.
class ReplyConsumer {
 public:
  virtual ~ReplyConsumer() = default;
  // Called once before the first piece when the reply announces its length.
  virtual void ExpectSize(qint64 contentLength) {}
  // Next piece of the body. May throw; the transfer then stops and the error reaches Post's caller.
  virtual void Consume(const char* data, qsizetype size) = 0;
  // The most reply bytes to take: the transport's own limit, unless the consumer keeps little of
  // the reply and bounds what it keeps itself.
  virtual qint64 ReplyLimit(qint64 transportLimit) const { return transportLimit; }
};

class HttpTransport {
 public:
  virtual ~HttpTransport() = default;
  // Posts body to url as text/xml with the given SOAP action and feeds the reply body to consumer.
  // Returns the HTTP status. Throws ESoapTransportError when no complete reply came back or when
  // the consumer failed on a reply with an error status; otherwise what the consumer threw.
  virtual int Post(const QString& url, const QString& soapAction, const QByteArray& body,
                   ReplyConsumer& consumer) = 0;
};

// Message of an HTTP error status that came without a readable SOAP fault.
QString HttpStatusMessage(int status, const QString& url);

// libcurl: one connection per call, HTTP and HTTPS only, no redirects, certificates verified
// against the system's trusted store.
std::unique_ptr<HttpTransport> NewCurlTransport(const TransportSettings& settings);

}  // namespace brivel::docservice
