/*
 * Shows a field as a check box and writes it back on a click, once the dataset is editing. Boolean
 * fields are used directly, others through their text.
 */
#include "platform/dbctrls/TDBCheckBox.h"

bool TDBCheckBox::Matches(const QString& text, const QString& values) {
  for (const QString& v : values.split(u';'))
    if (text.compare(v.trimmed(), Qt::CaseInsensitive) == 0) return true;
  return false;
}

TDBCheckBox::TDBCheckBox(QWidget* parent)
    : DataAwareControl(
          parent,
          [this](TField* f) {
            bool checked = false;
            if (f && !f->IsNull())
              checked = f->DataType() == TFieldType::ftBoolean ? f->AsBoolean()
                                                               : Matches(f->AsString(), ValueChecked);
            setChecked(checked);
            setEnabled(true);
          },
          [this](TField& f) {
            if (f.DataType() == TFieldType::ftBoolean)
              f.SetAsBoolean(isChecked());
            else
              f.SetAsString((isChecked() ? ValueChecked : ValueUnchecked).section(u';', 0, 0).trimmed());
          }) {
  // setChecked does not emit clicked, so displaying a field never starts an edit.
  connect(this, &QCheckBox::clicked, this, [this] {
    if (data_.UserChanged()) data_.Commit();
  });
}
