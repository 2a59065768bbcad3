#pragma once
// Data-aware date edit for date and date-time fields. A null field shows blank (the minimum date
// with a blank special text); the time part of a date-time field is kept when the date changes.

#include <QDateEdit>

#include "platform/dbctrls/FieldControl.h"

class TDBDateEdit : public QDateEdit {
 public:
  explicit TDBDateEdit(QWidget* parent = nullptr);
  brivel::dbctrls::FieldControl& Data() { return data_; }
  void SetDataSource(TDataSource* source) { data_.SetDataSource(source); }
  void SetDataField(const QString& name) { data_.SetDataField(name); }
  TField* Field() const { return data_.Field(); }

 protected:
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void Write(TField& field);
  brivel::dbctrls::FieldControl data_;
};
