#pragma once
// QVariant <-> wire conversions shared by the client and the server.
//
// Conventions: an invalid QVariant is Unassigned (empty), QVariant::fromValue(nullptr) is Null;
// a QVariantList is a variant array with lower bound 0, an rtl::VarArray keeps its
// lower bound (arrays read back as QVariantList when the bound is 0, else as rtl::VarArray). Date-times are
// civil: the date and time as written, no zone, counted in milliseconds from 1970-01-01 00:00; a date travels
// as its midnight, a time as milliseconds since midnight.

#include <QDateTime>
#include <QVariant>

#include "wire/brivel.pb.h"

namespace brivel::wire {

QVariant NullVariant();
// True for Null and Unassigned.
bool IsNullOrEmpty(const QVariant& value);

// ToCivilMs reads only the date and time parts; FromCivilMs answers a Qt::UTC QDateTime
// whose date() and time() are the civil value.
qint64 ToCivilMs(const QDateTime& value);
QDateTime FromCivilMs(qint64 ms);

Variant ToWire(const QVariant& value);
QVariant FromWire(const Variant& value);

// Field values: the field type decides the kind on the wire and the QVariant type read back
// (text types QString, integer types int or qlonglong, FLOAT/CURRENCY double, DATE QDate,
// TIME QTime, DATETIME QDateTime, BOOLEAN bool, BLOB QByteArray). A null reads back as Null.
// Throws rtl::EConvertError when the value does not fit the type.
Value ToValue(const QVariant& value, FieldType type);
QVariant FromValue(const Value& value, FieldType type);

bool IsTextType(FieldType type);

}  // namespace brivel::wire
