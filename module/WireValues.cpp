/*
 * Turns one wire value into an integer, a text or a null test by looking at its stored kind, with
 * the position checked first, so a short row reads as nulls.
 */
#include "module/WireValues.h"

namespace brivel::wirevalues {

std::int64_t IntOf(const wire::Row& row, int at) {
  if (at < 0 || at >= row.values_size()) return 0;
  const wire::Value& v = row.values(at);
  switch (v.kind_case()) {
    case wire::Value::kFloatValue:
      return static_cast<std::int64_t>(v.float_value());
    case wire::Value::kDatetimeMs:
      return v.datetime_ms();
    case wire::Value::kTextValue:
      return QString::fromStdString(v.text_value()).toLongLong();
    default:
      // A protobuf getter returns the default when another oneof member is set, so a null ends
      // here as 0.
      return v.int_value();
  }
}

QString TextOf(const wire::Row& row, int at) {
  return at < 0 || at >= row.values_size() ? QString() : QString::fromStdString(row.values(at).text_value());
}

bool IsNull(const wire::Row& row, int at) {
  return at < 0 || at >= row.values_size() || row.values(at).kind_case() == wire::Value::kIsNull ||
         row.values(at).kind_case() == wire::Value::KIND_NOT_SET;
}

}  // namespace brivel::wirevalues
