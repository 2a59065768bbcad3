#pragma once
// Data-aware date edit for date and date-time fields. A null field shows blank (the minimum date
// with a blank special text); the time part of a date-time field is kept when the date changes.

#include <QDateEdit>

#include "platform/dbctrls/DataAwareControl.h"

class TDBDateEdit : public brivel::dbctrls::DataAwareControl<QDateEdit> {
 public:
  explicit TDBDateEdit(QWidget* parent = nullptr);

 private:
  void Write(TField& field);
};
