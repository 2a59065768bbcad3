/*
 * Checks a list of documents on several detached threads while the owner polls or waits for
 * results. Workers draw indexes from a shared counter, call the service outside the lock, then
 * store the outcome under the mutex and signal it. The owner typically calls Wait, then
 * TakeFinished for the indexes that ended, then Result for each. Everything the threads touch
 * lives in State, which they hold by shared pointer, so destroying the batch only cancels it and
 * does not join them.
 */
#include "module/DocumentCheckBatch.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

using brivel::docservice::CheckedDocument;
using brivel::docservice::CheckStatus;
using brivel::docservice::DocumentKey;
using brivel::docservice::DocumentService;

struct DocumentCheckBatch::State {
  std::shared_ptr<DocumentService> service;
  std::vector<DocumentKey> keys;
  brivel::docservice::CancelFlag cancelled{false};
  std::atomic<int> next{0};
  mutable std::mutex mutex;
  mutable std::condition_variable ended;
  std::vector<CheckedDocument> results;  // guarded by mutex
  std::vector<bool> done;                // guarded by mutex
  std::vector<qint64> elapsedMs;         // guarded by mutex
  std::vector<int> finished;             // ended since the last TakeFinished; guarded by mutex
  int doneCount = 0;                     // guarded by mutex
};

namespace {

CheckedDocument Failure(const QString& text) {
  CheckedDocument c;
  c.status = CheckStatus::kFailed;
  c.code = -1;
  c.text = text;
  return c;
}

}  // namespace

DocumentCheckBatch::DocumentCheckBatch(std::shared_ptr<DocumentService> service,
                                       std::vector<DocumentKey> keys, int parallel)
    : state_(std::make_shared<State>()), count_(static_cast<int>(keys.size())) {
  state_->service = std::move(service);
  state_->keys = std::move(keys);
  state_->results.resize(state_->keys.size());
  state_->done.assign(state_->keys.size(), false);
  state_->elapsedMs.assign(state_->keys.size(), 0);
  // Never more workers than keys, and at least one: 3 keys with parallel 8 give 3, with parallel 0
  // give 1. An empty list also gives 1 here, but the loop's count_ test then starts none.
  const int workers = std::min<int>(std::max(1, parallel), std::max(1, count_));
  for (int w = 0; w < workers && count_ > 0; ++w) {
    // Detached: a cancelled batch's requests may still wait on the network; they end on their
    // own and only the shared state outlives the batch.
    std::thread([state = state_] {
      for (;;) {
        if (state->cancelled) return;
        // The atomic increment hands each index to one worker only; with 3 keys, whoever draws 3
        // leaves.
        const int i = state->next++;
        if (i >= static_cast<int>(state->keys.size())) return;
        CheckedDocument result;
        const auto started = std::chrono::steady_clock::now();
        try {
          result = state->service->Check(state->keys[static_cast<std::size_t>(i)], state->cancelled);
        } catch (const std::exception& e) {
          // An exception leaving a thread's function would end the process, so it becomes a
          // kFailed result for this document and the worker goes on.
          result = Failure(QString::fromUtf8(e.what()));
        } catch (...) {
          result = Failure(QStringLiteral("Error desconocido del servicio de documentos"));
        }
        {
          // Result, done mark, time and counters change under one lock, so a reader never sees an
          // index as done without its result.
          const std::lock_guard lock(state->mutex);
          state->results[static_cast<std::size_t>(i)] = std::move(result);
          state->done[static_cast<std::size_t>(i)] = true;
          state->elapsedMs[static_cast<std::size_t>(i)] =
              std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                    started)
                  .count();
          state->finished.push_back(i);
          ++state->doneCount;
        }
        state->ended.notify_all();
      }
    }).detach();
  }
}

DocumentCheckBatch::~DocumentCheckBatch() {
  Cancel();
}

bool DocumentCheckBatch::Finished() const {
  // A cancelled batch counts as finished at once, even while requests are still running.
  if (state_->cancelled) return true;
  const std::lock_guard lock(state_->mutex);
  return state_->doneCount == count_;
}

void DocumentCheckBatch::Cancel() {
  state_->cancelled = true;
  state_->ended.notify_all();
}

bool DocumentCheckBatch::Cancelled() const {
  return state_->cancelled;
}

std::vector<int> DocumentCheckBatch::TakeFinished() {
  const std::lock_guard lock(state_->mutex);
  std::vector<int> taken;
  // The swap empties the shared list, so each ended index is delivered once.
  taken.swap(state_->finished);
  return taken;
}

CheckedDocument DocumentCheckBatch::Result(int i) const {
  const std::lock_guard lock(state_->mutex);
  // An index that has not ended reads as kCancelled, even if the batch is still running; one out
  // of range throws.
  if (!state_->done.at(static_cast<std::size_t>(i))) {
    CheckedDocument cancelled;
    cancelled.status = CheckStatus::kCancelled;
    return cancelled;
  }
  return state_->results[static_cast<std::size_t>(i)];
}

bool DocumentCheckBatch::Wait(int ms) const {
  std::unique_lock lock(state_->mutex);
  return state_->ended.wait_for(lock, std::chrono::milliseconds(ms), [this] {
    // Returns at once while ended indexes remain untaken, so call TakeFinished between waits;
    // false means the time ran out.
    return !state_->finished.empty() || state_->doneCount == count_ || state_->cancelled;
  });
}

qint64 DocumentCheckBatch::ElapsedMs(int i) const {
  const std::lock_guard lock(state_->mutex);
  // Stays 0 until the document's check has ended.
  return state_->elapsedMs.at(static_cast<std::size_t>(i));
}
