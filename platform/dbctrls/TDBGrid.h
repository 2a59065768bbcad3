#pragma once
// The data grid: a table view over TDBGridModel whose selected row follows the dataset's
// current record and moves it. Rows have one fixed height, so a million of them scroll at the
// speed of the visible ones. With title sorting on, a click on a column title sorts the shown rows
// by it (ascending, then descending) with an arrow in the title. Widths the user gives columns are
// kept per field while the grid lives, also when the dataset is reopened. When an open shows the
// first rows it has fetched (TClientDataSet::ShowRowsWhileFetching), the grid's window is painted
// with them at once, if it is on the screen.

#include <QHash>
#include <QTableView>

#include "platform/dbctrls/TDBGridModel.h"

class TDBGrid : public QTableView {
 public:
  explicit TDBGrid(QWidget* parent = nullptr);

  TDBGridModel& Model() { return *model_; }
  TDataSource* DataSource() const { return model_->DataSource(); }
  void SetDataSource(TDataSource* source) { model_->SetDataSource(source); }
  const std::vector<TColumn>& Columns() const { return model_->Columns(); }
  void SetColumns(std::vector<TColumn> columns);
  // The field of the column that has the focus (nullptr without one).
  TField* SelectedField() const { return model_->ColumnField(currentIndex().column()); }

  bool TitleSort() const { return titleSort_; }
  void SetTitleSort(bool enabled);

  // Widths the user set, by upper-cased field name; setting them applies them to the columns.
  QHash<QString, int> ColumnWidths() const { return widths_; }
  void SetColumnWidths(const QHash<QString, int>& widths);

 private:
  void ApplyWidths();
  void FollowDataSet(int row);
  void PaintWindowNow();
  // Width of the record-number column for six digits.
  int NumberWidth() const;
  QString ColumnKey(int column) const;
  TDBGridModel* model_;
  bool following_ = false;
  bool applying_ = false;
  bool titleSort_ = false;
  QHash<QString, int> widths_;
};
