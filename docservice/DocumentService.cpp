/*
 * Fetches documents, or only asks for their names, through the integration service's client
 * objects and turns their numeric outcomes into statuses. Fetch and FetchToFile share one path,
 * Transfer, which checks that the service is online, runs the given fetch step and then ranks
 * cancellation, failure and an empty result. The base class builds its default Check and
 * FetchToFile on Fetch, so another implementation need only supply that one. The process-wide
 * instance lives behind a mutex and is created on first request.
 */
#include "docservice/DocumentService.h"

#include <QFile>
#include <algorithm>
#include <mutex>

#include "docservice/DocumentFileSink.h"
#include "docservice/MTOMClientLibrary.h"
#include "rtl/Exceptions.h"

namespace brivel::docservice {
namespace {

// Starts from a fresh document, so bytes stay empty and size 0: returning this drops whatever a
// transfer had brought.
FetchedDocument Outcome(FetchStatus status, int code, const QString& text) {
  FetchedDocument d;
  d.status = status;
  d.code = code;
  d.text = text;
  return d;
}

CheckedDocument Checked(CheckStatus status, int code, const QString& text, const QString& name = {}) {
  CheckedDocument c;
  c.status = status;
  c.code = code;
  c.text = text;
  c.name = name;
  return c;
}

class IntegrationDocumentService final : public DocumentService {
 public:
  CheckedDocument Check(const DocumentKey& key, const CancelFlag& cancelled) override {
    if (cancelled) return Checked(CheckStatus::kCancelled, 0, QString());
    THTTPrioPavikClientObject pavik;
    pavik.URL = key.url;
    pavik.SKEY->Radicado = key.radicado;
    pavik.SKEY->Expediente = key.expediente;
    pavik.SKEY->Identificador = key.identificador;
    const std::unique_ptr<T_SALIDA> outcome = pavik.GetFileNameByKey();
    // The request is not given the flag, so a cancellation made while it runs takes effect only
    // here, once it has returned.
    if (cancelled) return Checked(CheckStatus::kCancelled, 0, QString());
    const int code = outcome->CODIGO_SALIDA.Value();
    const QString text = outcome->DESCRIPCION_SALIDA.Value();
    // -1 is the client side's mark of a call that failed (transport, fault, broken reply).
    if (code == -1) return Checked(CheckStatus::kFailed, code, text);
    if (code != 0) return Checked(CheckStatus::kNotFound, code, text);
    // With code 0 the description carries the file name instead of a message, so a blank one means
    // there is no document.
    if (text.trimmed().isEmpty()) return Checked(CheckStatus::kNotFound, code, QString());
    return Checked(CheckStatus::kAvailable, 0, QString(), text.trimmed());
  }

  FetchedDocument Fetch(const DocumentKey& key, const CancelFlag& cancelled) override {
    return Transfer(key, cancelled, [](THTTPrioPavikClientObject& pavik, FetchedDocument& fetched) {
      fetched.bytes = pavik.GetFileUploadByKey();
      fetched.size = fetched.bytes.size();
    });
  }

  FetchedDocument FetchToFile(const DocumentKey& key, const QString& fileName,
                              const CancelFlag& cancelled) override {
    // Kept outside the outcome because a cancelled Transfer returns a fresh document whose size is
    // 0, which would no longer show that a file had been put in place.
    bool written = false;
    FetchedDocument fetched =
        Transfer(key, cancelled, [&](THTTPrioPavikClientObject& pavik, FetchedDocument& f) {
          // A negative result becomes 0, so Transfer never takes it for a document: -1 gives size
          // 0 and leaves written false.
          f.size = std::max<qint64>(pavik.GetFileUploadByKeyToFile(fileName, &cancelled), 0);
          written = f.size > 0;
        });
    // A transfer that ended after the caller gave up keeps nothing.
    if (written && fetched.status == FetchStatus::kCancelled) QFile::remove(fileName);
    return fetched;
  }

