/*
 * Connects a field data link to a control's show and write callbacks. Link events display the
 * field; UserChanged requests edit state and marks the value pending, and Commit writes it.
 */
#include "platform/dbctrls/FieldControl.h"

#include "platform/Application.h"
#include "platform/db/TDataSet.h"

namespace brivel::dbctrls {

FieldControl::FieldControl(std::function<void(TField*)> show, std::function<void(TField&)> write)
    : show_(std::move(show)), write_(std::move(write)) {
  link_.OnDataChange = [this] {
    if (starting_) return;  // the dataset enters edit state for the value the control already holds
    updating_ = true;
    show_(link_.Field());
    updating_ = false;
  };
  link_.OnUpdateData = [this] {
    if (TField* f = link_.Field()) write_(*f);
  };
  link_.OnEditingChange = [this] { link_.OnDataChange(); };
  link_.OnActiveChange = [this] { link_.OnDataChange(); };
}

void FieldControl::SetReadOnly(bool value) {
  link_.ReadOnly = value;
  link_.Reset();
}

bool FieldControl::UserChanged() {
  // show_ changes the widget, whose signals can lead back here; those changes are not the user's.
  if (updating_) return false;
  bool editing = false;
  starting_ = true;
  // If Edit raises, editing stays false and the control is reset as after a refusal.
  Application().Run([&] { editing = link_.CanModify() && link_.Edit(); });
  starting_ = false;
  if (!editing) {
    link_.Reset();
    return false;
  }
  link_.Modified();
  return true;
}

bool FieldControl::Commit() {
  if (!link_.IsModified()) return true;
  const bool ok = Application().Run([&] { link_.UpdateRecord(); });
  if (!ok) link_.Reset();
  return ok;
}

}  // namespace brivel::dbctrls
