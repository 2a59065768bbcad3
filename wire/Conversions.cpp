#include "wire/Conversions.h"

#include <limits>

#include "rtl/Exceptions.h"
#include "rtl/Variants.h"

namespace brivel::wire {

namespace {

int TypeId(const QVariant& value) {
  return value.metaType().id();
}

bool IsIntegerType(FieldType type) {
  return type == FT_SMALLINT || type == FT_INTEGER || type == FT_WORD || type == FT_LARGEINT;
}

// int when the value fits, else qlonglong: never cut to 32 bits.
QVariant IntegerVariant(qint64 v) {
  // Both bounds are inclusive: 2147483647 comes back as int, 2147483648 as qlonglong.
  if (v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max())
    return QVariant(static_cast<int>(v));
  return QVariant(static_cast<qlonglong>(v));
}

// Being noreturn, it lets ToDateTime end on this call without a return value.
[[noreturn]] void CannotConvert(const QVariant& value, FieldType type) {
  throw rtl::EConvertError(QStringLiteral("El valor '%1' no se puede convertir al tipo %2")
                               .arg(value.toString(), QString::fromStdString(FieldType_Name(type))));
}

qint64 ToInteger(const QVariant& value, FieldType type) {
  bool ok = false;
  qint64 result = 0;
  // A floating value passes only when it is whole: 3.0 gives 3, while 3.5 is cut to 3, differs
  // from the original and is refused rather than rounded.
  if (TypeId(value) == QMetaType::Double || TypeId(value) == QMetaType::Float) {
    const double d = value.toDouble();
    result = static_cast<qint64>(d);
    ok = static_cast<double>(result) == d;
  } else if (TypeId(value) == QMetaType::Bool) {
    result = value.toBool() ? 1 : 0;
    ok = true;
  } else if (rtl::VarIsOrdinal(value) && TypeId(value) != QMetaType::ULongLong) {
    // Integer values go straight across: a round trip through text costs most of an apply.
    result = value.toLongLong(&ok);
  } else {
    // Text must be a whole decimal number once the blanks around it are dropped: " 42 " gives 42,
    // while "4.5" and "" leave ok false.
    result = value.toString().trimmed().toLongLong(&ok);
    if (!ok && value.canConvert<qlonglong>() && TypeId(value) != QMetaType::QString) {
      result = value.toLongLong(&ok);
    }
  }
  if (!ok) CannotConvert(value, type);
  return result;
}

double ToDouble(const QVariant& value, FieldType type) {
  bool ok = false;
  const double result =
      TypeId(value) == QMetaType::QString ? value.toString().trimmed().toDouble(&ok) : value.toDouble(&ok);
  if (!ok) CannotConvert(value, type);
  return result;
}

QDateTime ToDateTime(const QVariant& value, FieldType type) {
  switch (TypeId(value)) {
    case QMetaType::QDateTime:
      return value.toDateTime();
    case QMetaType::QDate:
      return QDateTime(value.toDate(), QTime(0, 0));
    case QMetaType::QString: {
      const QString text = value.toString().trimmed();
      // The first format that parses wins. A bare date such as "2024-03-05" becomes midnight of
      // that day, and text that fits no format leaves the switch and is refused below.
      QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
      if (!parsed.isValid()) parsed = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
      if (!parsed.isValid()) parsed = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
      if (!parsed.isValid()) {
        const QDate date = QDate::fromString(text, Qt::ISODate);
        if (date.isValid()) parsed = QDateTime(date, QTime(0, 0));
      }
      if (parsed.isValid()) return parsed;
      break;
    }
    default:
      break;
  }
  CannotConvert(value, type);
}

}  // namespace

// The result is a valid variant holding nullptr, which keeps it apart from the invalid variant
// that stands for Unassigned.
QVariant NullVariant() {
  return QVariant::fromValue(nullptr);
}

bool IsNullOrEmpty(const QVariant& value) {
  return !value.isValid() || value.isNull();
}

qint64 ToCivilMs(const QDateTime& value) {
  constexpr qint64 kEpochJulianDay = 2440588;  // 1970-01-01
  // Counting whole days and adding the time of day keeps the zone of the QDateTime out of the
  // result. 1970-01-02 01:00 gives 86400000 + 3600000 = 90000000, and 1969-12-31 23:00 gives
  // -86400000 + 82800000 = -3600000.
  return (value.date().toJulianDay() - kEpochJulianDay) * 86400000LL + value.time().msecsSinceStartOfDay();
}

// A civil value has no zone: held as Qt::UTC, so no daylight-saving gap can move it and
// no time-zone lookup is paid per value. date() and time() are the civil parts.
QDateTime FromCivilMs(qint64 ms) {
  return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

Variant ToWire(const QVariant& value) {
  Variant out;
  if (!value.isValid()) {
    out.set_empty(true);
    return out;
  }
  if (rtl::VarIsNull(value)) {
    out.set_null(true);
    return out;
  }
  // This type gets its metatype id at run time, so it cannot be a case label in the switch below
  // and is compared here.
  if (value.metaType() == QMetaType::fromType<rtl::VarArray>()) {
    const rtl::VarArray source = value.value<rtl::VarArray>();
    VariantArray* array = out.mutable_array_value();
    array->set_low_bound(source.lowBound);
    for (const QVariant& item : source.items) *array->add_items() = ToWire(item);
    return out;
  }
  if (rtl::VarIsOrdinal(value)) {
    out.set_int_value(value.toLongLong());
    return out;
  }
  switch (TypeId(value)) {
    case QMetaType::Bool:
      out.set_bool_value(value.toBool());
      break;
    case QMetaType::Double:
    case QMetaType::Float:
      out.set_float_value(value.toDouble());
      break;
    case QMetaType::QDateTime:
      out.set_datetime_ms(ToCivilMs(value.toDateTime()));
      break;
    case QMetaType::QDate:
      // The Variant carries no field type, so a QDate sent this way is read back by FromWire as a
      // QDateTime at midnight.
      out.set_datetime_ms(ToCivilMs(QDateTime(value.toDate(), QTime(0, 0))));
      break;
    case QMetaType::QByteArray: {
      const QByteArray bytes = value.toByteArray();
      out.set_blob_value(bytes.constData(), bytes.size());
      break;
    }
    case QMetaType::QVariantList:
    // A string list becomes a plain array of text items, so FromWire answers it as a QVariantList
    // and not as a QStringList.
    case QMetaType::QStringList: {
      VariantArray* array = out.mutable_array_value();
      array->set_low_bound(0);
      for (const QVariant& item : value.toList()) *array->add_items() = ToWire(item);
      break;
    }
    default:
      // Types without a case of their own travel as their text; a QTime, for example, is read back
      // as a QString.
      out.set_text_value(value.toString().toStdString());
      break;
  }
  return out;
}

QVariant FromWire(const Variant& value) {
  switch (value.kind_case()) {
    case Variant::kNull:
      return NullVariant();
    case Variant::kIntValue:
      return IntegerVariant(value.int_value());
    case Variant::kFloatValue:
      return QVariant(value.float_value());
    case Variant::kTextValue:
      return QVariant(QString::fromStdString(value.text_value()));
    case Variant::kBoolValue:
      return QVariant(value.bool_value());
    case Variant::kDatetimeMs:
      return QVariant(FromCivilMs(value.datetime_ms()));
    case Variant::kBlobValue:
      return QVariant(QByteArray::fromStdString(value.blob_value()));
    case Variant::kArrayValue: {
      QVariantList list;
      list.reserve(value.array_value().items_size());
      for (const Variant& item : value.array_value().items()) list.append(FromWire(item));
      if (value.array_value().low_bound() != 0) {
        return QVariant::fromValue(rtl::VarArray{value.array_value().low_bound(), list});
      }
      return QVariant(list);
    }
    case Variant::kEmpty:
    case Variant::KIND_NOT_SET:
      break;
  }
  return QVariant();
}

bool IsTextType(FieldType type) {
  return type == FT_STRING || type == FT_FIXEDCHAR || type == FT_WIDESTRING || type == FT_MEMO;
}

Value ToValue(const QVariant& value, FieldType type) {
  Value out;
  // Tested before the field type, so a null is accepted for every type and never reaches a
  // conversion that could throw.
  if (IsNullOrEmpty(value)) {
    out.set_is_null(true);
    return out;
  }
  if (IsTextType(type)) {
    out.set_text_value(value.toString().toStdString());
  } else if (IsIntegerType(type)) {
    out.set_int_value(ToInteger(value, type));
  } else if (type == FT_FLOAT || type == FT_CURRENCY) {
    out.set_float_value(ToDouble(value, type));
  } else if (type == FT_BOOLEAN) {
    // Text is matched here because QVariant::toBool takes any string but "", "0" and "false" as
    // true, which would turn "N" into true. Case and outer blanks do not matter, and text outside
    // the two lists is refused.
    if (TypeId(value) == QMetaType::QString) {
      const QString t = value.toString().trimmed().toUpper();
      if (t == "S" || t == "TRUE" || t == "1") {
        out.set_bool_value(true);
      } else if (t == "N" || t == "FALSE" || t == "0") {
        out.set_bool_value(false);
      } else {
        CannotConvert(value, type);
      }
    } else {
      out.set_bool_value(value.toBool());
    }
  } else if (type == FT_TIME) {
    // The two tests that follow replace this first reading: a QDateTime gives its time part and
    // text is parsed as ISO. 01:30 travels as 5400000, and an hour such as "25:00" is refused as
    // invalid.
    QTime time = value.toTime();
    if (TypeId(value) == QMetaType::QDateTime) time = value.toDateTime().time();
    if (TypeId(value) == QMetaType::QString)
      time = QTime::fromString(value.toString().trimmed(), Qt::ISODateWithMs);
    if (!time.isValid()) CannotConvert(value, type);
    out.set_datetime_ms(time.msecsSinceStartOfDay());
  } else if (type == FT_DATE || type == FT_DATETIME) {
    QDateTime dt = ToDateTime(value, type);
    // A DATE field drops the time of day, so the same day gives the same number whatever time the
    // source value carried.
    if (type == FT_DATE) dt.setTime(QTime(0, 0));
    out.set_datetime_ms(ToCivilMs(dt));
  } else if (type == FT_BLOB) {
    const QByteArray bytes = value.toByteArray();
    out.set_blob_value(bytes.constData(), bytes.size());
  } else {
    // A field type without a branch above is sent as text and raises no error.
    out.set_text_value(value.toString().toStdString());
  }
  return out;
}

QVariant FromValue(const Value& value, FieldType type) {
  switch (value.kind_case()) {
    case Value::kIsNull:
    case Value::KIND_NOT_SET:
      return NullVariant();
    case Value::kIntValue:
      // An integer that arrives for a FLOAT or CURRENCY field is widened, so the column still
      // reads as double. LARGEINT stays qlonglong even for a small number like 5, while the other
      // types narrow to int when they can.
      if (type == FT_FLOAT || type == FT_CURRENCY) return QVariant(static_cast<double>(value.int_value()));
      if (type == FT_LARGEINT) return QVariant(static_cast<qlonglong>(value.int_value()));
      return IntegerVariant(value.int_value());
    case Value::kFloatValue:
      return QVariant(value.float_value());
    case Value::kTextValue:
      return QVariant(QString::fromStdString(value.text_value()));
    case Value::kBlobValue:
      return QVariant(QByteArray::fromStdString(value.blob_value()));
    case Value::kBoolValue:
      return QVariant(value.bool_value());
    case Value::kDatetimeMs:
      // The same wire kind serves three field types: a TIME counts from midnight, so it must not
      // go through FromCivilMs, which counts from 1970. A time of day stays below 86400000 and
      // fits the int.
      if (type == FT_TIME)
        return QVariant(QTime::fromMSecsSinceStartOfDay(static_cast<int>(value.datetime_ms())));
      if (type == FT_DATE) return QVariant(FromCivilMs(value.datetime_ms()).date());
      return QVariant(FromCivilMs(value.datetime_ms()));
  }
  return NullVariant();
}

}  // namespace brivel::wire
