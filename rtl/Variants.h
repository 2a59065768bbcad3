#pragma once
// Variant conventions: Unassigned is an invalid QVariant, Null is QVariant::fromValue(nullptr) (a
// typed null from QtSql counts as Null too). Variant arrays are rtl::VarArray (with a lower bound)
// or a plain QVariantList (lower bound 0).

#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include "rtl/FormatSettings.h"

namespace rtl {

struct VarArray {
  int lowBound = 0;
  QVariantList items;

  int highBound() const { return lowBound + int(items.size()) - 1; }
  bool operator==(const VarArray&) const = default;
};

QVariant Unassigned();
QVariant Null();

// True iff v is Null (nullptr or a typed null value).
bool VarIsNull(const QVariant& v);
// True iff v is Unassigned.
bool VarIsEmpty(const QVariant& v);
// True iff v is Null or Unassigned.
bool VarIsClear(const QVariant& v);
// True iff v holds a VarArray or a QVariantList.
bool VarIsArray(const QVariant& v);
bool VarIsStr(const QVariant& v);
// True iff v holds an integer or floating-point number (not a bool).
bool VarIsNumeric(const QVariant& v);
// True iff v holds an integer of any width (not a bool, not a float).
bool VarIsOrdinal(const QVariant& v);

// A VarArray of high - low + 1 Unassigned items.
QVariant VarArrayCreate(int lowBound, int highBound);
// A VarArray with lower bound 0 holding items.
QVariant VarArrayOf(const QVariantList& items);
// Bounds of an array variant; throws EConvertError when v is not an array.
int VarArrayLowBound(const QVariant& v);
int VarArrayHighBound(const QVariant& v);
// The items of an array variant (empty for anything else).
QVariantList VarArrayItems(const QVariant& v);
// Item at index (between the bounds); throws EConvertError when v is not an array or index is out.
QVariant VarArrayGet(const QVariant& v, int index);
void VarArrayPut(QVariant& v, int index, const QVariant& item);

// Text of v: "" for Null and Unassigned, floats with FloatToStr, dates with DateToStr, date-times
// with DateTimeToStr, times with TimeToStr, booleans "True"/"False", arrays throw EConvertError.
QString VarToStr(const QVariant& v);
QString VarToStr(const QVariant& v, const FormatSettings& settings);
// fallback for Null and Unassigned, else VarToStr.
QString VarToStrDef(const QVariant& v, const QString& fallback);

// Conversions that throw EConvertError with a Spanish message when v does not convert (Null,
// Unassigned, arrays, text that is not a number or date in the process format).
int VarToInt(const QVariant& v);
qint64 VarToInt64(const QVariant& v);
double VarToFloat(const QVariant& v);
bool VarToBool(const QVariant& v);
QDateTime VarToDateTime(const QVariant& v);

}  // namespace rtl

Q_DECLARE_METATYPE(rtl::VarArray)
