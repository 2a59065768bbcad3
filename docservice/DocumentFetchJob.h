#pragma once
// One document fetch on a thread of its own, so the interface thread stays free. The worker keeps
// what it needs (the service, the key and the outcome) in state it shares with the job, so the job
// may be cancelled or dropped at any moment: the caller gets kCancelled at once, and whatever the
// worker brings back later is discarded. The worker never touches a widget, and writes a file only
// when given one (which a cancelled fetch does not leave behind).
//
//   DocumentFetchJob job(CurrentDocumentService(), key);
//   while (!job.Finished()) ...keep the interface running...
//   FetchedDocument document = job.Take();

#include <memory>

#include "docservice/DocumentService.h"

namespace brivel::docservice {

class DocumentFetchJob final {
 public:
  // Starts the fetch; with a fileName the document goes to that file as it arrives (FetchToFile)
  // and the outcome's bytes stay empty. REQUIRES: service is not null.
  DocumentFetchJob(std::shared_ptr<DocumentService> service, DocumentKey key, QString fileName = QString());
  // Cancels a fetch that has not finished.
  ~DocumentFetchJob();
  DocumentFetchJob(const DocumentFetchJob&) = delete;
  DocumentFetchJob& operator=(const DocumentFetchJob&) = delete;

  // True once the worker has ended or the job was cancelled.
  bool Finished() const;
  // Asks the worker to give up and lets the caller go on at once.
  void Cancel();
  // The outcome; kCancelled after Cancel(). REQUIRES: Finished().
  FetchedDocument Take();

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace brivel::docservice
