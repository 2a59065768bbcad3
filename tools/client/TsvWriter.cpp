/*
 * Turns query rows and single values into TSV text by two paths that must agree. TsvCell renders a
 * QVariant as a QString and escapes it, while TsvWriter appends wire values directly to a byte
 * buffer and falls back on TsvCell for the kinds it does not format itself. The header has to come
 * before its rows, because it stores the column types that decide how their values are written.
 * Full buffers go out at row ends, and the caller must call Flush for the rest. A change of format
 * belongs in both paths.
 */
#include "tools/client/TsvWriter.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "rtl/Exceptions.h"
#include "rtl/NumberFormat.h"
#include "rtl/Variants.h"
#include "wire/Conversions.h"

namespace brivel::client {
namespace {

// Compared only after a complete row, so the buffer may exceed this by one row and a write never
// begins in the middle of a line.
constexpr std::size_t kFlushBytes = 1 << 20;
constexpr std::int64_t kMsPerDay = 86400000;

// Arrays recurse, so nested ones keep their brackets: [1, [a, b]]. The result is not escaped here;
// TsvCell does that once over the whole text, otherwise inner items would be escaped twice.
QString Text(const QVariant& v) {
  if (rtl::VarIsClear(v)) return QString();
  if (rtl::VarIsArray(v)) {
    QStringList items;
    for (const QVariant& item : rtl::VarArrayItems(v)) items << Text(item);
    return QStringLiteral("[") + items.join(QStringLiteral(", ")) + QStringLiteral("]");
  }
  switch (v.metaType().id()) {
    case QMetaType::Double:
    case QMetaType::Float:
      return rtl::FloatToStr(v.toDouble(), rtl::FormatSettings::Invariant());
    case QMetaType::QDateTime:
      return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case QMetaType::QDate:
      return v.toDate().toString(Qt::ISODate);
    case QMetaType::QByteArray:
      return QString::fromLatin1(v.toByteArray().toBase64());
    case QMetaType::Bool:
      return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    default:
      return v.toString();
  }
}

// Copies runs of ordinary bytes in one go and stops only at the four special ones. Going byte by
// byte is sound for UTF-8, since these ASCII values never occur inside a multi-byte character.
void AppendEscaped(std::string& out, const char* text, std::size_t size) {
  const char* end = text + size;
  while (text < end) {
    const char* plain = text;
    while (plain < end && *plain != '\\' && *plain != '\t' && *plain != '\n' && *plain != '\r') ++plain;
    out.append(text, plain);
    if (plain == end) break;
    out += '\\';
    out += *plain == '\\' ? '\\' : *plain == '\t' ? 't' : *plain == '\n' ? 'n' : 'r';
    text = plain + 1;
  }
}

void AppendInt(std::string& out, std::int64_t value) {
  // The longest 64-bit value takes 20 characters with its sign, so the conversion always fits.
  // to_chars writes no terminating zero, hence the end pointer.
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

// rtl::FloatToStr with the invariant settings: 15 significant digits, correctly rounded,
// trailing zeros dropped, scientific beyond 15 integer digits or below 1E-4.
void AppendFloat(std::string& out, double value) {
  // Handled first because the code below searches for an 'e', which the text of an infinity or NaN
  // does not have.
  if (!std::isfinite(value)) {
    out += std::isnan(value) ? "NAN" : value < 0 ? "-INF" : "INF";
    return;
  }
  // Zero would lose all its digits when trailing zeros are stripped. Negative zero also becomes a
  // plain "0".
  if (value == 0) {
    out += '0';
    return;
  }
  char text[40];
  // One digit plus 14 decimals gives the 15 significant digits, already rounded. 1234.5 becomes
  // 1.23450000000000e+03, leaving the digits "12345" and, after the adjustment below, exponent 4,
  // so the point goes after "1234".
  const auto end =
      std::to_chars(text, text + sizeof text, std::fabs(value), std::chars_format::scientific, 14).ptr;
  const char* e = static_cast<const char*>(std::memchr(text, 'e', end - text));
  char digits[16];
  int count = 0;
  for (const char* p = text; p < e; ++p)
    if (*p != '.') digits[count++] = *p;
  while (count > 0 && digits[count - 1] == '0') --count;
  int exponent = 0;
  // from_chars accepts a minus but no plus, so a plus is stepped over.
  std::from_chars(e[1] == '+' ? e + 2 : e + 1, end, exponent);
  exponent += 1;  // digits before the point
  if (value < 0) out += '-';
  // 123456789012345 has exponent 15 and is written in full; 1E15 has exponent 16 and takes this
  // branch. The exponent printed is one less, since one digit stands before the point.
  if (exponent > 15 || exponent < -4) {
    out += digits[0];
    if (count > 1) {
      out += '.';
      out.append(digits + 1, count - 1);
    }
    out += 'E';
    AppendInt(out, exponent - 1);
    return;
  }
  // 0.00012 has the digits "12" and exponent -3: "0." then three zeros then "12".
  if (exponent <= 0) {
    out += "0.";
    out.append(-exponent, '0');
    out.append(digits, count);
    return;
  }
  // Whole numbers regain the zeros stripped above: 1200 has the digits "12" and exponent 4, so two
  // zeros are added.
  if (count <= exponent) {
    out.append(digits, count);
    out.append(exponent - count, '0');
    return;
  }
  out.append(digits, exponent);
  out += '.';
  out.append(digits + exponent, count - exponent);
}

// Expects 0 to 99; a larger value would give a character that is no digit.
void AppendTwo(std::string& out, int value) {
  out += static_cast<char>('0' + value / 10);
  out += static_cast<char>('0' + value % 10);
}

// Days since 1970-01-01 to the civil date (proleptic Gregorian).
void CivilFromDays(std::int64_t days, int& year, int& month, int& day) {
  // Counts from 1 March of year 0, which puts the leap day at the end of the year. Day 0 becomes
  // 719468: era 4, day 135080 of the era, year 369, day 306 of that year, month index 10, which
  // gives 1 January 1970.
  days += 719468;
  // Division in C++ truncates towards zero; the subtraction makes it round down for negative days,
  // so the day within the era stays between 0 and 146096.
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(days - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // January and February belong to the year that began the March before, so they add one.
  year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

// False for a date outside the four-digit years, left to the general path.
bool AppendCivil(std::string& out, std::int64_t ms, bool withTime) {
  std::int64_t days = ms / kMsPerDay;
  std::int64_t rest = ms % kMsPerDay;
  // Moves times before 1970 to the day they fall in: -1 ms gives day -1 with 86399999 ms left,
  // written 1969-12-31 23:59:59.
  if (rest < 0) {
    rest += kMsPerDay;
    --days;
  }
  int year, month, day;
  CivilFromDays(days, year, month, day);
  // Decided before anything is appended, so the caller can write the value another way without
  // undoing a partial date.
  if (year < 1000 || year > 9999) return false;
  AppendInt(out, year);
  out += '-';
  AppendTwo(out, month);
  out += '-';
  AppendTwo(out, day);
  if (withTime) {
    const int seconds = static_cast<int>(rest / 1000);
    out += ' ';
    AppendTwo(out, seconds / 3600);
    out += ':';
    AppendTwo(out, seconds / 60 % 60);
    out += ':';
    AppendTwo(out, seconds % 60);
  }
  return true;
}

}  // namespace

QString TsvCell(const QVariant& v) {
  QString t = Text(v);
  // The backslash goes first; later it would double the backslashes that the other replacements
  // insert.
  t.replace('\\', QLatin1String("\\\\"))
      .replace('\t', QLatin1String("\\t"))
      .replace('\n', QLatin1String("\\n"));
  t.replace('\r', QLatin1String("\\r"));
  return t;
}

template <typename Fields>
void TsvWriter::WriteHeader(const Fields& fields) {
  // A new header replaces the types of the previous one. The emptiness of types_ also tells the
  // first column, so the type must be stored after the tab test.
  types_.clear();
  for (const wire::FieldDef& f : fields) {
    if (!types_.empty()) buffer_ += '\t';
    buffer_ += f.name();
    types_.push_back(f.type());
  }
  buffer_ += '\n';
}

void TsvWriter::Header(const google::protobuf::RepeatedPtrField<wire::FieldDef>& fields) {
  WriteHeader(fields);
}

void TsvWriter::Header(const std::vector<wire::FieldDef>& fields) {
  WriteHeader(fields);
}

void TsvWriter::Row(const wire::Row& row) {
  for (int i = 0; i < row.values_size(); ++i) {
    if (i > 0) buffer_ += '\t';
    // A column beyond the header's has no known type and is written by its wire kind alone.
    Value(wire::ViewOf(row.values(i)), i < static_cast<int>(types_.size()) ? types_[i] : wire::FT_UNKNOWN);
  }
  EndRow();
}

void TsvWriter::Row(const std::vector<wire::ValueView>& values) {
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) buffer_ += '\t';
    Value(values[i], i < types_.size() ? types_[i] : wire::FT_UNKNOWN);
  }
  EndRow();
}

void TsvWriter::EndRow() {
  buffer_ += '\n';
  if (buffer_.size() >= kFlushBytes) Flush();
}

// Writes the cell only; Row places the tabs. A null or unset value adds nothing and leaves an
// empty cell, the same output as an empty text.
void TsvWriter::Value(const wire::ValueView& v, wire::FieldType type) {
  switch (v.kind) {
    case wire::Value::kIsNull:
    case wire::Value::KIND_NOT_SET:
      return;
    case wire::Value::kIntValue:
      // An integer in a float or currency column follows the float rules: 1234567890123456 is
      // written 1.23456789012346E15, not in full.
      if (type == wire::FT_FLOAT || type == wire::FT_CURRENCY)
        AppendFloat(buffer_, static_cast<double>(v.integer));
      else
        AppendInt(buffer_, v.integer);
      return;
    case wire::Value::kFloatValue:
      AppendFloat(buffer_, v.real);
      return;
    case wire::Value::kTextValue:
      AppendEscaped(buffer_, v.data, v.size);
      return;
    case wire::Value::kBoolValue:
      buffer_ += v.integer ? "True" : "False";
      return;
    case wire::Value::kDatetimeMs:
      // A date column drops the time part. Time columns, and dates AppendCivil refuses, continue
      // to the general path below.
      if (type != wire::FT_TIME && AppendCivil(buffer_, v.integer, type != wire::FT_DATE)) return;
      break;
    default:
      break;
  }
  buffer_ += TsvCell(wire::FromValue(wire::ToMessage(v), type)).toStdString();
}

void TsvWriter::Flush() {
  // The buffer is emptied even when the write fails, so the same bytes are not sent twice. The
  // fflush brings out an error of the stream now, while it can still be reported, instead of at
  // exit.
  const bool written = std::fwrite(buffer_.data(), 1, buffer_.size(), out_) == buffer_.size();
  buffer_.clear();
  if (!written || std::fflush(out_) != 0)
    throw rtl::EInOutError(QStringLiteral("No se pudo escribir la salida de la consulta"));
}

}  // namespace brivel::client
