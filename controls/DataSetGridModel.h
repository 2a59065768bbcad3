#pragma once
// The table model of the data grid: one column per grid column (a field of the data source's
// dataset), one row per record. The cells hold the fields' display texts, read in one pass over
// the records whenever the rows change (open, refresh, post, delete) and kept until the next
// change; the current record follows the dataset. Scrolling the dataset for that pass never runs
// its scroll handlers and never reaches other controls.

#include <QAbstractTableModel>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class TDataSource;
class TDataLink;
class TDataSet;
class TField;

struct TGridColumn {
  QString fieldName;
  QString title;  // empty: the field's display label
  bool visible = true;
};

class DataSetGridModel final : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit DataSetGridModel(QObject* parent = nullptr);
  ~DataSetGridModel() override;

  TDataSource* DataSource() const;
  void SetDataSource(TDataSource* source);
  TDataSet* DataSet() const;

  // Columns in display order; without any, every field of the dataset is a column.
  void AddColumn(const TGridColumn& column);
  const std::vector<TGridColumn>& Columns() const { return columns_; }
  // The field shown in `column` (nullptr while closed or unknown).
  TField* FieldAt(int column) const;
  // The title shown for `column`.
  QString TitleAt(int column) const;
  // Whether the grid shows `column`.
  bool ColumnVisible(int column) const;

  // 0-based row of the current record, -1 without one.
  int CurrentRow() const;
  // Makes `row` the current record (the dataset's scroll handlers run as for any move).
  void MoveToRow(int row);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 signals:
  // The dataset's current record moved to `row`.
  void CurrentRowChanged(int row);

 private:
  void Reload();
  void RefreshCurrentRow();
  std::vector<TField*> ShownFields() const;

  std::unique_ptr<TDataLink> link_;
  std::vector<TGridColumn> columns_;
  std::vector<QStringList> rows_;
  std::vector<QString> titles_;
  int fieldCount_ = 0;
  bool reading_ = false;
  int lastRow_ = -1;
};
