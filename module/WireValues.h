#pragma once
// Values of the rows a provider query returns, read as the module's own queries need them.

#include <QString>
#include <cstdint>

#include "wire/brivel.pb.h"

namespace brivel::wirevalues {

// The value at `at` as a whole number (a float one truncated); 0 when missing or null.
std::int64_t IntOf(const wire::Row& row, int at);
// The value at `at` as text; empty when missing or null.
QString TextOf(const wire::Row& row, int at);
// Whether the value at `at` is missing or null.
bool IsNull(const wire::Row& row, int at);

}  // namespace brivel::wirevalues