 private:
  // The online check, then fetch(pavik, outcome) with the search key filled in.
  template <typename FetchOp>
  FetchedDocument Transfer(const DocumentKey& key, const CancelFlag& cancelled, FetchOp fetch) {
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
    fetch(pavik, fetched);
    // Tested before SALIDA, so a transfer that broke off because the caller gave up counts as
    // kCancelled and not as kFailed.
    if (cancelled) return Outcome(FetchStatus::kCancelled, 0, QString());
    // SALIDA starts at 0 and only a failure changes it.
    if (pavik.SALIDA->CODIGO_SALIDA.Value() != 0)
      return Outcome(FetchStatus::kFailed, pavik.SALIDA->CODIGO_SALIDA.Value(),
                     pavik.SALIDA->DESCRIPCION_SALIDA.Value());
    // Size 0 means not found only after SALIDA has shown no failure, since a failed fetch may
    // bring no bytes either.
    if (fetched.size == 0) return Outcome(FetchStatus::kNotFound, 0, QString());
    fetched.status = FetchStatus::kOk;
    return fetched;
  }
};

// A local static is built on first use, under the language's own guard against concurrent
// initialization, so callers need no set-up order.
std::mutex& ServiceMutex() {
  static std::mutex mutex;
  return mutex;
}

// The slot itself has no protection: callers must hold ServiceMutex() while they use the
// reference. It is null until a service is requested or installed.
std::shared_ptr<DocumentService>& Installed() {
  static std::shared_ptr<DocumentService> service;
  return service;
}

}  // namespace

// Brings the whole document just to learn whether it exists, and leaves name empty because Fetch
// reports none. kUnreachable and kOffline both fold into kFailed with their code and text kept:
// kOffline with code 3 becomes kFailed with code 3.
CheckedDocument DocumentService::Check(const DocumentKey& key, const CancelFlag& cancelled) {
  const FetchedDocument fetched = Fetch(key, cancelled);
  switch (fetched.status) {
    case FetchStatus::kOk:
      return Checked(CheckStatus::kAvailable, 0, QString(), QString());
    case FetchStatus::kNotFound:
      return Checked(CheckStatus::kNotFound, fetched.code, fetched.text);
    case FetchStatus::kCancelled:
      return Checked(CheckStatus::kCancelled, 0, QString());
    default:
      return Checked(CheckStatus::kFailed, fetched.code, fetched.text);
  }
}

FetchedDocument DocumentService::FetchToFile(const DocumentKey& key, const QString& fileName,
                                             const CancelFlag& cancelled) {
  FetchedDocument fetched = Fetch(key, cancelled);
  if (fetched.status != FetchStatus::kOk) return fetched;
  try {
    // The limit is the exact size of the bytes at hand, so this single write cannot exceed it.
    DocumentFileSink file(fileName, fetched.bytes.size());
    file.Open();
    file.Write(fetched.bytes.constData(), fetched.bytes.size());
    file.Commit();
  } catch (const ::rtl::Exception& e) {
    return Outcome(FetchStatus::kFailed, -1, e.Message());
  }
  // Taken before the clear, after which bytes.size() would be 0.
  fetched.size = fetched.bytes.size();
  fetched.bytes.clear();
  return fetched;
}

std::shared_ptr<DocumentService> NewIntegrationDocumentService() {
  return std::make_shared<IntegrationDocumentService>();
}

std::shared_ptr<DocumentService> CurrentDocumentService() {
  const std::lock_guard lock(ServiceMutex());
  // Test and creation happen under one lock, so simultaneous first callers get the same instance.
  // The returned pointer shares ownership, which keeps a service alive for its users after another
  // replaces it.
  if (!Installed()) Installed() = NewIntegrationDocumentService();
  return Installed();
}

std::shared_ptr<DocumentService> SetDocumentService(std::shared_ptr<DocumentService> service) {
  const std::lock_guard lock(ServiceMutex());
  // The previous pointer is null when nothing was requested or installed before. Handing that null
  // back later empties the slot again, and the next CurrentDocumentService call builds a new
  // integration service.
  std::shared_ptr<DocumentService> previous = std::move(Installed());
  Installed() = std::move(service);
  return previous;
}

}  // namespace brivel::docservice
