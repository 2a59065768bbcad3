#pragma once
// What a report reads from a data set: a forward cursor with field values and display texts by
// name. The report engine sits below the data layer, so datasets reach it through this interface.

#include <QString>
#include <QStringList>
#include <QVariant>

namespace brivel::report {

class ReportDataSet {
 public:
  virtual ~ReportDataSet() = default;

  // Moves to the first row (eof() afterwards iff the data set is empty).
  virtual void first() = 0;
  // Moves to the next row; past the last row eof() becomes true.
  virtual void next() = 0;
  virtual bool eof() const = 0;

  // Field names in field order.
  virtual QStringList fieldNames() const = 0;
  // Value of a field of the current row; REQUIRES: hasField(name) and !eof().
  virtual QVariant value(const QString& name) const = 0;
  // Text of the field as a grid would show it.
  virtual QString displayText(const QString& name) const = 0;

  // Field names compare without case, as the data layer does.
  bool hasField(const QString& name) const { return fieldNames().contains(name, Qt::CaseInsensitive); }
};

}  // namespace brivel::report
