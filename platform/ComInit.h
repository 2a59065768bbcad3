#pragma once
// COM initialisation seam: the module's life cycle calls these where the classic code initialises
// and uninitialises COM. There is no COM here, so they only count the calls.

#include <cstdint>

using HRESULT = std::int32_t;
inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;

// S_OK on the first call of the thread, S_FALSE on nested ones.
HRESULT CoInitialize(void* reserved);
void CoUninitialize();

namespace brivel {
// Current nesting of CoInitialize on this thread.
int ComInitCount();
}  // namespace brivel
