#pragma once
// A dataset of the data layer seen by the report engine: the report's cursor is the dataset's own
// current record, so the caller keeps the position (bookmark) and disables the controls around a
// report run when the screen must not follow it.

#include "platform/report/ReportDataSet.h"

class TDataSet;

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

}  // namespace brivel::reports
