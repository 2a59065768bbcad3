/*
 * Turns one PostgreSQL text value into its wire form by two routes. EncodePostgresText first tries
 * EncodeDirect, which handles the type pairs it can copy or parse from the characters. When that
 * declines, the value is rebuilt as a driver QVariant and passes through ReadValue. The fallback
 * relies on EncodeDirect writing nothing to the encoder when it returns false; otherwise a value
 * would appear twice in the row.
 */
#include "appserver/core/PostgresValues.h"

#include <libpq-fe.h>

#include <QDateTime>
#include <charconv>
#include <memory>

#include "appserver/core/SqlValues.h"

namespace brivel::appserver {

namespace {

// PostgreSQL's oids for built-in types, the same in every database, so they need no lookup in
// pg_type.
enum : unsigned {
  kBool = 16,
  kBytea = 17,
  kName = 19,
  kInt8 = 20,
  kInt2 = 21,
  kInt4 = 23,
  kText = 25,
  kOid = 26,
  kFloat4 = 700,
  kFloat8 = 701,
  kUnknown = 705,
  kBpchar = 1042,
  kVarchar = 1043,
  kDate = 1082,
  kTime = 1083,
  kTimestamp = 1114,
  kTimestampTz = 1184,
  kNumeric = 1700,
};

// Types whose text is the value as the driver's QString holds it.
bool PlainText(unsigned oid) {
  // Floats are left out because the driver hands them over as a double, whose text need not match
  // the server's; booleans, because the server writes them as t or f.
  switch (oid) {
    case kText:
    case kVarchar:
    case kBpchar:
    case kName:
    case kUnknown:
    case kInt2:
    case kInt4:
    case kInt8:
    case kNumeric:
      return true;
    default:
      return false;
  }
}

// numeric is admitted because it often holds whole numbers: "42" parses to its end, while "42.50"
// stops at the point and takes the fallback.
bool Integer(unsigned oid) {
  return oid == kInt2 || oid == kInt4 || oid == kInt8 || oid == kNumeric || oid == kOid;
}

bool Number(unsigned oid) {
  return oid == kFloat4 || oid == kFloat8 || Integer(oid);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// bytea's hex form "\x0a1b..." decoded; false for the escape form or a bad digit.
bool EncodeHexBytea(const char* text, int size, wire::PacketEncoder& out) {
  // A bare "\x" has size 2 and gives an empty blob. An odd size would leave half a byte.
  if (size < 2 || text[0] != '\\' || text[1] != 'x' || size % 2 != 0) return false;
  // "\x0a1b" has size 6, so n is 2: the pairs at positions 2 and 4 give the bytes 0a and 1b.
  const int n = (size - 2) / 2;
  std::unique_ptr<char[]> bytes(new char[static_cast<size_t>(n) + 1]);
  for (int i = 0; i < n; ++i) {
    const int hi = HexDigit(text[2 + 2 * i]);
    const int lo = HexDigit(text[3 + 2 * i]);
    // The digits are gathered in a buffer first, so a bad one is found before anything reaches the
    // encoder.
    if (hi < 0 || lo < 0) return false;
    bytes[i] = static_cast<char>(hi << 4 | lo);
  }
  out.Blob(bytes.get(), static_cast<size_t>(n));
  return true;
}

// PostgreSQL keeps microseconds: they round to the nearest millisecond, as the driver reads them
// ("yyyy-MM-dd HH:mm:ss.zzz" is 23 characters).
int RoundedUp(const char* text, int size) {
  constexpr int kMsEnd = 23;
  // Position 23 holds the fourth decimal of the seconds: 10:20:30.123567 has '5' there and becomes
  // .124, while .123467 stays .123. Shorter texts, such as a plain date, add nothing.
  return size > kMsEnd && text[kMsEnd] >= '5' && text[kMsEnd] <= '9';
}

// True when the pair was written straight from the text.
bool EncodeDirect(const char* text, int size, unsigned oid, wire::FieldType type, wire::PacketEncoder& out) {
  const char* end = text + size;
  switch (type) {
    case wire::FT_STRING:
    case wire::FT_WIDESTRING:
    case wire::FT_MEMO:
      if (!PlainText(oid)) return false;
      out.Text(text, static_cast<size_t>(size));
      return true;
    case wire::FT_FIXEDCHAR:
      if (!PlainText(oid)) return false;
      while (size > 0 && text[size - 1] == ' ') --size;
      out.Text(text, static_cast<size_t>(size));
      return true;
    case wire::FT_SMALLINT:
    case wire::FT_INTEGER:
    case wire::FT_WORD:
    case wire::FT_LARGEINT: {
      std::int64_t v = 0;
      if (!Integer(oid)) return false;
      const auto [at, error] = std::from_chars(text, end, v);
      // The whole text has to be consumed: a value out of range or with characters left over goes
      // to the fallback instead of being cut short.
      if (error != std::errc() || at != end) return false;
      out.Int(v);
      return true;
    }
    case wire::FT_FLOAT:
    case wire::FT_CURRENCY: {
      double v = 0;
      if (!Number(oid)) return false;
      const auto [at, error] = std::from_chars(text, end, v);
      if (error != std::errc() || at != end) return false;
      out.Float(v);
      return true;
    }
    case wire::FT_DATE:
    case wire::FT_DATETIME: {
      qint64 ms = 0;
      // A timestamp with time zone is not civil time, since its text carries an offset, so it is
      // left to the fallback.
      if ((oid != kDate && oid != kTimestamp) || !ParseCivilText(text, size, &ms)) return false;
      out.DateTimeMs(DateOrDateTime(type, ms + RoundedUp(text, size)));
      return true;
    }
    case wire::FT_BLOB:
      return oid == kBytea && EncodeHexBytea(text, size, out);
    default:
      return false;
  }
}

QByteArray Unescaped(const char* text) {
  size_t n = 0;
  // Reads up to the terminating zero that libpq puts after each value, and allocates memory that
  // only PQfreemem may release.
  unsigned char* bytes = PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &n);
  if (!bytes) return {};
  QByteArray out(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(n));
  PQfreemem(bytes);
  return out;
}

}  // namespace

// RecordReader uses this only for columns the statement and the catalog say nothing about. Types
// not listed, boolean and time among them, are sent as strings.
wire::FieldType PostgresRuntimeType(unsigned oid) {
  switch (oid) {
    case kInt2:
    case kInt4:
    case kOid:
      return wire::FT_INTEGER;
    case kInt8:
      return wire::FT_LARGEINT;
    case kFloat4:
    case kFloat8:
    case kNumeric:
      return wire::FT_FLOAT;
    case kDate:
      return wire::FT_DATE;
    case kTimestamp:
    case kTimestampTz:
      return wire::FT_DATETIME;
    case kBytea:
      return wire::FT_BLOB;
    default:
      return wire::FT_STRING;
  }
}

QVariant PostgresDriverValue(const char* text, int size, unsigned oid) {
  const QString string = QString::fromUtf8(text, size);
  switch (oid) {
    case kBool:
      return QVariant(size > 0 && text[0] == 't');
    case kInt2:
    case kInt4:
    case kOid:
      return QVariant(string.toInt());
    case kInt8:
      return QVariant(string.toLongLong());
    case kFloat4:
    case kFloat8:
      return QVariant(string.toDouble());
    case kDate:
      return QVariant(QDate::fromString(string, Qt::ISODate));
    case kTime:
      return QVariant(QTime::fromString(string, Qt::ISODateWithMs));
    case kTimestamp:
    case kTimestampTz:
      return QVariant(QDateTime::fromString(string, Qt::ISODateWithMs));
    case kBytea:
      return QVariant(Unescaped(text));
    default:
      return QVariant(string);
  }
}

// Expects a value that is not null; the caller writes nulls itself.
void EncodePostgresText(const char* text, int size, unsigned oid, wire::FieldType type,
                        wire::PacketEncoder& out) {
  if (EncodeDirect(text, size, oid, type, out)) return;
  wire::Value value;
  ReadValue(PostgresDriverValue(text, size, oid), type, &value);
  out.Value(value);
}

}  // namespace brivel::appserver
