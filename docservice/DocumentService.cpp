#include "docservice/DocumentService.h"

#include <mutex>

#include "docservice/MTOMClientLibrary.h"

namespace brivel::docservice {
namespace {

FetchedDocument Outcome(FetchStatus status, int code, const QString& text) {
  FetchedDocument d;
  d.status = status;
  d.code = code;
  d.text = text;
  return d;
}

class IntegrationDocumentService final : public DocumentService {
 public:
  FetchedDocument Fetch(const DocumentKey& key, const CancelFlag& cancelled) override {
    if (cancelled) return Outcome(FetchStatus::kCancelled, 0, QString());
    const std::unique_ptr<T_SALIDA> online = THTTPrioClientObject().IsServiceOnline(key.url);
    const int code = online->CODIGO_SALIDA.Value();
    const QString text = online->DESCRIPCION_SALIDA.Value();
    if (cancelled) return Outcome(FetchStatus::kCancelled, 0, QString());
    // -1 is the client side's mark of a call that got no answer.
    if (code == -1) return Outcome(FetchStatus::kUnreachable, code, text);
    if (code != 0) return Outcome(FetchStatus::kOffline, code, text);

    THTTPrioPavikClientObject pavik;
    pavik.URL = key.url;
    pavik.SKEY->Radicado = key.radicado;
    pavik.SKEY->Expediente = key.expediente;
    pavik.SKEY->Identificador = key.identificador;
    FetchedDocument fetched;
    fetched.bytes = pavik.GetFileUploadByKey();
    if (cancelled) return Outcome(FetchStatus::kCancelled, 0, QString());
    // SALIDA starts at 0 and only a failure changes it.
    if (pavik.SALIDA->CODIGO_SALIDA.Value() != 0)
      return Outcome(FetchStatus::kFailed, pavik.SALIDA->CODIGO_SALIDA.Value(),
                     pavik.SALIDA->DESCRIPCION_SALIDA.Value());
    if (fetched.bytes.isEmpty()) return Outcome(FetchStatus::kNotFound, 0, QString());
    fetched.status = FetchStatus::kOk;
    return fetched;
  }
};

std::mutex& ServiceMutex() {
  static std::mutex mutex;
  return mutex;
}

std::shared_ptr<DocumentService>& Installed() {
  static std::shared_ptr<DocumentService> service;
  return service;
}

}  // namespace

std::shared_ptr<DocumentService> NewIntegrationDocumentService() {
  return std::make_shared<IntegrationDocumentService>();
}

std::shared_ptr<DocumentService> CurrentDocumentService() {
  const std::lock_guard lock(ServiceMutex());
  if (!Installed()) Installed() = NewIntegrationDocumentService();
  return Installed();
}

std::shared_ptr<DocumentService> SetDocumentService(std::shared_ptr<DocumentService> service) {
  const std::lock_guard lock(ServiceMutex());
  std::shared_ptr<DocumentService> previous = std::move(Installed());
  Installed() = std::move(service);
  return previous;
}

}  // namespace brivel::docservice
