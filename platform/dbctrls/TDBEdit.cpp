#include "platform/dbctrls/TDBEdit.h"

#include <QKeyEvent>

TDBEdit::TDBEdit(QWidget* parent)
    : DataAwareControl(
          parent, [this](TField* f) { Show(f); }, [this](TField& f) { f.SetAsString(text()); }) {
  connect(this, &QLineEdit::textEdited, this, [this] { data_.UserChanged(); });
  connect(this, &QLineEdit::editingFinished, this, [this] { data_.Commit(); });
  Show(nullptr);
}

void TDBEdit::Show(TField* field) {
  const bool editing = field && data_.Editing() && hasFocus();
  setText(!field ? QString() : editing ? field->AsString() : field->DisplayText());
  setMaxLength(field && field->Size() > 0 && field->DataType() != TFieldType::ftMemo ? field->Size() : 32767);
  QLineEdit::setReadOnly(!data_.CanModify());
  // A value wider than the edit shows from its start, never with its first digits scrolled away,
  // and the whole of it is in the tip.
  if (!editing && !Fits()) setCursorPosition(0);
  ShowWholeValueInTip();
}

bool TDBEdit::Fits() const {
  return fontMetrics().horizontalAdvance(text()) <= contentsRect().width() - 8;
}

void TDBEdit::ShowWholeValueInTip() {
  const bool cut = !Fits();
  // A hint of the form's own is left alone.
  if (!toolTip().isEmpty() && !tipIsValue_) return;
  setToolTip(cut ? text() : QString());
  tipIsValue_ = cut;
}

void TDBEdit::resizeEvent(QResizeEvent* event) {
  QLineEdit::resizeEvent(event);
  ShowWholeValueInTip();
}

void TDBEdit::focusInEvent(QFocusEvent* event) {
  // A pending text is left alone, or the user's typing would be lost.
  if (TField* f = Field(); f && !data_.Link().IsModified()) setText(f->AsString());
  QLineEdit::focusInEvent(event);
}

void TDBEdit::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && data_.Link().IsModified()) {
    data_.Reset();
    selectAll();
    // Skipping the base call leaves the event accepted, so Escape does not also close an enclosing
    // dialog.
    return;
  }
  QLineEdit::keyPressEvent(event);
}
