/*
 * Pairs list items with a code list by position.
 */
#include "controls/KsLsCod.h"

TKsListCodigo::TKsListCodigo(QWidget* owner) : QListWidget(owner) {}

QString TKsListCodigo::CodigoAt(int index) const {
  return index >= 0 && index < codigos_.size() ? codigos_.at(index) : QString();
}

void TKsListCodigo::AddItem(const QString& text, const QString& code) {
  codigos_.append(code);
  addItem(text);
}

void TKsListCodigo::DeleteItem(int index) {
  if (index < 0 || index >= count()) return;
  // takeItem gives up ownership, so the item is deleted here; its code may be absent when codigos_
  // is shorter.
  delete takeItem(index);
  if (index < codigos_.size()) codigos_.removeAt(index);
}

void TKsListCodigo::ClearItems() {
  codigos_.clear();
  clear();
}
