#pragma once
// The document service as the screens use it: a Pavik document fetched by the filing data of a
// log row, with an outcome that tells every failure apart. Callable from any thread and
// cancellable, so a screen can fetch off its interface thread (see DocumentFetchJob). The program
// uses the implementation over the integration service's client objects; tests install their own:
//
//   auto previous = brivel::docservice::SetDocumentService(std::make_shared<MyService>());
//   ... code under test ...
//   brivel::docservice::SetDocumentService(previous);

#include <QString>
#include <atomic>
#include <memory>

#include "docservice/SoapTypes.h"

namespace brivel::docservice {

// What names a document of the Pavik system, and where to ask for it.
struct DocumentKey {
  QString url;  // integration-service address; empty: the local default address
  double radicado = 0;
  QString expediente;
  QString identificador;
};

enum class FetchStatus {
  kOk,           // bytes (or the file, for FetchToFile) holds the document
  kUnreachable,  // the service did not answer its check; text says why
  kOffline,      // the service answered its check with a code other than 0: code and text are its own
  kFailed,       // the fetch itself failed; text is the service's (or the transport's) message
  kNotFound,     // the service answered the fetch without a document
  kCancelled,    // the caller gave up; nothing was kept
};

struct FetchedDocument {
  FetchStatus status = FetchStatus::kFailed;
  TByteDynArray bytes;  // empty for FetchToFile
  qint64 size = 0;      // bytes of the document
  int code = 0;         // the outcome code behind the status (0 on success)
  QString text;         // the outcome text behind the status
};

enum class CheckStatus {
  kAvailable,  // the service names the document: name holds it
  kNotFound,   // the service answered that it has no such document (its text, if any, in text)
  kFailed,     // the check itself failed: text is the service's fault or the transport's message
  kCancelled,  // the caller gave up
};

struct CheckedDocument {
  CheckStatus status = CheckStatus::kFailed;
  QString name;  // the file name the service reports
  int code = 0;  // the outcome code behind the status
  QString text;
};

// Set by the caller to ask a running fetch to give up.
using CancelFlag = std::atomic<bool>;

class DocumentService {
 public:
  virtual ~DocumentService() = default;
  // Checks that the service at key.url is online, then fetches the document under key. Safe to
  // call from any thread, also several at once. Returns kCancelled once it notices `cancelled`
  // (at the latest when a step ends; the bytes of a fetch that ends after it are dropped).
  virtual FetchedDocument Fetch(const DocumentKey& key, const CancelFlag& cancelled) = 0;
  // Like Fetch, but the document goes to fileName as it arrives and bytes stays empty. On kOk the
  // file holds the whole document (a file already there is replaced); on any other outcome nothing
  // is left under fileName or beside it, and a file already there stays as it was. The default
  // writes what Fetch brings.
  virtual FetchedDocument FetchToFile(const DocumentKey& key, const QString& fileName,
                                      const CancelFlag& cancelled);
  // Asks whether the document under key can still be fetched, with one request that does not
  // carry the document (the integration service's name operation) and without checking that the
  // service is online first. Safe from any thread. The default goes through Fetch.
  virtual CheckedDocument Check(const DocumentKey& key, const CancelFlag& cancelled);
};

// The service over THTTPrioClientObject (the check) and THTTPrioPavikClientObject (the fetch),
// fresh client objects for every call.
std::shared_ptr<DocumentService> NewIntegrationDocumentService();

// The process's document service: the integration one until another is installed. Thread-safe.
std::shared_ptr<DocumentService> CurrentDocumentService();
// Installs `service` (nullptr: the integration one again) and returns the previous one.
std::shared_ptr<DocumentService> SetDocumentService(std::shared_ptr<DocumentService> service);

}  // namespace brivel::docservice
