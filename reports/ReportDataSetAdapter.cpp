#include "reports/ReportDataSetAdapter.h"

#include "platform/db/TDataSet.h"

namespace brivel::reports {

bool ReportDataSetAdapter::active() const {
  return dataSet_ && dataSet_->Active();
}

void ReportDataSetAdapter::first() {
  if (active()) dataSet_->First();
}

void ReportDataSetAdapter::next() {
  if (active()) dataSet_->Next();
}

bool ReportDataSetAdapter::eof() const {
  return !active() || dataSet_->IsEmpty() || dataSet_->Eof();
}

QStringList ReportDataSetAdapter::fieldNames() const {
  QStringList names;
  if (!dataSet_) return names;
  for (const auto& field : dataSet_->Fields()) names << field->FieldName();
  return names;
}

QVariant ReportDataSetAdapter::value(const QString& name) const {
  const TField* field = dataSet_ ? dataSet_->FindField(name) : nullptr;
  return field && active() ? field->Value() : QVariant();
}

QString ReportDataSetAdapter::displayText(const QString& name) const {
  const TField* field = dataSet_ ? dataSet_->FindField(name) : nullptr;
  return field && active() ? field->DisplayText() : QString();
}

}  // namespace brivel::reports
