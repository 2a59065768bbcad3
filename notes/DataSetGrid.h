#pragma once
// A small grid over a dataset for the notes window: one column per listed field, one row per
// record, the current record selected, and (when editable) cells that write into the record. The
// rows are read by walking the dataset with its scroll handlers set aside, so showing the grid
// never runs what a screen hangs on moving from record to record. Meant for the few rows of a
// note's lists.

#include <QStringList>
#include <QTableWidget>
#include <memory>
#include <vector>

class TDataSource;
class TDataSet;

namespace brivel::notes {

struct GridColumn {
  QString fieldName;
  int width = 0;  // pixels; 0 keeps the default
};

class DataSetGrid final : public QTableWidget {
  Q_OBJECT

 public:
  explicit DataSetGrid(QWidget* parent = nullptr);
  ~DataSetGrid() override;

  void SetColumns(const std::vector<GridColumn>& columns);
  void SetDataSource(TDataSource* source);
  TDataSet* DataSet() const;
  // Cells can be edited in place; editing puts the record into editing.
  void SetEditable(bool editable);
  // Name of the field shown in the selected column, empty without one.
  QString SelectedFieldName() const;
  // Reads the rows again.
  void Reload();

 signals:
  void RowDoubleClicked();

 private:
  class Link;
  void Follow();
  void FillRow(int row);
  void CellEdited(QTableWidgetItem* item);
  void MoveDataSet(int row);

  std::unique_ptr<Link> link_;
  std::vector<GridColumn> columns_;
  bool updating_ = false;
  bool editable_ = false;
};

}  // namespace brivel::notes
