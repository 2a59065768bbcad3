/*
 * Converts values between the wire messages, Qt's variants and what the engine stores. On the way
 * in, the ToBindValue overloads end in EngineForm, which writes dates and times as text. On the
 * way out, ReadValue fills a wire value by field type, reading date texts with ParseCivilText and
 * leaving to wire::ToValue what its direct cases do not handle. Trailing blanks of fixed-length
 * text are removed in both directions, so a value read can be bound again unchanged.
 */
#include "appserver/core/SqlValues.h"

#include "wire/Conversions.h"

namespace brivel::appserver {

// Milliseconds appear only when they are not zero, so whole seconds have a single text form:
// "2024-05-01 10:00:00", not "2024-05-01 10:00:00.000".
QString DateTimeText(const QDateTime& value) {
  const QTime t = value.time();
  return value.toString(t.msec() != 0 ? QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")
                                      : QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

namespace {

// A run of N decimal digits (N known when compiled, so the loop unrolls: dates are read per row).
template <int N>
inline bool Digits(const char* p, int* out) {
  int v = 0;
  for (int i = 0; i < N; ++i) {
    // Unsigned arithmetic turns characters below '0' into huge numbers, so one comparison rejects
    // both sides. The caller must have checked that N characters are there.
    const unsigned digit = static_cast<unsigned char>(p[i]) - unsigned{'0'};
    if (digit > 9) return false;
    v = v * 10 + static_cast<int>(digit);
  }
  *out = v;
  return true;
}

// Days from 1970-01-01 of a proleptic Gregorian date.
qint64 DaysFromCivil(int y, int m, int d) {
  // Years are counted from March, which puts the leap day last. 1970-01-01 becomes year 1969, era
  // 4, yoe 369, doy 306 and doe 135080; 4 * 146097 + 135080 - 719468 is 0.
  y -= m <= 2;
  const qint64 era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = static_cast<int>(y - era * 400);
  const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

}  // namespace

// Accepts a date alone, or with hours and minutes, then seconds, then a fraction. No time zone is
// applied: the result is the written clock time counted from 1970-01-01. On false `ms` is left
// untouched.
bool ParseCivilText(const char* p, qsizetype size, qint64* ms) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, z = 0;
  if (size < 10 || !Digits<4>(p, &y) || p[4] != '-' || !Digits<2>(p + 5, &mo) || p[7] != '-' ||
      !Digits<2>(p + 8, &d)) {
    return false;
  }
  if (size > 10) {
    if ((p[10] != ' ' && p[10] != 'T') || size < 16 || !Digits<2>(p + 11, &h) || p[13] != ':' ||
        !Digits<2>(p + 14, &mi)) {
      return false;
    }
    if (size > 16) {
      if (size < 19 || p[16] != ':' || !Digits<2>(p + 17, &s)) return false;
      if (size > 19) {
        if (p[19] != '.' || size < 21) return false;
        // Only three fraction digits are read; later characters are ignored.
        const qsizetype n = std::min<qsizetype>(size - 20, 3);
        const bool read = n == 3   ? Digits<3>(p + 20, &z)
                          : n == 2 ? Digits<2>(p + 20, &z)
                                   : Digits<1>(p + 20, &z);
        if (!read) return false;
        // Scales a short fraction: ".5" is read as 5 and becomes 500 ms.
        for (qsizetype i = n; i < 3; ++i) z *= 10;
      }
    }
  }
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 59) return false;
  *ms = ((DaysFromCivil(y, mo, d) * 24 + h) * 60 + mi) * 60000LL + s * 1000LL + z;
  return true;
}

namespace {

QVariant EngineForm(const QVariant& v, Engine engine) {
  switch (v.metaType().id()) {
    case QMetaType::QDateTime:
      return DateTimeText(v.toDateTime());
    case QMetaType::QDate:
      return v.toDate().toString(Qt::ISODate);
    case QMetaType::QTime:
      return v.toTime().toString(QStringLiteral("HH:mm:ss.zzz"));
    case QMetaType::Bool:
      // SQLite has no boolean type, so it gets 1 or 0.
      return engine == Engine::Sqlite ? QVariant(v.toBool() ? 1 : 0) : v;
    default:
      return v;
  }
}

}  // namespace

QVariant ToBindValue(const wire::Value& value, wire::FieldType type, Engine engine) {
  if (value.kind_case() == wire::Value::kIsNull || value.kind_case() == wire::Value::KIND_NOT_SET)
    return QVariant();
  // An unknown type is converted as text.
  QVariant v = wire::FromValue(value, type == wire::FT_UNKNOWN ? wire::FT_STRING : type);
  if (type == wire::FT_FIXEDCHAR) {
    QString s = v.toString();
    while (s.endsWith(' ')) s.chop(1);
    v = s;
  }
  return EngineForm(v, engine);
}

QVariant ToBindValue(const QVariant& value, wire::FieldType type, Engine engine) {
  if (wire::IsNullOrEmpty(value)) return QVariant();
  if (type == wire::FT_UNKNOWN) return EngineForm(value, engine);
  // Going through the wire form gives values that start as variants the same conversion as those
  // sent by the client.
  return ToBindValue(wire::ToValue(value, type), type, engine);
}

QVariant ToBindValue(const wire::Variant& value, wire::FieldType type, Engine engine) {
  return ToBindValue(wire::FromWire(value), type, engine);
}

void ReadValue(const QVariant& value, wire::FieldType type, wire::Value* out) {
  if (value.isNull() || !value.isValid()) {
    out->set_is_null(true);
    return;
  }
  switch (type) {
    case wire::FT_STRING:
    case wire::FT_WIDESTRING:
    case wire::FT_MEMO:
      out->set_text_value(value.toString().toStdString());
      return;
    case wire::FT_FIXEDCHAR: {
      QString s = value.toString();
      qsizetype end = s.size();
      while (end > 0 && s[end - 1] == ' ') --end;
      s.truncate(end);
      out->set_text_value(s.toStdString());
      return;
    }
    case wire::FT_SMALLINT:
    case wire::FT_INTEGER:
    case wire::FT_WORD:
    case wire::FT_LARGEINT: {
      bool ok = false;
      // A value that is no integer leaves the switch and takes the general conversion at the end.
      const qlonglong n = value.toLongLong(&ok);
      if (ok) {
        out->set_int_value(n);
        return;
      }
      break;
    }
    case wire::FT_FLOAT:
    case wire::FT_CURRENCY: {
      bool ok = false;
      const double d = value.toDouble(&ok);
      if (ok) {
        out->set_float_value(d);
        return;
      }
      break;
    }
    case wire::FT_BLOB: {
      const QByteArray bytes = value.toByteArray();
      // The explicit size keeps zero bytes inside the value.
      out->set_blob_value(bytes.constData(), bytes.size());
      return;
    }
    case wire::FT_DATE:
    case wire::FT_DATETIME:
      // Dates that arrive as text are parsed directly; a text in another form falls through to
      // wire::ToValue.
      if (value.metaType().id() == QMetaType::QString) {
        const QByteArray text = value.toString().toLatin1();
        qint64 ms = 0;
        if (ParseCivilText(text.constData(), text.size(), &ms)) {
          out->set_datetime_ms(DateOrDateTime(type, ms));
          return;
        }
      }
      break;
    default:
      break;
  }
  *out = wire::ToValue(value, type);
}

}  // namespace brivel::appserver
