/*
 * Converts and inspects QVariant values by their stored type, not by QVariant's own looser
 * conversions wherever the two could differ. The VarTo functions other than the text ones first
 * turn away Null, Unassigned and arrays, then try types in turn and end in ThrowCast. They build
 * on each other: VarToInt narrows the result of VarToInt64, and VarToFloat sends dates through
 * VarToDateTime. The array functions read both array forms through ArrayOf, which hands out a
 * copy, so a change has to be stored back into the variant.
 */
#include "rtl/Variants.h"

#include <cmath>
#include <limits>

#include "rtl/DateTimeFormat.h"
#include "rtl/Exceptions.h"
#include "rtl/NumberFormat.h"

namespace rtl {
namespace {

int TypeId(const QVariant& v) {
  return v.metaType().id();
}

// Bool is left out on purpose of the callers' logic: they test for it separately, and VarIsOrdinal
// and VarIsNumeric answer false for it.
bool IsIntegerType(int id) {
  switch (id) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Char:
      return true;
    default:
      return false;
  }
}

bool IsFloatType(int id) {
  return id == QMetaType::Double || id == QMetaType::Float;
}

// Empty and Null are tested first because a typed null still carries the name of its type, such as
// QString.
QString TypeName(const QVariant& v) {
  if (VarIsEmpty(v)) return QStringLiteral("Empty");
  if (VarIsNull(v)) return QStringLiteral("Null");
  if (VarIsArray(v)) return QStringLiteral("Array");
  return QString::fromLatin1(v.typeName());
}

// Being noreturn, it can close a function that returns a value, as the last line of VarToInt64
// does.
[[noreturn]] void ThrowCast(const QVariant& v, const char* target) {
  throw EConvertError(QStringLiteral("No se puede convertir una variante de tipo (%1) en tipo (%2)")
                          .arg(TypeName(v), QString::fromLatin1(target)));
}

[[noreturn]] void ThrowNotArray() {
  throw EConvertError(QStringLiteral("La variante no es un arreglo"));
}

// Lower bound and items of an array variant.
VarArray ArrayOf(const QVariant& v) {
  if (v.metaType() == QMetaType::fromType<VarArray>()) return v.value<VarArray>();
  if (TypeId(v) == QMetaType::QVariantList) return VarArray{0, v.toList()};
  ThrowNotArray();
}

// With lowBound 1 and three items, index 3 gives slot 2 and index 4 throws. An empty array has
// highBound one below lowBound, so no index passes.
qsizetype Slot(const VarArray& a, int index) {
  if (index < a.lowBound || index > a.highBound())
    throw EConvertError(QStringLiteral("El índice %1 está fuera de los límites del arreglo (%2..%3)")
                            .arg(index)
                            .arg(a.lowBound)
                            .arg(a.highBound()));
  return qsizetype(index) - a.lowBound;
}

}  // namespace

QVariant Unassigned() {
  return {};
}
QVariant Null() {
  return QVariant::fromValue(nullptr);
}

bool VarIsNull(const QVariant& v) {
  return v.isValid() && v.isNull();
}
bool VarIsEmpty(const QVariant& v) {
  return !v.isValid();
}
bool VarIsClear(const QVariant& v) {
  return !v.isValid() || v.isNull();
}

bool VarIsArray(const QVariant& v) {
  return v.metaType() == QMetaType::fromType<VarArray>() || TypeId(v) == QMetaType::QVariantList;
}

bool VarIsStr(const QVariant& v) {
  // A null QString is Null and so not a string here, even though its type id matches.
  return !VarIsNull(v) && (TypeId(v) == QMetaType::QString || TypeId(v) == QMetaType::QChar);
}

bool VarIsOrdinal(const QVariant& v) {
  return !VarIsNull(v) && IsIntegerType(TypeId(v));
}

bool VarIsNumeric(const QVariant& v) {
  return !VarIsNull(v) && (IsIntegerType(TypeId(v)) || IsFloatType(TypeId(v)));
}

QVariant VarArrayCreate(int lowBound, int highBound) {
  // A high bound exactly one below the low bound is allowed and makes an empty array, as with
  // 1..0.
  if (highBound < lowBound - 1)
    throw EConvertError(
        QStringLiteral("Límites de arreglo no válidos (%1..%2)").arg(lowBound).arg(highBound));
  VarArray a{lowBound, {}};
  // Widening before the subtraction keeps far-apart bounds from overflowing int. Bounds 1..3 give
  // three invalid QVariants.
  a.items.resize(qsizetype(highBound) - lowBound + 1);
  return QVariant::fromValue(a);
}

QVariant VarArrayOf(const QVariantList& items) {
  return QVariant::fromValue(VarArray{0, items});
}

int VarArrayLowBound(const QVariant& v) {
  return ArrayOf(v).lowBound;
}
int VarArrayHighBound(const QVariant& v) {
  return ArrayOf(v).highBound();
}

QVariantList VarArrayItems(const QVariant& v) {
  return VarIsArray(v) ? ArrayOf(v).items : QVariantList();
}

QVariant VarArrayGet(const QVariant& v, int index) {
  const VarArray a = ArrayOf(v);
  return a.items[Slot(a, index)];
}

