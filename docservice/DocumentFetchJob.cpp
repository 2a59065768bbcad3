#include "docservice/DocumentFetchJob.h"

#include <QFile>
#include <mutex>
#include <thread>

namespace brivel::docservice {

struct DocumentFetchJob::State {
  CancelFlag cancelled{false};
  std::atomic<bool> done{false};
  std::mutex mutex;
  FetchedDocument result;  // guarded by mutex
};

DocumentFetchJob::DocumentFetchJob(std::shared_ptr<DocumentService> service, DocumentKey key,
                                   QString fileName)
    : state_(std::make_shared<State>()) {
  // Detached: a cancelled fetch may still wait on the network; it ends on its own and only its
  // shared state outlives the job.
  std::thread([state = state_, service = std::move(service), key = std::move(key),
               fileName = std::move(fileName)] {
    FetchedDocument result;
    try {
      if (fileName.isEmpty()) {
        result = service->Fetch(key, state->cancelled);
      } else {
        result = service->FetchToFile(key, fileName, state->cancelled);
        // Given up while the file was being put in place: it goes too.
        if (state->cancelled && result.status == FetchStatus::kOk) QFile::remove(fileName);
      }
    } catch (const std::exception& e) {
      result.status = FetchStatus::kFailed;
      result.code = -1;
      result.text = QString::fromUtf8(e.what());
    } catch (...) {
      // Nothing may leave a detached thread.
      result.status = FetchStatus::kFailed;
      result.code = -1;
      result.text = QStringLiteral("Error desconocido del servicio de documentos");
    }
    {
      const std::lock_guard lock(state->mutex);
      state->result = std::move(result);
    }
    state->done = true;
  }).detach();
}

DocumentFetchJob::~DocumentFetchJob() {
  if (!state_->done) state_->cancelled = true;
}

bool DocumentFetchJob::Finished() const {
  return state_->done || state_->cancelled;
}

void DocumentFetchJob::Cancel() {
  state_->cancelled = true;
}

FetchedDocument DocumentFetchJob::Take() {
  if (state_->cancelled) {
    FetchedDocument cancelled;
    cancelled.status = FetchStatus::kCancelled;
    return cancelled;
  }
  const std::lock_guard lock(state_->mutex);
  return std::move(state_->result);
}

}  // namespace brivel::docservice
