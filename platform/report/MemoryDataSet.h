#pragma once
// A report data set over rows held in memory: for generated content, benchmarks and tests.

#include <QVector>

#include "platform/report/ReportDataSet.h"

namespace brivel::report {

class MemoryDataSet final : public ReportDataSet {
 public:
  explicit MemoryDataSet(QStringList fields = {}) : fields_(std::move(fields)) {}

  // Appends a row; its values follow the field order (missing values are null).
  void appendRow(QVariantList values);
  int rowCount() const { return int(rows_.size()); }
  int recNo() const { return row_; }

  void first() override { row_ = 0; }
  void next() override;
  bool eof() const override { return row_ >= rows_.size(); }
  QStringList fieldNames() const override { return fields_; }
  QVariant value(const QString& name) const override;
  QString displayText(const QString& name) const override;

 private:
  int indexOf(const QString& name) const;

  QStringList fields_;
  QVector<QVariantList> rows_;
  int row_ = 0;
};

}  // namespace brivel::report
