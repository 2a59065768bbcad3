#pragma once
// Values between the database driver and the wire, the same on both engines: date-times bound
// and stored as "yyyy-MM-dd HH:mm:ss[.zzz]" texts, fixed-width texts read without their padding.

#include <QSqlQuery>
#include <QVariant>

#include "appserver/core/Catalog.h"
#include "wire/brivel.pb.h"

namespace brivel::appserver {

// The value to bind for a client value of the given field type (FT_UNKNOWN: as it comes).
// Throws rtl::EConvertError when it does not convert.
QVariant ToBindValue(const QVariant& value, wire::FieldType type, Engine engine);
QVariant ToBindValue(const wire::Value& value, wire::FieldType type, Engine engine);
QVariant ToBindValue(const wire::Variant& value, wire::FieldType type, Engine engine);

// Reads a driver value into the wire form of the field type.
void ReadValue(const QVariant& value, wire::FieldType type, wire::Value* out);

// Civil date-time text as the database keeps it.
QString DateTimeText(const QDateTime& value);

// Reads "yyyy-MM-dd[( |T)HH:mm[:ss[.zzz]]]" into civil milliseconds without a time zone.
bool ParseCivilText(const char* text, qsizetype size, qint64* ms);

// Civil milliseconds as a value of the field type: a date keeps its day only.
inline qint64 DateOrDateTime(wire::FieldType type, qint64 ms) {
  return type == wire::FT_DATE ? ms - ((ms % 86400000) + 86400000) % 86400000 : ms;
}

}  // namespace brivel::appserver
