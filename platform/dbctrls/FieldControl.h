#pragma once
// What every data-aware control does with its field data link: show the field, start editing
// through the data source (AutoEdit), mark the control's value as pending, and write it into the
// field, handing a failure to the application's exception hook and showing the field again.

#include <QString>
#include <functional>

#include "platform/db/TDataLink.h"
#include "platform/db/TDataSource.h"
#include "platform/db/TField.h"

namespace brivel::dbctrls {

class FieldControl final {
 public:
  // show: put the field's value (nullptr field: nothing) into the control.
  // write: put the control's value into the field.
  FieldControl(std::function<void(TField*)> show, std::function<void(TField&)> write);

  TFieldDataLink& Link() { return link_; }
  TDataSource* DataSource() const { return link_.DataSource(); }
  void SetDataSource(TDataSource* source) { link_.SetDataSource(source); }
  QString DataField() const { return link_.FieldName(); }
  void SetDataField(const QString& name) { link_.SetFieldName(name); }
  TField* Field() const { return link_.Field(); }
  bool ReadOnly() const { return link_.ReadOnly; }
  void SetReadOnly(bool value);
  bool CanModify() const { return link_.CanModify(); }
  bool Editing() const { return link_.Editing(); }

  // The user changed the control: true when the dataset is (now) editing and the value is pending;
  // false puts the field's value back.
  bool UserChanged();
  // Writes a pending value now; false when the field refused it (the error went to the hook).
  bool Commit();
  void Reset() { link_.Reset(); }
  bool Updating() const { return updating_; }

 private:
  TFieldDataLink link_;
  std::function<void(TField*)> show_;
  std::function<void(TField&)> write_;
  bool updating_ = false;
  bool starting_ = false;
};

}  // namespace brivel::dbctrls
