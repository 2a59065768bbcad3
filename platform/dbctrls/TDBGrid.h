#pragma once
// The data grid: a table view over TDBGridModel whose selected row follows the dataset's
// current record and moves it. Rows have one fixed height, so a million of them scroll at the
// speed of the visible ones.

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

 private:
  void ApplyWidths();
  void FollowDataSet(int row);
  TDBGridModel* model_;
  bool following_ = false;
};
