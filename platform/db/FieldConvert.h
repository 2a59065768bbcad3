#pragma once
// Conversions between field values and their texts. A value of a field type is held in a
// QVariant as: int (smallint, integer, word), qlonglong, bool, double (float, currency), QDate,
// QTime, QDateTime (civil), QString (texts), QByteArray (blob).

#include <QString>
#include <QVariant>

#include "platform/db/DBTypes.h"

namespace brivel::db {

inline bool IsTextType(TFieldType type) {
  return type == TFieldType::ftString || type == TFieldType::ftFixedChar ||
         type == TFieldType::ftWideString || type == TFieldType::ftMemo || type == TFieldType::ftUnknown;
}
inline bool IsIntegerType(TFieldType type) {
  return type == TFieldType::ftSmallint || type == TFieldType::ftInteger || type == TFieldType::ftWord ||
         type == TFieldType::ftLargeint;
}
inline bool IsFloatType(TFieldType type) {
  return type == TFieldType::ftFloat || type == TFieldType::ftCurrency;
}

// The value's text as a field shows it for editing (no display format).
QString ValueToText(TFieldType type, const QVariant& value);

// Converts any variant to the field type's holder. Returns false when it does not convert; an
// empty text converts to null for every non-text type.
bool CoerceValue(TFieldType type, const QVariant& in, QVariant& out);

// The value's text with a display format applied: number pictures for numbers (currency fields
// without one get two decimals and grouping), date-time pictures for dates and times.
QString FormatValue(TFieldType type, const QVariant& value, const QString& displayFormat, bool currency);

}  // namespace brivel::db
