#include "docservice/SHTTPRIOServiceManager.h"

#include <mutex>

#include "docservice/SoapMessageCodec.h"
#include "docservice/SoapNamespaces.h"
#include "docservice/SoapRegistry.h"

namespace brivel::docservice {
namespace {

// The names given to op must match those the proxy passes to Invoke, because only strings link the
// two. Each result element is the operation name plus Result, so IsServiceOnline answers in
// IsServiceOnlineResult.
InterfaceInfo MakeContract() {
  InterfaceInfo c;
  c.name = QStringLiteral("IHTTPRIOServiceManager");
  c.serviceNamespace = kHttprioServiceNamespace;
  c.dataContractNamespace = kHttprioDataContractNamespace;
  c.actionPattern = QStringLiteral("Corvatek.HTTPRIO.Documentation/IHTTPRIOServiceManager/%operationName%");
  auto op = [&](const char* name, ResultKind kind, std::vector<ParamInfo> params = {}) {
    c.operations.push_back(
        {QLatin1String(name), QLatin1String(name) + QStringLiteral("Result"), kind, std::move(params)});
  };
  op("DeleteFileByKey", ResultKind::kOutcome);
  op("GetFileNameByKey", ResultKind::kOutcome);
  op("GetFileUploadByKey", ResultKind::kBytes);
  // The last flag agrees with the proxy, which writes this element in the service namespace.
  op("LoadInIntegrationServer", ResultKind::kOutcome, {{QStringLiteral("P_ObjectFileSOAP"), true, true}});
  op("GetInterfaceInstalledOnServer", ResultKind::kInteger);
  op("GetURLDocumentViewerOnServer", ResultKind::kOutcome);
  op("IsServiceOnline", ResultKind::kOutcome);
  return c;
}

// Outcome result of reply: null when absent or nil.
std::unique_ptr<T_SALIDA> ReadOutcome(const SoapReply& reply, const QString& dataContract) {
  if (!reply.result || reply.result->nil) return nullptr;
  auto outcome = std::make_unique<T_SALIDA>();
  ReadObject(*reply.result, *outcome, dataContract);
  return outcome;
}

class HTTPRIOServiceManagerProxy final : public IHTTPRIOServiceManager {
 public:
  explicit HTTPRIOServiceManagerProxy(std::shared_ptr<SoapHttpClient> client)
      : client_(std::move(client)), contract_(HTTPRIOServiceManagerContract()) {}

  std::unique_ptr<T_SALIDA> DeleteFileByKey() override { return Outcome("DeleteFileByKey"); }
  std::unique_ptr<T_SALIDA> GetFileNameByKey() override { return Outcome("GetFileNameByKey"); }
  TByteDynArray GetFileUploadByKey() override {
    // A kBytes result is taken from the reply's bytes, not from the result node that the other
    // operations read.
    return client_->Invoke(contract_, QStringLiteral("GetFileUploadByKey")).bytes;
  }
  std::unique_ptr<T_SALIDA> LoadInIntegrationServer(const TByteDynArray& P_ObjectFileSOAP) override {
    const auto reply =
        client_->Invoke(contract_, QStringLiteral("LoadInIntegrationServer"), [&](QXmlStreamWriter& xml) {
          WriteBytesParam(xml, contract_.serviceNamespace, QStringLiteral("P_ObjectFileSOAP"),
                          P_ObjectFileSOAP);
        });
    return ReadOutcome(reply, contract_.dataContractNamespace);
  }
  int GetInterfaceInstalledOnServer() override {
    const auto reply = client_->Invoke(contract_, QStringLiteral("GetInterfaceInstalledOnServer"));
    // A missing or nil result counts as 0, which keeps it apart from the -1 that
    // THTTPrioClientObject gives for an error.
    if (!reply.result || reply.result->nil) return 0;
    // The limits of int are passed as the range, and the narrowing cast relies on them.
    return int(ParseIntegerText(reply.result->text, reply.result->name, INT_MIN, INT_MAX));
  }
  std::unique_ptr<T_SALIDA> GetURLDocumentViewerOnServer() override {
    return Outcome("GetURLDocumentViewerOnServer");
  }
  std::unique_ptr<T_SALIDA> IsServiceOnline() override { return Outcome("IsServiceOnline"); }

  void SendHeader(const TSOAPHeader& header) override { client_->SendHeader(&header); }
  SoapHttpClient& Client() override { return *client_; }

 private:
  std::unique_ptr<T_SALIDA> Outcome(const char* operation) {
    return ReadOutcome(client_->Invoke(contract_, QLatin1String(operation)), contract_.dataContractNamespace);
  }

  std::shared_ptr<SoapHttpClient> client_;
  // Refers to the registry's own entry, which must stay in place while a proxy lives.
  const InterfaceInfo& contract_;
};

}  // namespace

QString DefaultHTTPRIOServiceAddress() {
  return QStringLiteral("http://localhost:52057/SHTTPRIOServiceManager.svc");
}

QString DefaultHTTPRIOServiceDescription() {
  return DefaultHTTPRIOServiceAddress() + QStringLiteral("?wsdl");
}

void RegisterHTTPRIOServiceManager() {
  static std::once_flag once;
  // Threads that arrive together wait here until the first has finished registering, so none goes
  // on with a half-filled registry.
  std::call_once(once, [] {
    auto& registry = InvokableRegistry::Instance();
    registry.RegisterInterface(MakeContract());
    registry.RegisterType(
        {QStringLiteral("T_SALIDA2"), QStringLiteral("T_SALIDA"), kHttprioDataContractNamespace, {}});
    registry.RegisterType(
        {QStringLiteral("T_SALIDA"), QStringLiteral("T_SALIDA"), kHttprioDataContractNamespace, {}});
  });
}

const InterfaceInfo& HTTPRIOServiceManagerContract() {
  // Registering first lets the lookup find its entry, whichever function the process calls first.
  RegisterHTTPRIOServiceManager();
  return *InvokableRegistry::Instance().Interface(QStringLiteral("IHTTPRIOServiceManager"));
}

void GetFileUploadByKeyInto(IHTTPRIOServiceManager& proxy, DecodedBytesSink& sink, qint64 maxDocumentBytes) {
  // Room for line breaks in the text and for the envelope around it.
  const qint64 replyLimit = 2 * ((maxDocumentBytes + 2) / 3 * 4) + qint64(16) * 1024 * 1024;
  proxy.Client().Invoke(HTTPRIOServiceManagerContract(), QStringLiteral("GetFileUploadByKey"), {}, &sink,
                        replyLimit);
}

}  // namespace brivel::docservice

std::shared_ptr<IHTTPRIOServiceManager> OpenHTTPRIOServiceManager(
    bool useWSDL, const QString& address, std::shared_ptr<brivel::docservice::SoapHttpClient> client) {
  using namespace brivel::docservice;
  RegisterHTTPRIOServiceManager();
  QString target = address;
  // Only an empty address is replaced. A given one is used as it is, so with useWSDL it must
  // already be the address of the description.
  if (target.isEmpty())
    target = useWSDL ? DefaultHTTPRIOServiceDescription() : DefaultHTTPRIOServiceAddress();
  // A client passed in is changed in place, so its other holders see the new target too.
  if (!client) client = std::make_shared<SoapHttpClient>();
  if (useWSDL) {
    client->WSDLLocation = target;
    client->Service = QStringLiteral("SHTTPRIOServiceManager");
    client->Port = QStringLiteral("BasicHttpBinding_IHTTPRIOServiceManager");
  } else {
    client->URL = target;
  }
  return std::make_shared<HTTPRIOServiceManagerProxy>(std::move(client));
}
