#pragma once
// A batch of document checks run by a few worker threads (8 by default), so that that many
// requests are in flight while the interface thread stays free. The workers share only the batch's
// state with it: the batch may be cancelled or dropped at any moment, checks not started then are
// never sent, and what a worker brings back after that is discarded.
//
//   DocumentCheckBatch batch(CurrentDocumentService(), keys);
//   while (!batch.Finished()) { for (int i : batch.TakeFinished()) ...batch.Result(i)...; wait a bit }

#include <QtGlobal>
#include <memory>
#include <vector>

#include "docservice/DocumentService.h"

class DocumentCheckBatch final {
 public:
  static constexpr int kEnVuelo = 8;

  // Starts checking every key. REQUIRES: service is not null, parallel >= 1.
  DocumentCheckBatch(std::shared_ptr<brivel::docservice::DocumentService> service,
                     std::vector<brivel::docservice::DocumentKey> keys, int parallel = kEnVuelo);
  // Cancels what has not finished.
  ~DocumentCheckBatch();
  DocumentCheckBatch(const DocumentCheckBatch&) = delete;
  DocumentCheckBatch& operator=(const DocumentCheckBatch&) = delete;

  int Count() const { return count_; }
  // True once every check ended, or after Cancel.
  bool Finished() const;
  // Sends no more requests; checks in flight end as kCancelled for the caller.
  void Cancel();
  bool Cancelled() const;
  // Indices of the checks that ended since the last call, in the order they ended.
  std::vector<int> TakeFinished();
  // The outcome of check i: what came back, or kCancelled when it did not end before Cancel.
  brivel::docservice::CheckedDocument Result(int i) const;
  // How long check i took, from its request to its answer; 0 until it ended.
  qint64 ElapsedMs(int i) const;
  // Waits up to `ms` milliseconds for a check to end; true when one did (or all are done).
  bool Wait(int ms) const;

 private:
  struct State;
  std::shared_ptr<State> state_;
  int count_;
};
