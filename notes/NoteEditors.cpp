/*
 * Links the combo to its field both ways: the field's trimmed code picks the item, and the user's
 * choice stores its code, or clears the field when there is none.
 */
#include "notes/NoteEditors.h"

namespace brivel::notes {

TDBCodeCombo::TDBCodeCombo(QWidget* parent)
    : TKsCmbCodigo(parent),
      data_(
          [this](TField* f) {
            setCurrentIndex(f && !f->IsNull() ? IndexOfCodigo(f->AsString().trimmed()) : -1);
          },
          [this](TField& f) {
            const QString code = Codigo();
            if (code.isEmpty())
              f.Clear();
            else
              f.SetAsString(code);
          }) {
  // activated comes from a user's choice and not from setCurrentIndex, so showing another record
  // does not write to the field.
  connect(this, &QComboBox::activated, this, [this] {
    if (data_.UserChanged()) data_.Commit();
  });
}

}  // namespace brivel::notes
