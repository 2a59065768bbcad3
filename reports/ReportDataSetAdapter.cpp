/*
 * Lets a report walk a data set, treating a missing or closed one as empty. The adapter moves the
 * data set's own current record, so a DataSetPositionGuard held around a run is what brings the
 * earlier record back; it also keeps bound controls still meanwhile. The data set is not owned and
 * must outlive both.
 */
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

// Needs a data set but not an open one, unlike value and displayText.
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

DataSetPositionGuard::DataSetPositionGuard(TDataSet* dataSet)
    : dataSet_(dataSet && dataSet->Active() ? dataSet : nullptr) {
  if (!dataSet_) return;
  dataSet_->DisableControls();
  bookmark_ = dataSet_->GetBookmark();
}

DataSetPositionGuard::~DataSetPositionGuard() {
  if (!dataSet_) return;
  // A destructor must not let an exception out, and EnableControls has to run even when the record
  // cannot be restored, to balance the constructor's DisableControls.
  try {
    if (dataSet_->Active() && !bookmark_.IsNull() && dataSet_->BookmarkValid(bookmark_))
      dataSet_->GotoBookmark(bookmark_);
  } catch (const std::exception&) {
    // The record went away meanwhile: the data set stays where the report left it.
  }
  dataSet_->EnableControls();
}

}  // namespace brivel::reports
