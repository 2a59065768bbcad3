#pragma once
// Contract of the integration service, IHTTPRIOServiceManager, its outcome type and the factory
// that binds a SOAP HTTP client to it.

#include <QString>
#include <memory>

#include "docservice/SoapHeader.h"
#include "docservice/SoapHttpClient.h"
#include "docservice/SoapTypes.h"

// Outcome of an operation: code 0 is success. Serves the integration service (HTTPRIO data-contract
// namespace) and the native-storage service (MTOM data-contract namespace); the namespace comes
// from the contract it travels in.
class T_SALIDA2 {
 public:
  brivel::docservice::Specified<int> CODIGO_SALIDA;
  brivel::docservice::Specified<QString> DESCRIPCION_SALIDA;

  template <class Self, class V>
  static void Members(Self& s, V& v) {
    using brivel::docservice::Nil;
    v("CODIGO_SALIDA", s.CODIGO_SALIDA, Nil::kNo);
    v("DESCRIPCION_SALIDA", s.DESCRIPCION_SALIDA, Nil::kAllowed);
  }
  static QString MemberNamespace(const QString& dataContract) { return dataContract; }
};

// The type registered for the global element of T_SALIDA.
class T_SALIDA final : public T_SALIDA2 {
 public:
  T_SALIDA() = default;
  T_SALIDA(int code, const QString& description) {
    CODIGO_SALIDA = code;
    DESCRIPCION_SALIDA = description;
  }
};

class IHTTPRIOServiceManager {
 public:
  virtual ~IHTTPRIOServiceManager() = default;
  // Operations in declared order. Outcome results belong to the caller and are null when the reply
  // carried no result (or a nil one). Transport failures, HTTP errors and SOAP faults raise.
  virtual std::unique_ptr<T_SALIDA> DeleteFileByKey() = 0;
  virtual std::unique_ptr<T_SALIDA> GetFileNameByKey() = 0;
  // A nil or absent result gives an empty array.
  virtual TByteDynArray GetFileUploadByKey() = 0;
  virtual std::unique_ptr<T_SALIDA> LoadInIntegrationServer(const TByteDynArray& P_ObjectFileSOAP) = 0;
  virtual int GetInterfaceInstalledOnServer() = 0;
  virtual std::unique_ptr<T_SALIDA> GetURLDocumentViewerOnServer() = 0;
  virtual std::unique_ptr<T_SALIDA> IsServiceOnline() = 0;

  // Adds a header to every following request of this proxy; the caller keeps it alive.
  virtual void SendHeader(const TSOAPHeader& header) = 0;
  // The SOAP HTTP client the proxy calls through.
  virtual brivel::docservice::SoapHttpClient& Client() = 0;
};

namespace brivel::docservice {

// Default addresses of the integration service on this machine.
QString DefaultHTTPRIOServiceAddress();      // http://localhost:52057/SHTTPRIOServiceManager.svc
QString DefaultHTTPRIOServiceDescription();  // the same with the query "wsdl"

// Registers the contract and its outcome types in the process registry, once per process; the
// factory calls it too.
void RegisterHTTPRIOServiceManager();
// The registered contract.
const InterfaceInfo& HTTPRIOServiceManagerContract();

// GetFileUploadByKey through proxy with the document handed to sink as it is decoded, not kept;
// the reply may be as large as the base64 text of maxDocumentBytes needs. Raises like the
// operation, and passes what the sink throws.
void GetFileUploadByKeyInto(IHTTPRIOServiceManager& proxy, DecodedBytesSink& sink, qint64 maxDocumentBytes);

}  // namespace brivel::docservice

// Binds a SOAP HTTP client to the integration service. useWSDL: go through the service description
// (its location is the address; the target is that location without its query). An empty address
// takes the local default. A given client is reused; otherwise the proxy owns a new one.
std::shared_ptr<IHTTPRIOServiceManager> OpenHTTPRIOServiceManager(
    bool useWSDL = false, const QString& address = QString(),
    std::shared_ptr<brivel::docservice::SoapHttpClient> client = nullptr);
