#pragma once
// Faulting in the pages of a large block ahead of the code that fills it. A 256 MiB document
// decoded into fresh memory costs 65,536 page faults; made on helper threads while the reply is
// still arriving, the decoder meets pages that are already mapped.

#include <QByteArray>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace brivel::docservice {

class PageFaultAhead final {
 public:
  PageFaultAhead() = default;
  // Stops the helpers.
  ~PageFaultAhead();
  PageFaultAhead(const PageFaultAhead&) = delete;
  PageFaultAhead& operator=(const PageFaultAhead&) = delete;

  // Reserves capacity bytes in block and, for a large capacity, starts the helpers on the reserved
  // room. They only map pages and never read or write them, so they race with no one.
  void Start(QByteArray& block, qsizetype capacity);
  // The block is filled up to size bytes; the helpers stay a few megabytes ahead of that.
  void Filled(qsizetype size);
  // Stops the helpers and waits for them. REQUIRES: called before the block is reallocated, moved
  // or freed.
  void Stop();

 private:
  void Run(int index);

  std::uintptr_t base_ = 0;   // the block's first byte
  std::uintptr_t begin_ = 0;  // its first whole page
  std::uintptr_t end_ = 0;    // the end of its last whole page
  std::mutex mutex_;
  std::condition_variable wake_;
  qsizetype filled_ = 0;  // guarded by mutex_
  qsizetype told_ = 0;    // the writer's last report
  std::atomic<bool> stop_{false};
  std::vector<std::thread> helpers_;
};

}  // namespace brivel::docservice
