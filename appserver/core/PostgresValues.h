#pragma once
// Values of a libpq result in PostgreSQL's text form written to the wire as the field type wants
// them. The common pairs (texts, numbers, dates and timestamps, bytea in hex) are read straight
// from the text, with no QVariant and no time-zone lookup; a timestamp without zone is civil, so
// the hour a daylight-saving change skips is kept as written. Other pairs go through the value
// the QtSql driver would give, so they read as they always have.

#include <QVariant>

#include "wire/PacketEncoder.h"
#include "wire/brivel.pb.h"

namespace brivel::appserver {

// The field type a column of this type oid suggests, as the QtSql driver's type would.
wire::FieldType PostgresRuntimeType(unsigned oid);

// Writes a non-null value of the given type oid.
void EncodePostgresText(const char* text, int size, unsigned oid, wire::FieldType type,
                        wire::PacketEncoder& out);

// The value as the QtSql driver gives it for the type oid.
QVariant PostgresDriverValue(const char* text, int size, unsigned oid);

}  // namespace brivel::appserver
