/*
 * Pairs each row with its code by position alone, so sorting the widget or calling the inherited
 * addItem or takeItem directly would leave codes against the wrong rows.
 */
#include "reports/CodeListBox.h"

namespace brivel::reports {

CodeListBox::CodeListBox(QWidget* parent) : QListWidget(parent) {
  setSelectionMode(QAbstractItemView::ExtendedSelection);
}

QString CodeListBox::Texto(int index) const {
  const QListWidgetItem* it = item(index);
  return it ? it->text() : QString();
}

QString CodeListBox::CodigoAt(int index) const {
  return codigos_.value(index);
}

bool CodeListBox::Selected(int index) const {
  const QListWidgetItem* it = item(index);
  return it && it->isSelected();
}

void CodeListBox::AddItem(const QString& text, const QString& code) {
  addItem(text);
  codigos_.append(code);
}

void CodeListBox::Delete(int index) {
  // takeItem hands ownership of the row to the caller, so it is deleted here.
  delete takeItem(index);
  codigos_.removeAt(index);
}

void CodeListBox::Clear() {
  clear();
  codigos_.clear();
}

}  // namespace brivel::reports
