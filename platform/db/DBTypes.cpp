/*
 * Translates field types to text names and back through one table indexed by the enumerator's
 * value, so the names must keep the order of TFieldType.
 */
#include "platform/db/DBTypes.h"

#include <array>
#include <cstring>

namespace {
constexpr std::array<const char*, 16> kTypeNames = {
    "unknown", "string", "fixedchar", "widestring", "smallint", "integer",  "word", "largeint",
    "boolean", "float",  "currency",  "date",       "time",     "datetime", "memo", "blob"};
}

const char* FieldTypeName(TFieldType type) {
  return kTypeNames[static_cast<std::size_t>(type)];
}

TFieldType FieldTypeFromName(const char* name) {
  // The match is exact and case-sensitive.
  for (std::size_t i = 0; i < kTypeNames.size(); ++i)
    if (std::strcmp(kTypeNames[i], name) == 0) return static_cast<TFieldType>(i);
  return TFieldType::ftUnknown;
}
