#include "rtl/Variants.h"

#include "rtl/Exceptions.h"

namespace rtl {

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
  return VarIsNull(v) || VarIsEmpty(v);
}
bool VarIsArray(const QVariant&) {
  return false;
}
bool VarIsStr(const QVariant&) {
  return false;
}
bool VarIsNumeric(const QVariant&) {
  return false;
}
QVariant VarArrayCreate(int, int) {
  return {};
}
QVariant VarArrayOf(const QVariantList&) {
  return {};
}
int VarArrayLowBound(const QVariant&) {
  return 0;
}
int VarArrayHighBound(const QVariant&) {
  return -1;
}
QVariantList VarArrayItems(const QVariant&) {
  return {};
}
QVariant VarArrayGet(const QVariant&, int) {
  return {};
}
void VarArrayPut(QVariant&, int, const QVariant&) {}
QString VarToStr(const QVariant& v) {
  return VarToStr(v, ProcessFormatSettings());
}
QString VarToStr(const QVariant& v, const FormatSettings&) {
  return v.toString();
}
QString VarToStrDef(const QVariant& v, const QString& fallback) {
  return VarIsClear(v) ? fallback : VarToStr(v);
}
int VarToInt(const QVariant& v) {
  return v.toInt();
}
qint64 VarToInt64(const QVariant& v) {
  return v.toLongLong();
}
double VarToFloat(const QVariant& v) {
  return v.toDouble();
}
bool VarToBool(const QVariant& v) {
  return v.toBool();
}
QDateTime VarToDateTime(const QVariant& v) {
  return v.toDateTime();
}

}  // namespace rtl
