/*
 * Binds a plain-text editor to a field with one callback that shows its text and one that stores
 * it, reporting text changes to data_.
 */
#include "platform/dbctrls/TDBMemo.h"

TDBMemo::TDBMemo(QWidget* parent)
    : DataAwareControl(
          parent,
          [this](TField* f) {
            setPlainText(f ? f->AsString() : QString());
            QPlainTextEdit::setReadOnly(!data_.CanModify());
          },
          [this](TField& f) { f.SetAsString(toPlainText()); }) {
  connect(this, &QPlainTextEdit::textChanged, this, [this] { data_.UserChanged(); });
}
