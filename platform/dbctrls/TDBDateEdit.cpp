/*
 * Edits a date field, with the minimum date standing for null both when shown and when written. A
 * changed date is pending until editing finishes or focus leaves.
 */
#include "platform/dbctrls/TDBDateEdit.h"

#include "rtl/DateTimeFormat.h"

TDBDateEdit::TDBDateEdit(QWidget* parent)
    : DataAwareControl(
          parent,
          [this](TField* f) {
            setDate(f && !f->IsNull() ? f->AsDateTime().date() : minimumDate());
            setReadOnly(!data_.CanModify());
          },
          [this](TField& f) { Write(f); }) {
  setMinimumDate(QDate(1753, 1, 1));
  setSpecialValueText(QStringLiteral(" "));
  setCalendarPopup(true);
  setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
  connect(this, &QDateEdit::dateChanged, this, [this] { data_.UserChanged(); });
  connect(this, &QDateEdit::editingFinished, this, [this] { data_.Commit(); });
}

void TDBDateEdit::Write(TField& field) {
  if (date() == minimumDate()) {
    field.Clear();
    return;
  }
  // Changing 05/03 14:30 to 06/03 keeps 14:30 in a date-time field; a null one starts at midnight.
  const QTime time = field.IsNull() ? QTime(0, 0) : field.AsDateTime().time();
  field.SetAsDateTime(
      rtl::CivilDateTime(date(), field.DataType() == TFieldType::ftDate ? QTime(0, 0) : time));
}
