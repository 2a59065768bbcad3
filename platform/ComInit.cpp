/*
 * Keeps one nesting count per thread, which surplus CoUninitialize calls cannot take below zero.
 */
#include "platform/ComInit.h"

namespace {
thread_local int comInitCount = 0;
}

HRESULT CoInitialize(void*) {
  return ++comInitCount == 1 ? S_OK : S_FALSE;
}

void CoUninitialize() {
  if (comInitCount > 0) --comInitCount;
}

namespace brivel {
int ComInitCount() {
  return comInitCount;
}
}  // namespace brivel
