#pragma once
// Enumerations shared by datasets, fields, parameters, data sources and the client dataset.

#include <cstdint>

enum class TFieldType : std::uint8_t {
  ftUnknown,
  ftString,     // variable-length text with a size in characters
  ftFixedChar,  // fixed-length text, padded on the right with blanks
  ftWideString,
  ftSmallint,
  ftInteger,
  ftWord,
  ftLargeint,
  ftBoolean,
  ftFloat,
  ftCurrency,
  ftDate,
  ftTime,
  ftDateTime,
  ftMemo,
  ftBlob,
};

enum class TFieldKind : std::uint8_t { fkData, fkCalculated, fkLookup };

enum class TDataSetState : std::uint8_t { dsInactive, dsBrowse, dsEdit, dsInsert, dsCalcFields };

// What a data source tells its links.
enum class TDataEvent : std::uint8_t {
  deFieldChange,    // a field of the current record changed
  deRecordChange,   // the current record changed (cancel, post)
  deDataSetChange,  // the rows changed (open, refresh, delete, insert)
  deDataSetScroll,  // another record became current
  deLayoutChange,   // fields were created or removed
  deUpdateState,    // the state changed
  deUpdateRecord,   // a post is starting: controls write what they hold into the fields
};

enum class TUpdateKind : std::uint8_t { ukModify, ukInsert, ukDelete };

enum class TReconcileAction : std::uint8_t { raSkip, raAbort, raMerge, raCorrect, raCancel, raRefresh };

enum class TLocateOption : std::uint8_t { loCaseInsensitive = 1, loPartialKey = 2 };
using TLocateOptions = std::uint8_t;

inline TLocateOptions operator|(TLocateOption a, TLocateOption b) {
  return static_cast<TLocateOptions>(static_cast<int>(a) | static_cast<int>(b));
}
inline bool HasOption(TLocateOptions set, TLocateOption o) {
  return (set & static_cast<int>(o)) != 0;
}

// Name of a field type as the data packets and messages write it.
const char* FieldTypeName(TFieldType type);
TFieldType FieldTypeFromName(const char* name);
