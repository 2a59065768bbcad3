/*
 * Converts values between the variants that fields store and the text people type and read.
 * CoerceValue is the way in: it turns blanks into null, then picks a helper by field type, and a
 * helper refuses a value that does not fit by returning false. ValueToText and FormatValue are the
 * way out, the second applying a display picture and falling back on the first when there is none.
 */
#include "platform/db/FieldConvert.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QTime>
#include <cmath>
#include <limits>

#include "rtl/DateTimeFormat.h"
#include "rtl/NumberFormat.h"

namespace brivel::db {
namespace {

bool TextToInteger(const QString& text, qint64& out) {
  if (rtl::TryStrToInt64(text, out)) return true;
  double d;
  if (!rtl::TryStrToFloat(text, d) || d != std::floor(d) || std::fabs(d) > 9.0e18) return false;
  out = static_cast<qint64>(d);
  return true;
}

bool ToInteger(const QVariant& in, qint64& out) {
  switch (in.typeId()) {
    case QMetaType::QString:
      return TextToInteger(in.toString(), out);
    case QMetaType::Bool:
      out = in.toBool() ? 1 : 0;
      return true;
    case QMetaType::Double:
    case QMetaType::Float: {
      const double d = in.toDouble();
      if (!std::isfinite(d) || std::fabs(d) > 9.0e18) return false;
      // Numbers are rounded, halves away from zero, where text with a fraction is refused: the
      // double 2.5 gives 3 and -2.5 gives -3.
      out = std::llround(d);
      return true;
    }
    default: {
      bool ok = false;
      out = in.toLongLong(&ok);
      return ok;
    }
  }
}

// CoerceValue checks this before it narrows to int. For example, 40000 is refused for ftSmallint
// but accepted for ftWord.
bool IntegerInRange(TFieldType type, qint64 v) {
  switch (type) {
    case TFieldType::ftSmallint:
      return v >= -32768 && v <= 32767;
    case TFieldType::ftWord:
      return v >= 0 && v <= 65535;
    case TFieldType::ftInteger:
      return v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max();
    default:
      return true;
  }
}

// Text must match one of the listed words once trimmed and upper-cased, so "2" is refused although
// the number 2 counts as true.
bool ToBoolean(const QVariant& in, bool& out) {
  if (in.typeId() != QMetaType::QString) {
    if (in.typeId() == QMetaType::Bool || in.canConvert<double>()) {
      out = in.typeId() == QMetaType::Bool ? in.toBool() : in.toDouble() != 0;
      return true;
    }
    return false;
  }
  const QString t = in.toString().trimmed().toUpper();
  static const QStringList yes = {"TRUE", "T", "S", "SI", "SÍ", "1", "VERDADERO", "Y", "YES"};
  static const QStringList no = {"FALSE", "F", "N", "NO", "0", "FALSO"};
  if (yes.contains(t)) return out = true, true;
  if (no.contains(t)) return out = false, true;
  return false;
}

bool ToDateTime(const QVariant& in, QDateTime& out) {
  switch (in.typeId()) {
    case QMetaType::QDateTime: {
      const QDateTime value = in.toDateTime();
      // An invalid QDateTime can still carry a date and a clock time, so the value is rebuilt from
      // those parts before it is given up.
      out = value.isValid() ? value : rtl::CivilDateTime(value.date(), value.time());
      return out.isValid();
    }
    case QMetaType::QDate:
      out = rtl::CivilDateTime(in.toDate());
      return out.isValid();
    case QMetaType::QTime:
      // A time alone needs some date to become a date-time; FormatValue uses the same day for
      // ftTime.
      out = rtl::CivilDateTime(QDate(1899, 12, 30), in.toTime());
      return true;
    case QMetaType::Double:
    case QMetaType::Float:
      out = rtl::FloatToDateTime(in.toDouble());
      return out.isValid();
    case QMetaType::QString: {
      const QString t = in.toString().trimmed();
      if (rtl::TryStrToDateTime(t, out)) return true;
      // ISO text without a zone reads as UTC, so a time the local clocks skip is not refused.
      for (const QString& text : {t, t + u'Z'}) {
        // The text is tried as it stands before the "Z" form, and with milliseconds before
        // without.
        out = QDateTime::fromString(text, Qt::ISODateWithMs);
        if (!out.isValid()) out = QDateTime::fromString(text, Qt::ISODate);
        if (out.isValid()) break;
      }
      // Only the date and clock parts are kept: once parsed here, 2024-03-01T10:00:00Z stays 10:00
      // on that day and is not shifted to local time.
      if (out.isValid()) out = rtl::CivilDateTime(out.date(), out.time());
      return out.isValid();
    }
    default:
      return false;
  }
}

bool ToFloat(const QVariant& in, double& out) {
  if (in.typeId() == QMetaType::QString) return rtl::TryStrToFloat(in.toString(), out);
  if (in.typeId() == QMetaType::QDateTime) {
    out = rtl::DateTimeToFloat(in.toDateTime());
    return true;
  }
  bool ok = false;
  out = in.toDouble(&ok);
  return ok;
}

// Text reads as a time alone; anything else as a date-time whose clock part is kept.
bool ToTime(const QVariant& in, QTime& out) {
  if (in.typeId() == QMetaType::QString)
    return rtl::TryStrToTime(in.toString().trimmed(), out, rtl::ProcessFormatSettings());
  QDateTime dt;
  if (!ToDateTime(in, dt)) return false;
  out = dt.time();
  return true;
}

}  // namespace

QString ValueToText(TFieldType type, const QVariant& value) {
  if (value.isNull()) return {};
  switch (type) {
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftWord:
    case TFieldType::ftLargeint:
      return rtl::IntToStr(value.toLongLong());
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
      return rtl::FloatToStr(value.toDouble());
    case TFieldType::ftBoolean:
      return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case TFieldType::ftDate:
      return rtl::DateToStr(value.toDate());
    case TFieldType::ftTime:
      return rtl::TimeToStr(value.toTime());
    case TFieldType::ftDateTime:
      return rtl::DateTimeToStr(value.toDateTime());
    case TFieldType::ftBlob:
      // Mirrors CoerceValue, which stores text in a blob as UTF-8.
      return QString::fromUtf8(value.toByteArray());
    default:
      break;
  }
  // Text, memo and unknown types arrive here and are written by what the variant holds.
  // CoerceValue relies on this when it passes ftUnknown, so a double put into a text field reads
  // just as it would in a float field.
  switch (value.typeId()) {
    case QMetaType::Double:
      return rtl::FloatToStr(value.toDouble());
    case QMetaType::QDateTime:
      return rtl::DateTimeToStr(value.toDateTime());
    case QMetaType::QDate:
      return rtl::DateToStr(value.toDate());
    default:
      return value.toString();
  }
}

// Returns false when the value does not fit the type and then leaves out untouched. Null input
// succeeds and gives a null variant.
bool CoerceValue(TFieldType type, const QVariant& in, QVariant& out) {
  if (in.isNull() || !in.isValid()) {
    out = QVariant();
    return true;
  }
  // Blank text clears a number, boolean, date or time field instead of failing as unreadable. Text
  // and blob fields are exempt, since there blanks are data.
  if (!IsTextType(type) && type != TFieldType::ftBlob && in.typeId() == QMetaType::QString &&
      in.toString().trimmed().isEmpty()) {
    out = QVariant();
    return true;
  }
  switch (type) {
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftWord: {
      qint64 v;
      if (!ToInteger(in, v) || !IntegerInRange(type, v)) return false;
      // All three types are stored as int, which also holds the ftWord maximum of 65535.
      out = static_cast<int>(v);
      return true;
    }
    case TFieldType::ftLargeint: {
      qint64 v;
      if (!ToInteger(in, v)) return false;
      out = static_cast<qlonglong>(v);
      return true;
    }
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency: {
      double d;
      if (!ToFloat(in, d)) return false;
      out = d;
      return true;
    }
    case TFieldType::ftBoolean: {
      bool b;
      if (!ToBoolean(in, b)) return false;
      out = b;
      return true;
    }
    case TFieldType::ftDate: {
      QDateTime dt;
      if (!ToDateTime(in, dt)) return false;
      // The clock part is dropped, so 2024-03-01 18:30 is stored as 2024-03-01.
      out = dt.date();
      return true;
    }
    case TFieldType::ftTime: {
      QTime t;
      if (!ToTime(in, t)) return false;
      out = t;
      return true;
    }
    case TFieldType::ftDateTime: {
      QDateTime dt;
      if (!ToDateTime(in, dt)) return false;
      out = rtl::CivilDateTime(dt.date(), dt.time());
      return true;
    }
    case TFieldType::ftBlob:
      // Bytes are stored unchanged; other input goes through its text form.
      out = in.typeId() == QMetaType::QByteArray ? in.toByteArray() : in.toString().toUtf8();
      return true;
    default:
      out = ValueToText(TFieldType::ftUnknown, in);
      return true;
  }
}

QString FormatValue(TFieldType type, const QVariant& value, const QString& displayFormat, bool currency) {
  if (value.isNull()) return {};
  if (IsIntegerType(type) || IsFloatType(type)) {
    QString picture = displayFormat;
    // A picture set on the field wins over this default. The currency flag also applies it to
    // integer fields, so 5 is shown with two decimals.
    if (picture.isEmpty() && (currency || type == TFieldType::ftCurrency))
      picture = QStringLiteral("#,##0.00");
    if (picture.isEmpty()) return ValueToText(type, value);
    return rtl::FormatFloat(picture, value.toDouble());
  }
  if (!displayFormat.isEmpty()) {
    switch (type) {
      case TFieldType::ftDate:
        // The picture may ask for clock parts, which a date lacks, so midnight fills them.
        return rtl::FormatDateTime(displayFormat, value.toDate(), QTime(0, 0));
      case TFieldType::ftTime:
        return rtl::FormatDateTime(displayFormat, QDate(1899, 12, 30), value.toTime());
      case TFieldType::ftDateTime:
        return rtl::FormatDateTime(displayFormat, value.toDateTime());
      // Other types, such as boolean and text, ignore the display format and fall through to
      // ValueToText.
      default:
        break;
    }
  }
  return ValueToText(type, value);
}

}  // namespace brivel::db
