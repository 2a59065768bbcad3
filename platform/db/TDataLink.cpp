/*
 * Passes dataset events on to the controls that own the links. StateChanged reports opening,
 * closing and edit changes, while Notify routes data events to virtual handlers, which call the
 * control's callbacks. A field link also caches its TField and a flag for a value the control has
 * not written yet; a refresh drops that flag, and UpdateData writes the value when the dataset
 * asks for it.
 */
#include "platform/db/TDataLink.h"

#include "platform/db/TDataSet.h"
#include "platform/db/TDataSource.h"

TDataLink::~TDataLink() {
  if (source_) source_->RemoveLink(this);
}

void TDataLink::SetDataSource(TDataSource* source) {
  if (source == source_) return;
  const bool wasActive = Active();
  if (source_) source_->RemoveLink(this);
  source_ = source;
  if (source_) source_->AddLink(this);
  StateChanged(wasActive);
  // Sent even when StateChanged saw no difference, as when both sources are open, because the rows
  // now come from elsewhere.
  DataSetChanged();
}

TDataSet* TDataLink::DataSet() const {
  return source_ ? source_->DataSet() : nullptr;
}

bool TDataLink::Active() const {
  return source_ && source_->State() != TDataSetState::dsInactive;
}

bool TDataLink::Editing() const {
  if (!source_) return false;
  const TDataSetState s = source_->State();
  return s == TDataSetState::dsEdit || s == TDataSetState::dsInsert;
}

bool TDataLink::Edit() {
  if (ReadOnly || !source_) return false;
  return source_->Edit();
}

void TDataLink::StateChanged(bool wasActive) {
  // The caller supplies the earlier active state, while the edit state is compared with the link's
  // own copy.
  if (wasActive != Active()) ActiveChanged();
  if (editing_ != Editing()) {
    editing_ = Editing();
    EditingChanged();
  }
}

void TDataLink::Notify(TDataEvent event, TField* field) {
  switch (event) {
    case TDataEvent::deFieldChange:
    case TDataEvent::deRecordChange:
      RecordChanged(field);
      break;
    case TDataEvent::deDataSetChange:
    case TDataEvent::deDataSetScroll:
      DataSetChanged();
      break;
    case TDataEvent::deLayoutChange:
      LayoutChanged();
      break;
    case TDataEvent::deUpdateRecord:
      UpdateData();
      break;
    case TDataEvent::deUpdateState:
      break;
  }
}

void TFieldDataLink::SetFieldName(const QString& name) {
  if (name == fieldName_) return;
  fieldName_ = name;
  BindField();
  RecordChanged(nullptr);
}

void TFieldDataLink::BindField() {
  TDataSet* ds = DataSet();
  field_ = ds && ds->Active() && !fieldName_.isEmpty() ? ds->FindField(fieldName_) : nullptr;
}

bool TFieldDataLink::CanModify() const {
  return !ReadOnly && field_ && !field_->ReadOnly && field_->FieldKind() == TFieldKind::fkData && DataSet() &&
         DataSet()->CanModify();
}

void TFieldDataLink::Reset() {
  modified_ = false;
  if (OnDataChange) OnDataChange();
}

void TFieldDataLink::UpdateRecord() {
  UpdateData();
}

void TFieldDataLink::ActiveChanged() {
  BindField();
  modified_ = false;
  if (OnDataChange) OnDataChange();
  TDataLink::ActiveChanged();
}

void TFieldDataLink::LayoutChanged() {
  BindField();
  RecordChanged(nullptr);
}

void TFieldDataLink::RecordChanged(TField* field) {
  // A change to another field is ignored, which keeps this control's pending value; a null field
  // stands for the whole record.
  if (field && field != field_) return;
  if (!field_ || (field_ && DataSet() && !DataSet()->Active())) BindField();
  modified_ = false;
  if (OnDataChange) OnDataChange();
}

void TFieldDataLink::UpdateData() {
  if (!modified_) return;
  // Cleared before the callback, because writing the field raises a change event that comes back
  // to this link.
  modified_ = false;
  if (field_ && OnUpdateData) OnUpdateData();
}
