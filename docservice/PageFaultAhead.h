#pragma once
// Faulting in the pages of a large block ahead of the code that fills it. A 256 MiB document
// decoded into fresh memory costs 65,536 page faults; made on a thread of their own while the
// reply is still arriving, the decoder meets pages that are already mapped.

#include <QByteArray>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace brivel::docservice {

class PageFaultAhead final {
 public:
  PageFaultAhead() = default;
  // Stops the helper.
  ~PageFaultAhead();
  PageFaultAhead(const PageFaultAhead&) = delete;
  PageFaultAhead& operator=(const PageFaultAhead&) = delete;

  // Reserves capacity bytes in block and, for a large capacity, starts the helper on the reserved
  // room. The helper only maps pages and never reads or writes them, so it races with no one.
  void Start(QByteArray& block, qsizetype capacity);
  // The block is filled up to size bytes; the helper stays a few megabytes ahead of that.
  void Filled(qsizetype size);
  // Stops the helper and waits for it. REQUIRES: called before the block is reallocated, moved or
  // freed.
  void Stop();

 private:
  void Run();

  std::uintptr_t base_ = 0;   // the block's first byte
  std::uintptr_t begin_ = 0;  // its first whole page
  std::uintptr_t end_ = 0;    // the end of its last whole page
  std::mutex mutex_;
  std::condition_variable wake_;
  qsizetype filled_ = 0;  // guarded by mutex_
  std::atomic<bool> stop_{false};
  std::thread helper_;
};

}  // namespace brivel::docservice
