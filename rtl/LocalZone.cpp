#include "rtl/LocalZone.h"

#include <cstdlib>
#include <ctime>

namespace rtl {

bool ReadLocalZoneOnce() {
  if (std::getenv("TZ") != nullptr) return false;
  if (setenv("TZ", ":/etc/localtime", 0) != 0) return false;
  tzset();
  return true;
}

namespace {
// Library load: the process has one thread yet, so setenv races with no getenv.
[[maybe_unused]] const bool kZonePinned = ReadLocalZoneOnce();
}  // namespace

}  // namespace rtl
