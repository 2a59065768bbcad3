#pragma once
// A grid of texts addressed as Cells(column, row), with fixed (header) rows and columns drawn as
// buttons and never edited. Row 0 and column 0 are ordinary cells here, so code can address them
// the way the dialog's layout numbers them.

#include <QString>
#include <QTableWidget>

class TStringGrid : public QTableWidget {
  Q_OBJECT

 public:
  explicit TStringGrid(QWidget* owner = nullptr);

  QString Cells(int column, int row) const;
  void SetCells(int column, int row, const QString& text);
  int RowCount() const { return rowCount(); }
  void SetRowCount(int rows);
  int ColCount() const { return columnCount(); }
  void SetColCount(int columns);
  void SetFixed(int columns, int rows);
  int FixedCols() const { return fixedCols_; }
  int FixedRows() const { return fixedRows_; }
  // The selected cell.
  int Row() const { return currentRow(); }
  int Col() const { return currentColumn(); }
  void SelectCell(int column, int row) { setCurrentCell(row, column); }
  // Editing of the non-fixed cells on or off.
  void SetEditing(bool on);
  bool Editing() const { return editing_; }
  // Clears the value column from row 1 on.
  void ClearColumn(int column);
  // The in-place editor of the cell being edited, if any.
  QWidget* InplaceEditor() const;
  // Writes an open in-place editor's text into its cell and closes it.
  void CommitEdit();

 private:
  void Restyle(QTableWidgetItem* item, int row, int column) const;
  int fixedCols_ = 0;
  int fixedRows_ = 0;
  bool editing_ = true;
};
