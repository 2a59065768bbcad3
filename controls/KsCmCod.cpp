/*
 * Keeps a code list parallel to the combo's items and finds codes by position.
 */
#include "controls/KsCmCod.h"

TKsCmbCodigo::TKsCmbCodigo(QWidget* owner) : QComboBox(owner) {}

QString TKsCmbCodigo::Codigo() const {
  return CodigoAt(currentIndex());
}

QString TKsCmbCodigo::CodigoAt(int index) const {
  return index >= 0 && index < codigos_.size() ? codigos_.at(index) : QString();
}

int TKsCmbCodigo::IndexOfCodigo(const QString& code) const {
  return static_cast<int>(codigos_.indexOf(code));
}

void TKsCmbCodigo::AddItem(const QString& text, const QString& code) {
  // Appended first because adding the first item selects it and signals the change, when Codigo
  // must already answer.
  codigos_.append(code);
  addItem(text);
}

void TKsCmbCodigo::ClearItems() {
  codigos_.clear();
  clear();
}
