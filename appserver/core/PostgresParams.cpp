/*
 * Turns a list of variants into the parallel arrays libpq takes, one entry per value in each, and
 * rewrites the placeholders to match their order.
 */
#include "appserver/core/PostgresParams.h"

#include <QLocale>

namespace brivel::appserver {

namespace {

constexpr unsigned kByteaOid = 17;

}  // namespace

PostgresParams::PostgresParams(const std::vector<QVariant>& values) {
  bytes_.reserve(values.size());
  for (const QVariant& v : values) {
    const bool null = !v.isValid() || v.isNull();
    bool binary = false;
    QByteArray bytes;
    if (!null) {
      switch (v.metaType().id()) {
        case QMetaType::Bool:
          bytes = v.toBool() ? "true" : "false";
          break;
        case QMetaType::Double:
        case QMetaType::Float:
          // The shortest digits that read back as the same double, so no precision is lost in the
          // text.
          bytes = QByteArray::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
          break;
        case QMetaType::QByteArray:
          bytes = v.toByteArray();
          binary = true;
          break;
        default:
          bytes = v.toString().toUtf8();
          break;
      }
    }
    bytes_.push_back(bytes);
    // Points into bytes_, so this object must outlive the libpq call. A null pointer is SQL NULL,
    // while an empty string keeps a valid pointer and stays empty.
    texts_.push_back(null ? nullptr : bytes_.back().constData());
    lengths_.push_back(static_cast<int>(bytes.size()));
    formats_.push_back(binary ? 1 : 0);
    types_.push_back(binary ? kByteaOid : 0);
  }
}

// "a = '?' AND b = ?" becomes "a = '?' AND b = $1". Scanning bytes works because UTF-8 never uses
// ASCII values inside a longer character.
QByteArray PostgresParams::Numbered(const QString& sql) {
  const QByteArray text = sql.toUtf8();
  QByteArray out;
  out.reserve(text.size() + 16);
  char quote = 0;
  int n = 0;
  for (const char c : text) {
    if (quote) {
      if (c == quote) quote = 0;  // a doubled quote closes and opens again
      out += c;
    } else if (c == '\'' || c == '"') {
      quote = c;
      out += c;
    } else if (c == '?') {
      out += '$' + QByteArray::number(++n);
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace brivel::appserver
