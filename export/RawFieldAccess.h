#pragma once
// Reads a data field of the current row straight from the row store, without a QVariant or a
// QDateTime per value: the exports walk every cell of large data sets, and a civil date-time
// built as a QDateTime costs a time-zone lookup each time. Calculated and lookup fields, and rows
// being edited, have no stored value here: callers then go through the field.

#include <QString>
#include <cstdint>

#include "platform/db/TDataSet.h"

class RawFieldAccess final {
 public:
  RawFieldAccess(const TDataSet& dataSet, const TField& field);

  // Whether the current row's value can be read here (a stored data field, a stored row).
  bool Available() const { return column_ >= 0 && dataSet_->ActiveRow() != nullptr; }
  // REQUIRES: Available() for the rest.
  bool IsNull() const { return dataSet_->Layout().IsNull(dataSet_->ActiveRow(), column_); }
  std::int64_t Int() const { return dataSet_->Layout().Int(dataSet_->ActiveRow(), column_); }
  double Float() const { return dataSet_->Layout().Float(dataSet_->ActiveRow(), column_); }
  void Text(QString& out) const { dataSet_->Layout().Text(dataSet_->ActiveRow(), column_, out); }
  // A date, time or date-time as the civil day (days since 1970-01-01; 0 for a time field) and the
  // milliseconds of that day.
  void DayAndMs(std::int64_t& day, std::int64_t& ms) const;
  // The same as the workbook's serial number (days since 1899-12-30, the day's fraction after it).
  double Serial() const;

  TFieldType Type() const { return type_; }

 private:
  const TDataSet* dataSet_;
  int column_ = -1;
  TFieldType type_;
};