void VarArrayPut(QVariant& v, int index, const QVariant& item) {
  VarArray a = ArrayOf(v);
  a.items[Slot(a, index)] = item;
  // Stores the array in the form it came in, so a plain QVariantList does not turn into a
  // VarArray. If Slot throws, this line is not reached and v keeps its old items.
  v = TypeId(v) == QMetaType::QVariantList ? QVariant(a.items) : QVariant::fromValue(a);
}

QString VarToStr(const QVariant& v) {
  return VarToStr(v, ProcessFormatSettings());
}

QString VarToStr(const QVariant& v, const FormatSettings& settings) {
  if (VarIsClear(v)) return {};
  if (VarIsArray(v)) ThrowCast(v, "String");
  const int id = TypeId(v);
  // Floats are handled before the general toString below, which would ignore the decimal separator
  // in settings.
  if (IsFloatType(id)) return FloatToStr(v.toDouble(), settings);
  switch (id) {
    case QMetaType::Bool:
      return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::QDate:
      return DateToStr(v.toDate(), settings);
    case QMetaType::QTime:
      return TimeToStr(v.toTime(), settings);
    case QMetaType::QDateTime:
      return DateTimeToStr(v.toDateTime(), settings);
    case QMetaType::QByteArray:
      return QString::fromUtf8(v.toByteArray());
    default:
      break;
  }
  // Other types, integers among them, rely on QVariant's own text; a type without one throws
  // instead of giving "".
  if (!v.canConvert<QString>()) ThrowCast(v, "String");
  return v.toString();
}

QString VarToStrDef(const QVariant& v, const QString& fallback) {
  return VarIsClear(v) ? fallback : VarToStr(v);
}

qint64 VarToInt64(const QVariant& v) {
  if (VarIsClear(v) || VarIsArray(v)) ThrowCast(v, "Int64");
  const int id = TypeId(v);
  if (id == QMetaType::Bool) return v.toBool() ? 1 : 0;
  // toLongLong would wrap such a value: 2^63 would come back as -2^63.
  if (id == QMetaType::ULongLong && v.toULongLong() > quint64(std::numeric_limits<qint64>::max()))
    ThrowCast(v, "Int64");
  if (IsIntegerType(id)) return v.toLongLong();
  if (IsFloatType(id)) {
    // Halves go away from zero: 2.5 becomes 3 and -2.5 becomes -3.
    const double d = std::round(v.toDouble());
    // The negated test also catches NaN, which fails both comparisons. The upper bound is
    // exclusive because 2^63 is a valid double but one more than the largest qint64, while -2^63
    // fits exactly.
    if (!(d >= -9.2233720368547758e18 && d < 9.2233720368547758e18)) ThrowCast(v, "Int64");
    return qint64(d);
  }
  if (id == QMetaType::QString) return StrToInt64(v.toString());
  ThrowCast(v, "Int64");
}

int VarToInt(const QVariant& v) {
  // Repeats the test in VarToInt64 so that the message names Integer as the target and not Int64.
  if (VarIsClear(v) || VarIsArray(v)) ThrowCast(v, "Integer");
  const qint64 wide = VarToInt64(v);
  // 3000000000 passes VarToInt64 but is above the int maximum of 2147483647, so it throws here.
  if (wide < std::numeric_limits<int>::min() || wide > std::numeric_limits<int>::max())
    ThrowCast(v, "Integer");
  return int(wide);
}

double VarToFloat(const QVariant& v) {
  if (VarIsClear(v) || VarIsArray(v)) ThrowCast(v, "Double");
  const int id = TypeId(v);
  if (id == QMetaType::Bool) return v.toBool() ? 1 : 0;
  if (IsIntegerType(id) || IsFloatType(id)) return v.toDouble();
  if (id == QMetaType::QString) return StrToFloat(v.toString());
  if (id == QMetaType::QDateTime || id == QMetaType::QDate) return DateTimeToFloat(VarToDateTime(v));
  ThrowCast(v, "Double");
}

bool VarToBool(const QVariant& v) {
  if (VarIsClear(v) || VarIsArray(v)) ThrowCast(v, "Boolean");
  const int id = TypeId(v);
  if (id == QMetaType::Bool) return v.toBool();
  if (IsIntegerType(id) || IsFloatType(id)) return v.toDouble() != 0;
  if (id == QMetaType::QString) {
    // The two words are tried before a number, so "true" and "FALSE" work in any case and "0"
    // gives false. Text that is neither falls through to ThrowCast.
    const QString s = v.toString().trimmed();
    if (s.compare(u"True", Qt::CaseInsensitive) == 0) return true;
    if (s.compare(u"False", Qt::CaseInsensitive) == 0) return false;
    double d = 0;
    if (TryStrToFloat(s, d)) return d != 0;
  }
  ThrowCast(v, "Boolean");
}

QDateTime VarToDateTime(const QVariant& v) {
  if (VarIsClear(v) || VarIsArray(v)) ThrowCast(v, "Date");
  const int id = TypeId(v);
  if (id == QMetaType::QDateTime) return v.toDateTime();
  if (id == QMetaType::QDate) return CivilDateTime(v.toDate());
  // A time has no day of its own, so it gets 30 December 1899, day zero of the OLE Automation date
  // count.
  if (id == QMetaType::QTime) return CivilDateTime(QDate(1899, 12, 30), v.toTime());
  if (IsIntegerType(id) || IsFloatType(id)) return FloatToDateTime(v.toDouble());
  if (id == QMetaType::QString) return StrToDateTime(v.toString());
  ThrowCast(v, "Date");
}

}  // namespace rtl
