#include "docservice/PageFaultAhead.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <system_error>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace brivel::docservice {
namespace {

constexpr qsizetype kStartFrom = 8 * 1024 * 1024;  // below this the helpers cost more than they save
constexpr qsizetype kAhead = 16 * 1024 * 1024;     // how far past the filled part pages get mapped
constexpr int kHelpers = 2;                        // one alone is barely faster than the decoder
constexpr qsizetype kStep = 1024 * 1024;           // pages mapped per call, between looks at stop_
constexpr qsizetype kTellEvery = 4 * 1024 * 1024;  // progress the helpers hear of at once

std::uintptr_t PageSize() {
  static const auto size = std::uintptr_t(sysconf(_SC_PAGESIZE));
  return size;
}

std::uintptr_t PageDown(std::uintptr_t address) {
  return address & ~(PageSize() - 1);
}

std::uintptr_t PageUp(std::uintptr_t address) {
  return PageDown(address + PageSize() - 1);
}

}  // namespace

PageFaultAhead::~PageFaultAhead() {
  Stop();
}

void PageFaultAhead::Start(QByteArray& block, qsizetype capacity) {
  Stop();
  block.reserve(capacity);
  if (capacity < kStartFrom) return;
  // Whole pages inside the reserved room only: never the allocator's header or a neighbour.
  base_ = reinterpret_cast<std::uintptr_t>(block.constData());
  begin_ = PageUp(base_);
  end_ = PageDown(base_ + std::uintptr_t(capacity));
  if (end_ <= begin_) return;
  filled_ = told_ = 0;
  stop_ = false;
  try {
    for (int i = 0; i < kHelpers; ++i) helpers_.emplace_back([this, i] { Run(i); });
  } catch (const std::system_error&) {
    // With fewer threads, or none, the decoder simply faults more of its own pages.
  }
}

void PageFaultAhead::Filled(qsizetype size) {
  // The helpers hear of progress in steps: waking them for every piece costs more than it gains.
  if (helpers_.empty() || size - told_ < kTellEvery) return;
  told_ = size;
  {
    const std::lock_guard lock(mutex_);
    filled_ = size;
  }
  wake_.notify_all();
}

void PageFaultAhead::Stop() {
  if (helpers_.empty()) return;
  {
    const std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : helpers_) t.join();
  helpers_.clear();
}

void PageFaultAhead::Run(int index) {
  // Where mapping may go up to now. REQUIRES: mutex_ is held.
  const auto limit = [this] { return std::min(end_, PageDown(base_ + std::uintptr_t(filled_ + kAhead))); };
  // The helpers share the block in steps, helper i taking steps i, i + kHelpers, ...
  for (std::uintptr_t next = begin_ + std::uintptr_t(index * kStep); next < end_ && !stop_;
       next += std::uintptr_t(kHelpers * kStep)) {
    const std::uintptr_t until = std::min(end_, next + std::uintptr_t(kStep));
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return stop_ || limit() >= until; });
      if (stop_) return;
    }
    // An older kernel without this advice: the decoder faults its own pages.
    if (madvise(reinterpret_cast<void*>(next), until - next, MADV_POPULATE_WRITE) != 0) return;
  }
}

}  // namespace brivel::docservice
