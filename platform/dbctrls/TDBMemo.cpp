#include "platform/dbctrls/TDBMemo.h"

TDBMemo::TDBMemo(QWidget* parent)
    : QPlainTextEdit(parent),
      data_(
          [this](TField* f) {
            setPlainText(f ? f->AsString() : QString());
            QPlainTextEdit::setReadOnly(!data_.CanModify());
          },
          [this](TField& f) { f.SetAsString(toPlainText()); }) {
  connect(this, &QPlainTextEdit::textChanged, this, [this] { data_.UserChanged(); });
}

void TDBMemo::focusOutEvent(QFocusEvent* event) {
  data_.Commit();
  QPlainTextEdit::focusOutEvent(event);
}
