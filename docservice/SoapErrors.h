#pragma once
// Errors of a document-service call. All derive from rtl::Exception, so the client objects turn
// them into outcome records.

#include <QString>

#include "rtl/Exceptions.h"

namespace brivel::docservice {

// The request did not get through or the reply did not come back: connection, time-out, HTTP
// status, size limit.
class ESoapTransportError final : public rtl::Exception {
 public:
  using rtl::Exception::Exception;
};

// The service answered with a SOAP fault; the message is the fault string.
class ESoapFault final : public rtl::Exception {
 public:
  ESoapFault(QString faultString, QString faultCode)
      : rtl::Exception(std::move(faultString)), faultCode_(std::move(faultCode)) {}
  const QString& FaultCode() const { return faultCode_; }

 private:
  QString faultCode_;
};

// The reply is not a well-formed SOAP message of the expected shape.
class ESoapReplyError final : public rtl::Exception {
 public:
  using rtl::Exception::Exception;
};

}  // namespace brivel::docservice
