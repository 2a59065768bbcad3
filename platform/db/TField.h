#pragma once
// A field of a dataset: name, type, kind and presentation, with typed access to the value of the
// dataset's current record. Writes go through the dataset, which checks its state.

#include <QAnyStringView>
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariant>
#include <cstddef>
#include <functional>

#include "platform/db/DBTypes.h"
#include "platform/db/FieldConvert.h"
#include "platform/db/RowStore.h"

class TDataSet;

class TField final {
 public:
  TField(TDataSet* dataSet, QString fieldName, TFieldType type, int size = 0,
         TFieldKind kind = TFieldKind::fkData);
  TField(const TField&) = delete;
  TField& operator=(const TField&) = delete;

  TDataSet* DataSet() const { return dataSet_; }
  const QString& FieldName() const { return fieldName_; }
  TFieldType DataType() const { return type_; }
  int Size() const { return size_; }
  TFieldKind FieldKind() const { return kind_; }
  // Position among the dataset's fields (0-based).
  int Index() const { return index_; }

  // Label shown to users and named by error messages; the field name until set.
  QString DisplayLabel() const { return displayLabel_.isEmpty() ? fieldName_ : displayLabel_; }
  void SetDisplayLabel(const QString& label) { displayLabel_ = label; }
  QString DisplayName() const { return DisplayLabel(); }

  bool Visible = true;
  bool Required = false;
  bool ReadOnly = false;
  int Tag = 0;
  bool Currency = false;
  int DisplayWidth = 0;
  QString DisplayFormat;
  QString EditMask;
  bool IsKey = false;  // part of the provider's key

  // Lookup fields: KeyFields of this dataset matched against LookupKeyFields of LookupDataSet.
  TDataSet* LookupDataSet = nullptr;
  QString KeyFields;
  QString LookupKeyFields;
  QString LookupResultField;

  std::function<void(TField&)> OnChange;
  std::function<void(TField&)> OnValidate;

  bool IsNull() const;
  QVariant AsVariant() const { return Value(); }
  QVariant Value() const;
  QString AsString() const;
  // The same text as AsString without a string per read: a view of the stored row's own bytes
  // (Latin-1, or UTF-16 as the row keeps it), or of a buffer this field reuses. It stays valid
  // until this field is read again or the dataset's rows change (an edit, a post, a refresh, a
  // close). For loops that read a text and are done with it before the next read (exporting,
  // summing); a caller that keeps the text takes AsString.
  QAnyStringView AsStringView() const;
  // Numbers of a stored row are read in place, without a call (loops over many rows).
  int AsInteger() const { return static_cast<int>(AsLargeInt()); }
  qlonglong AsLargeInt() const {
    if (const brivel::db::RowRef row = StoredRow(); row && brivel::db::IsIntegerType(type_))
      return layout_->IsNull(row, column_) ? 0 : layout_->Int(row, column_);
    return ConvertedLargeInt();
  }
  double AsFloat() const {
    if (const brivel::db::RowRef row = StoredRow();
        row && (brivel::db::IsFloatType(type_) || brivel::db::IsIntegerType(type_)))
      return layout_->IsNull(row, column_) ? 0.0 : layout_->Float(row, column_);
    return ConvertedFloat();
  }
  bool AsBoolean() const;
  QDateTime AsDateTime() const;
  QByteArray AsBytes() const;
  // The value as shown in grids and labels: display format applied.
  QString DisplayText() const;
  QString Text() const { return AsString(); }

  // Writes raise rtl::EDatabaseError outside edit/insert state or on a read-only field or
  // dataset, and rtl::EConvertError when the value does not convert to the field's type.
  void SetValue(const QVariant& value);
  void SetAsVariant(const QVariant& value) { SetValue(value); }
  void SetAsString(const QString& text);
  void SetAsInteger(int value) { SetValue(value); }
  void SetAsFloat(double value) { SetValue(value); }
  void SetAsBoolean(bool value) { SetValue(value); }
  void SetAsDateTime(const QDateTime& value) { SetValue(value); }
  void SetText(const QString& text) { SetAsString(text); }
  void Clear() { SetValue(QVariant()); }

  // Value as fetched, before the pending change of the current record (client datasets).
  QVariant OldValue() const;

  // Converts a value for this field or raises rtl::EConvertError naming the display label.
  QVariant Convert(const QVariant& value) const;

 private:
  friend class TDataSet;
  friend class TFields;

  TDataSet* dataSet_;
  QString fieldName_;
  TFieldType type_;
  int size_;
  TFieldKind kind_;
  QString displayLabel_;
  int index_ = -1;
  int column_ = -1;  // stored column of a data field, slot of a calculated/lookup field
  // Whether the field reads a text of a stored row now (not another type or kind, nor the edit
  // buffer); the row when it does.
  const std::byte* StoredTextRow() const;
  // The stored row a data field reads now (the dataset's current one); nullptr while it reads the
  // edit buffer, the dataset is closed, or for calculated and lookup fields.
  brivel::db::RowRef StoredRow() const {
    return kind_ == TFieldKind::fkData && activeRow_ ? *activeRow_ : nullptr;
  }
  // The value converted through Value(), for what is not read in place.
  qlonglong ConvertedLargeInt() const;
  double ConvertedFloat() const;
  mutable QString textCache_;
  // The dataset's current stored row and the layout of its rows (members of the dataset).
  const brivel::db::RowRef* activeRow_ = nullptr;
  const brivel::db::RowLayout* layout_ = nullptr;
};
