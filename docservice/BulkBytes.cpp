#include "docservice/BulkBytes.h"

#include <sys/mman.h>

#include <cstdint>

namespace brivel::docservice {
namespace {

constexpr std::uintptr_t kHugePage = 2 * 1024 * 1024;
constexpr qsizetype kBulkFrom = 8 * 1024 * 1024;

}  // namespace

void ReserveBulk(QByteArray& bytes, qsizetype capacity) {
  bytes.reserve(capacity);
  if (capacity < kBulkFrom) return;
  // Only the whole huge pages inside the block: the advice must not reach the allocator's header
  // or a neighbour. It is a hint; where the kernel declines it, ordinary pages serve.
  const auto begin = reinterpret_cast<std::uintptr_t>(bytes.constData());
  const std::uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t last = (begin + std::uintptr_t(capacity)) & ~(kHugePage - 1);
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

}  // namespace brivel::docservice
