#pragma once
// A dataset of the data layer seen by the report engine: the report's cursor is the dataset's own
// current record, so the caller keeps the position (bookmark) and disables the controls around a
// report run when the screen must not follow it.

#include "platform/db/TDataSet.h"
#include "platform/report/ReportDataSet.h"

namespace brivel::reports {

class ReportDataSetAdapter final : public report::ReportDataSet {
 public:
  // Not owned; may be rebound while no report runs.
  explicit ReportDataSetAdapter(TDataSet* dataSet = nullptr) : dataSet_(dataSet) {}

  TDataSet* DataSet() const { return dataSet_; }
  void SetDataSet(TDataSet* dataSet) { dataSet_ = dataSet; }

  void first() override;
  void next() override;
  // True without a dataset, for a closed or empty one, and past the last record.
  bool eof() const override;
  QStringList fieldNames() const override;
  QVariant value(const QString& name) const override;
  QString displayText(const QString& name) const override;

 private:
  bool active() const;
  TDataSet* dataSet_;
};

// Keeps a screen's data set still while a report reads it: controls disabled and the current
// record restored afterwards, also when an exception passes. A null or closed data set is left
// alone.
class DataSetPositionGuard final {
 public:
  explicit DataSetPositionGuard(TDataSet* dataSet);
  ~DataSetPositionGuard();
  DataSetPositionGuard(const DataSetPositionGuard&) = delete;
  DataSetPositionGuard& operator=(const DataSetPositionGuard&) = delete;

 private:
  TDataSet* dataSet_;
  TBookmark bookmark_;
};

}  // namespace brivel::reports
