#pragma once
// The SOAP HTTP client a proxy calls through: target address (or service description location),
// outgoing headers and the HTTP transport. It frames one operation into an envelope, posts it and
// reads the reply, turning faults, error statuses and malformed replies into raised errors.

#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "docservice/HttpTransport.h"
#include "docservice/SoapEnvelopeParser.h"
#include "docservice/SoapHeader.h"
#include "docservice/SoapRegistry.h"
#include "docservice/TransportSettings.h"

namespace brivel::docservice {

// What came back from one operation.
struct SoapReply {
  std::unique_ptr<SoapEnvelopeParser> message;
  const XmlNode* response = nullptr;  // the {service}OperationResponse element
  const XmlNode* result = nullptr;    // its result element, null when absent
  QByteArray bytes;                   // decoded byte-array result, unless it went to a sink
};

class SoapHttpClient final {
 public:
  // Starts from the process transport settings and a libcurl transport.
  SoapHttpClient();

  QString URL;
  QString WSDLLocation;
  QString Service;
  QString Port;

  // The address requests go to: URL, or else the description location without its query.
  QString TargetAddress() const;
  TransportSettings& Settings() { return settings_; }
  // Replaces the transport (the default is made from Settings() at the first call).
  void SetTransport(std::unique_ptr<HttpTransport> transport) { transport_ = std::move(transport); }

  // Headers written into every following request; the caller keeps them alive.
  void SendHeader(const TSOAPHeader* header) { headers_.push_back(header); }
  const std::vector<const TSOAPHeader*>& Headers() const { return headers_; }

  // The request envelope of operation with its parameters written by writeParams (positioned inside
  // the operation element).
  QByteArray BuildRequest(const InterfaceInfo& contract, const OperationInfo& op,
                          const std::function<void(QXmlStreamWriter&)>& writeParams) const;
  // Calls the operation. Throws ESoapTransportError, ESoapFault or ESoapReplyError. With a sink,
  // a byte-array result goes to it as it is decoded and the reply is bounded by the sink's own
  // limit (replyLimit) in place of the settings' reply limit; what the sink throws passes.
  SoapReply Invoke(const InterfaceInfo& contract, const QString& operation,
                   const std::function<void(QXmlStreamWriter&)>& writeParams = {},
                   DecodedBytesSink* sink = nullptr, qint64 replyLimit = 0);

 private:
  TransportSettings settings_;
  std::unique_ptr<HttpTransport> transport_;
  std::vector<const TSOAPHeader*> headers_;
};

}  // namespace brivel::docservice
