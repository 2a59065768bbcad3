#pragma once
// A virtual table model over a dataset: rows are the dataset's records, read on demand from its
// compact rows (nothing is copied into the model), columns are TColumn entries (field, title,
// width, visible). With no columns declared, every visible field is a column. Editing a cell moves
// the dataset there, puts it in edit state (AutoEdit) and writes the text into the field.
// Rows can be shown sorted by one column without touching the dataset's own order: the model then
// maps its rows to records. The sort follows later changes of the rows, and ends when the dataset
// closes or starts inserting.

#include <QAbstractTableModel>
#include <QColor>
#include <QFont>
#include <QHash>
#include <QString>
#include <vector>

#include "platform/db/TDataLink.h"
#include "platform/db/TDataSource.h"

class TField;

struct TColumn {
  QString FieldName;
  QString Title{};  // empty: the field's display label
  int Width = 0;  // pixels; 0: from the field's display width or size
  bool Visible = true;
  bool ReadOnly = false;
};

class TDBGridModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit TDBGridModel(QObject* parent = nullptr);
  ~TDBGridModel() override;

  TDataSource* DataSource() const { return link_.DataSource(); }
  void SetDataSource(TDataSource* source);
  const std::vector<TColumn>& Columns() const { return columns_; }
  void SetColumns(std::vector<TColumn> columns);
  // The visible column's field (nullptr when the dataset has no such field or is closed).
  TField* ColumnField(int column) const;
  int ColumnWidth(int column) const;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

  // The row of the dataset's current record, -1 when there is none.
  int CurrentRow() const;
  // The 0-based record shown in `row` (`row` itself while the rows are not sorted).
  int RecordOfRow(int row) const;

  // Sorts the rows by `column`: ascending, or descending when it was already ascending.
  void ToggleSort(int column);
  void Sort(int column, Qt::SortOrder order);
  void ClearSort();
  int SortColumn() const { return sortColumn_; }
  Qt::SortOrder SortOrder() const { return sortOrder_; }

  // Title font and colour of a column (invalid values: the header's own).
  void SetTitleStyle(int column, const QFont& font, const QColor& color);
  void ClearTitleStyles();

 signals:
  // The dataset's current record moved to another row.
  void currentRowChanged(int row);
  // The sort column (-1: none) or its order changed.
  void sortChanged(int column, Qt::SortOrder order);
  // The dataset shows the first rows of an open that is still fetching, for a paint now.
  void rowsShownWhileFetching();

 private:
  void Rebuild();
  // Orders the records by the sort column into order_ and rowOf_; false when it cannot.
  bool ComputeOrder();
  std::vector<const TColumn*> VisibleColumns() const;
  TDataLink link_;
  std::vector<TColumn> columns_;
  std::vector<TColumn> automatic_;
  std::vector<int> visible_;  // positions in the column list in use
  int rows_ = 0;
  int lastRow_ = -1;
  int sortColumn_ = -1;
  QString sortField_;
  Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
  std::vector<int> order_;  // record of each row while sorted
  std::vector<int> rowOf_;  // row of each record while sorted
  QHash<int, QPair<QFont, QColor>> titleStyles_;
};
