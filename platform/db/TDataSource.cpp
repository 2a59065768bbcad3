/*
 * Relays a dataset's state and events to the attached links and to replaceable handlers. state_
 * mirrors the dataset's state, or is dsInactive without a dataset or while disabled, and only
 * UpdateState changes it. Loops over links_ walk a copy, so a link that detaches during its call
 * does not invalidate the iteration.
 */
#include "platform/db/TDataSource.h"

#include <algorithm>

#include "platform/db/TDataLink.h"
#include "platform/db/TDataSet.h"

TDataSource::TDataSource(QObject* owner) : QObject(owner) {}

TDataSource::~TDataSource() {
  // Handlers may capture objects that are already gone.
  OnDataChange = nullptr;
  OnStateChange = nullptr;
  OnUpdateData = nullptr;
  // Runs while the links are still attached, so they see the source go inactive before they are
  // unlinked.
  SetDataSet(nullptr);
  for (TDataLink* link : std::vector<TDataLink*>(links_)) link->SetDataSource(nullptr);
}

void TDataSource::SetDataSet(TDataSet* dataSet) {
  if (dataSet == dataSet_) return;
  if (dataSet_) dataSet_->DetachDataSource(this);
  dataSet_ = dataSet;
  if (dataSet_) dataSet_->AttachDataSource(this);
  UpdateState();
  // Needed even after UpdateState: switching between two datasets both in dsBrowse changes no
  // state, so only this event tells the links.
  for (TDataLink* link : std::vector<TDataLink*>(links_)) link->Notify(TDataEvent::deDataSetChange, nullptr);
}

void TDataSource::SetEnabled(bool value) {
  enabled_ = value;
  UpdateState();
}

void TDataSource::DataSetDestroyed() {
  // No DetachDataSource call here, as the dataset is already going away.
  dataSet_ = nullptr;
  UpdateState();
}

bool TDataSource::Edit() {
  if (!dataSet_ || !enabled_) return false;
  const TDataSetState s = dataSet_->State();
  // An edit already under way counts as success even with AutoEdit off.
  if (s == TDataSetState::dsEdit || s == TDataSetState::dsInsert) return true;
  if (!AutoEdit || s != TDataSetState::dsBrowse || !dataSet_->CanModify()) return false;
  dataSet_->Edit();
  return true;
}

void TDataSource::UpdateState() {
  const TDataSetState next = dataSet_ && enabled_ ? dataSet_->State() : TDataSetState::dsInactive;
  // While disabled, a dataset going from dsBrowse to dsEdit still yields dsInactive here, so
  // nobody is told.
  if (next == state_) return;
  const bool wasActive = state_ != TDataSetState::dsInactive;
  state_ = next;
  for (TDataLink* link : std::vector<TDataLink*>(links_)) link->StateChanged(wasActive);
  if (OnStateChange) OnStateChange(*this);
}

void TDataSource::DataEvent(TDataEvent event, TField* field) {
  if (event == TDataEvent::deUpdateState) {
    UpdateState();
    return;
  }
  if (state_ == TDataSetState::dsInactive && event != TDataEvent::deDataSetChange) return;
  // OnUpdateData runs before the links get deUpdateRecord, and OnDataChange is skipped for that
  // event.
  if (event == TDataEvent::deUpdateRecord && OnUpdateData) OnUpdateData(*this);
  for (TDataLink* link : std::vector<TDataLink*>(links_)) link->Notify(event, field);
  if (event != TDataEvent::deUpdateRecord && OnDataChange && state_ != TDataSetState::dsInactive)
    OnDataChange(*this, event == TDataEvent::deFieldChange ? field : nullptr);
}

void TDataSource::RowsFetched() {
  for (TDataLink* link : std::vector<TDataLink*>(links_))
    if (link->OnRowsFetched) link->OnRowsFetched();
}

void TDataSource::RowsAppended() {
  for (TDataLink* link : std::vector<TDataLink*>(links_))
    if (link->OnRowsAppended) link->OnRowsAppended();
}

void TDataSource::AddLink(TDataLink* link) {
  if (std::find(links_.begin(), links_.end(), link) == links_.end()) links_.push_back(link);
}

void TDataSource::RemoveLink(TDataLink* link) {
  std::erase(links_, link);
}
