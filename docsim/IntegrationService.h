#pragma once
// The seven operations of the integration contract, answered from a DocumentIndex.

#include <QString>

#include "docsim/DocumentIndex.h"
#include "docsim/HttpExchange.h"

namespace brivel::docsim {

enum class ReplyMode {
  kNormal,
  kNil,             // every result element nil
  kWrongNamespace,  // the response element in a namespace the client does not expect
};

struct ServiceOptions {
  ReplyMode mode = ReplyMode::kNormal;
  int installedInterface = 1;
  QString viewerUrl;
  qint64 maxUploadBytes = qint64(256) * 1024 * 1024;  // all uploads held in memory together
};

class IntegrationService final {
 public:
  IntegrationService(DocumentIndex& index, ServiceOptions options);

  // Reply to a request for the service path; never throws.
  HttpReply Handle(const HttpRequest& request);

 private:
  HttpReply Dispatch(const HttpRequest& request);

  DocumentIndex& index_;
  ServiceOptions options_;
};

// Path the service answers on.
inline constexpr char kServicePath[] = "/SHTTPRIOServiceManager.svc";

}  // namespace brivel::docsim
