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

constexpr qsizetype kStartFrom = 8 * 1024 * 1024;  // below this the helper costs more than it saves
constexpr qsizetype kAhead = 16 * 1024 * 1024;     // how far past the filled part pages get mapped
constexpr qsizetype kStep = 1024 * 1024;           // pages mapped per call, between looks at stop_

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
  filled_ = 0;
  stop_ = false;
  try {
    helper_ = std::thread([this] { Run(); });
  } catch (const std::system_error&) {
    // Without a thread the decoder simply faults its own pages.
  }
}

void PageFaultAhead::Filled(qsizetype size) {
  if (!helper_.joinable()) return;
  {
    const std::lock_guard lock(mutex_);
    filled_ = size;
  }
  wake_.notify_one();
}

void PageFaultAhead::Stop() {
  if (!helper_.joinable()) return;
  {
    const std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_one();
  helper_.join();
}

void PageFaultAhead::Run() {
  // Where mapping may go up to now. REQUIRES: mutex_ is held.
  const auto limit = [this] { return std::min(end_, PageDown(base_ + std::uintptr_t(filled_ + kAhead))); };
  std::uintptr_t next = begin_;
  while (next < end_) {
    std::uintptr_t until;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return stop_ || limit() > next; });
      if (stop_) return;
      until = limit();
    }
    while (next < until && !stop_) {
      const std::uintptr_t step = std::min(std::uintptr_t(kStep), until - next);
      // An older kernel without this advice: the decoder faults its own pages.
      if (madvise(reinterpret_cast<void*>(next), step, MADV_POPULATE_WRITE) != 0) return;
      next += step;
    }
  }
}

}  // namespace brivel::docservice
