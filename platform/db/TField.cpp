/*
 * Gives typed access to one column of a dataset's current record. The value itself stays in the
 * dataset: reads go through Value() or, for stored text, straight to the active row, and writes go
 * to SetFieldValue. The typed getters turn null into zero, false or an empty result and raise
 * EConvertError when a value cannot be converted.
 */
#include "platform/db/TField.h"

#include <cmath>

#include "platform/db/FieldConvert.h"
#include "platform/db/TDataSet.h"
#include "rtl/Exceptions.h"

using brivel::db::IsFloatType;
using brivel::db::IsIntegerType;
using brivel::db::IsTextType;

TField::TField(TDataSet* dataSet, QString fieldName, TFieldType type, int size, TFieldKind kind)
    : dataSet_(dataSet), fieldName_(std::move(fieldName)), type_(type), size_(size), kind_(kind) {
  if (dataSet_) {
    // The address of the dataset's row pointer, not a copy of it, so the field follows when the
    // dataset moves to another row.
    activeRow_ = &dataSet_->activeRow_;
    layout_ = &dataSet_->store_.Layout();
  }
}

bool TField::IsNull() const {
  // With a stored row the layout answers without building a QVariant. The edit buffer and
  // calculated or lookup fields go through Value().
  if (kind_ == TFieldKind::fkData)
    if (brivel::db::RowRef row = dataSet_->ActiveRow()) return dataSet_->Layout().IsNull(row, column_);
  return Value().isNull();
}

QVariant TField::Value() const {
  return dataSet_->FieldValue(*this);
}

QVariant TField::OldValue() const {
  return dataSet_->OldFieldValue(*this);
}

brivel::db::RowRef TField::StoredTextRow() const {
  // Null sends the callers to the Value() path: for non-text types, for fields that are not
  // fkData, and while the edit buffer is being read.
  return kind_ == TFieldKind::fkData && IsTextType(type_) ? dataSet_->ActiveRow() : nullptr;
}

QString TField::AsString() const {
  if (const brivel::db::RowRef row = StoredTextRow()) {
    const auto& layout = dataSet_->Layout();
    if (layout.IsNull(row, column_)) return {};
    layout.Text(row, column_, textCache_);
    return textCache_;
  }
  return brivel::db::ValueToText(type_, Value());
}

// The view does not own its text. When it points into textCache_, a later AsString or AsStringView
// on this field may overwrite it, so copy the text to keep it.
QAnyStringView TField::AsStringView() const {
  if (const brivel::db::RowRef row = StoredTextRow()) {
    const auto& layout = dataSet_->Layout();
    if (layout.IsNull(row, column_)) return {};
    if (QLatin1StringView latin1; layout.Latin1(row, column_, latin1)) return latin1;
    // UTF-16 in a row block need not sit at an even address: copied out.
    layout.Text(row, column_, textCache_);
    return textCache_;
  }
  // The converted text is a temporary; it has to live in the cache or the returned view would
  // dangle.
  textCache_ = brivel::db::ValueToText(type_, Value());
  return textCache_;
}

qlonglong TField::ConvertedLargeInt() const {
  const QVariant v = Value();
  // Null and a stored 0 look the same to the caller; IsNull tells them apart.
  if (v.isNull()) return 0;
  QVariant converted;
  if (!brivel::db::CoerceValue(TFieldType::ftLargeint, v, converted))
    throw rtl::EConvertError(QStringLiteral("'%1' no es un valor entero válido para el campo '%2'")
                                 .arg(v.toString(), DisplayLabel()));
  return converted.toLongLong();
}

double TField::ConvertedFloat() const {
  const QVariant v = Value();
  if (v.isNull()) return 0.0;
  QVariant converted;
  if (!brivel::db::CoerceValue(TFieldType::ftFloat, v, converted))
    throw rtl::EConvertError(QStringLiteral("'%1' no es un valor de punto flotante válido para el campo '%2'")
                                 .arg(v.toString(), DisplayLabel()));
  return converted.toDouble();
}

bool TField::AsBoolean() const {
  const QVariant v = Value();
  if (v.isNull()) return false;
  QVariant converted;
  if (!brivel::db::CoerceValue(TFieldType::ftBoolean, v, converted))
    throw rtl::EConvertError(QStringLiteral("'%1' no es un valor lógico válido para el campo '%2'")
                                 .arg(v.toString(), DisplayLabel()));
  return converted.toBool();
}

QDateTime TField::AsDateTime() const {
  const QVariant v = Value();
  if (v.isNull()) return {};
  QVariant converted;
  if (!brivel::db::CoerceValue(TFieldType::ftDateTime, v, converted))
    throw rtl::EConvertError(
        QStringLiteral("'%1' no es una fecha válida para el campo '%2'").arg(v.toString(), DisplayLabel()));
  return converted.toDateTime();
}

QByteArray TField::AsBytes() const {
  const QVariant v = Value();
  // Anything but a byte array is returned as the UTF-8 bytes of its text.
  return v.typeId() == QMetaType::QByteArray ? v.toByteArray() : v.toString().toUtf8();
}

QString TField::DisplayText() const {
  return brivel::db::FormatValue(type_, Value(), DisplayFormat, Currency);
}

QVariant TField::Convert(const QVariant& value) const {
  QVariant converted;
  if (!brivel::db::CoerceValue(type_, value, converted))
    throw rtl::EConvertError(QStringLiteral("'%1' no es un valor válido para el campo '%2'")
                                 .arg(value.toString(), DisplayLabel()));
  // Measured after conversion, in UTF-16 units: with size 3, "abc" passes and "abcd" raises. Size
  // 0 means no limit, and memo fields are exempt.
  if (size_ > 0 && IsTextType(type_) && type_ != TFieldType::ftMemo && converted.toString().size() > size_)
    throw rtl::EConvertError(QStringLiteral("El valor '%1' excede el tamaño del campo '%2' (%3 caracteres)")
                                 .arg(converted.toString(), DisplayLabel())
                                 .arg(size_));
  return converted;
}

void TField::SetValue(const QVariant& value) {
  dataSet_->SetFieldValue(*this, value);
}

void TField::SetAsString(const QString& text) {
  // The text is passed on as a string, not parsed to the field's type here.
  SetValue(text);
}
