#pragma once
// Time bounds of the tests. A bound that catches a hang is about ten times what the work takes on a
// slow, loaded machine; BRIVEL_TEST_TIME_FACTOR (the build's factor, set on every test by CMake)
// stretches them for builds that run several times slower, such as the sanitizer build.

#include <QtGlobal>

namespace brivel::testing {

inline int TimeFactor() {
  static const int factor = qMax(1, qEnvironmentVariableIntValue("BRIVEL_TEST_TIME_FACTOR"));
  return factor;
}

// A bound of ms on a normal build, stretched by the build's factor.
inline int BoundMs(int ms) {
  return ms * TimeFactor();
}

// True in a build with the address sanitizer, where the heaviest tests use less data.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif
#else
inline constexpr bool kSanitized = false;
#endif

}  // namespace brivel::testing
