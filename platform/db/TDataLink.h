#pragma once
// Links from controls to a data source: TDataLink follows the dataset as a whole, TFieldDataLink
// one field of it. Handlers are plain callbacks set by the control that owns the link.

#include <QString>
#include <functional>

#include "platform/db/DBTypes.h"

class TDataSet;
class TDataSource;
class TField;

class TDataLink {
 public:
  TDataLink() = default;
  virtual ~TDataLink();
  TDataLink(const TDataLink&) = delete;
  TDataLink& operator=(const TDataLink&) = delete;

  TDataSource* DataSource() const { return source_; }
  void SetDataSource(TDataSource* source);
  TDataSet* DataSet() const;
  bool Active() const;
  // Whether the dataset is in edit or insert state.
  bool Editing() const;
  // Puts the dataset into edit state through the data source (AutoEdit); true when editing.
  bool Edit();
  bool ReadOnly = false;

  std::function<void()> OnActiveChange;
  std::function<void()> OnDataSetChange;
  std::function<void()> OnEditingChange;
  // An open that is still fetching shows the rows it has so far, for one paint, and then hides
  // them again (see TDataSet::ShowFetchedRows). Only grids follow it; nothing else is told.
  std::function<void()> OnRowsFetched;
  // Rows arrived after the open (see TDataSet::AppendArrivedRows); the current record is the same.
  std::function<void()> OnRowsAppended;

  // Called by the data source.
  void Notify(TDataEvent event, TField* field);
  void StateChanged(bool wasActive);

 protected:
  virtual void ActiveChanged() {
    if (OnActiveChange) OnActiveChange();
  }
  virtual void DataSetChanged() {
    if (OnDataSetChange) OnDataSetChange();
  }
  virtual void RecordChanged(TField* field) { DataSetChanged(); }
  virtual void EditingChanged() {
    if (OnEditingChange) OnEditingChange();
  }
  virtual void LayoutChanged() { DataSetChanged(); }
  virtual void UpdateData() {}

 private:
  TDataSource* source_ = nullptr;
  bool editing_ = false;
};

class TFieldDataLink final : public TDataLink {
 public:
  const QString& FieldName() const { return fieldName_; }
  void SetFieldName(const QString& name);
  // The linked field, nullptr while the dataset is closed or has no such field.
  TField* Field() const { return field_; }
  bool CanModify() const;
  // The control changed its value; UpdateRecord will write it.
  void Modified() { modified_ = true; }
  bool IsModified() const { return modified_; }
  // Drops the control's pending value and shows the field's again.
  void Reset();
  // Writes the control's pending value into the field now (OnUpdateData).
  void UpdateRecord();

  std::function<void()> OnDataChange;  // show the field's value
  std::function<void()> OnUpdateData;  // write the control's value into the field

 protected:
  void ActiveChanged() override;
  void DataSetChanged() override { RecordChanged(nullptr); }
  void RecordChanged(TField* field) override;
  void LayoutChanged() override;
  void UpdateData() override;

 private:
  void BindField();
  QString fieldName_;
  TField* field_ = nullptr;
  bool modified_ = false;
};
