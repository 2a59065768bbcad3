/*
 * Gives a table widget column-first cell access, fixed leading rows and columns, and one switch
 * for editing. Size, fixed area and editing changes all pass through SetFixed, which creates
 * missing items and has Restyle set their flags. Cells and SetCells take column then row, while
 * QTableWidget takes row then column, so the swap in their calls matters.
 */
#include "controls/StringGrid.h"

#include <QApplication>
#include <QHeaderView>
#include <QPalette>

TStringGrid::TStringGrid(QWidget* owner) : QTableWidget(owner) {
  horizontalHeader()->hide();
  verticalHeader()->hide();
  setSelectionMode(QAbstractItemView::SingleSelection);
  // Any trigger may start an edit; the item flags from Restyle decide which cells allow it.
  setEditTriggers(QAbstractItemView::AllEditTriggers);
}

QString TStringGrid::Cells(int column, int row) const {
  const QTableWidgetItem* cell = item(row, column);
  return cell ? cell->text() : QString();
}

void TStringGrid::SetCells(int column, int row, const QString& text) {
  if (row < 0 || column < 0 || row >= rowCount() || column >= columnCount()) return;
  QTableWidgetItem* cell = item(row, column);
  if (!cell) {
    cell = new QTableWidgetItem;
    Restyle(cell, row, column);
    setItem(row, column, cell);
  }
  cell->setText(text);
}

void TStringGrid::SetRowCount(int rows) {
  setRowCount(rows);
  // New cells have no item yet, and QTableWidget lets such cells be edited, so SetFixed fills them
  // in.
  SetFixed(fixedCols_, fixedRows_);
}

void TStringGrid::SetColCount(int columns) {
  setColumnCount(columns);
  SetFixed(fixedCols_, fixedRows_);
}

void TStringGrid::SetFixed(int columns, int rows) {
  fixedCols_ = columns;
  fixedRows_ = rows;
  for (int r = 0; r < rowCount(); ++r)
    for (int c = 0; c < columnCount(); ++c) {
      QTableWidgetItem* cell = item(r, c);
      if (!cell) {
        cell = new QTableWidgetItem;
        setItem(r, c, cell);
      }
      Restyle(cell, r, c);
    }
}

void TStringGrid::Restyle(QTableWidgetItem* cell, int row, int column) const {
  const bool fixed = row < fixedRows_ || column < fixedCols_;
  Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  if (!fixed && editing_) flags |= Qt::ItemIsEditable;
  cell->setFlags(flags);
  if (fixed) cell->setBackground(QApplication::palette().button());
}

void TStringGrid::SetEditing(bool on) {
  if (editing_ == on) return;
  editing_ = on;
  SetFixed(fixedCols_, fixedRows_);
}

void TStringGrid::ClearColumn(int column) {
  for (int r = fixedRows_; r < rowCount(); ++r) SetCells(column, r, QString());
}

QWidget* TStringGrid::InplaceEditor() const {
  if (state() != QAbstractItemView::EditingState) return nullptr;
  // The editor is found through the focus, so an open editor without focus gives nullptr and
  // CommitEdit then does nothing.
  QWidget* focus = QApplication::focusWidget();
  return focus && isAncestorOf(focus) ? focus : nullptr;
}

void TStringGrid::CommitEdit() {
  if (QWidget* editor = InplaceEditor()) {
    // The text is stored before closing, which discards the editor.
    commitData(editor);
    closeEditor(editor, QAbstractItemDelegate::NoHint);
  }
}
