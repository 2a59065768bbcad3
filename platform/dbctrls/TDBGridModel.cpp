/*
 * Feeds a Qt table view from the dataset behind link_. The link's callbacks report dataset
 * changes, and they either renew columns, row count and sort through Rebuild or send a narrower
 * model signal. visible_ turns a shown column into a position in the declared or automatic column
 * list, while order_ and rowOf_ turn rows into records and back during a sort. These maps are
 * renewed between the matching Qt begin and end signals, so a view does not read them half built.
 * lastRow_ keeps the row last announced, which lets the change callback stay silent when the
 * current row has not moved.
 */
#include "platform/dbctrls/TDBGridModel.h"

#include <QSize>
#include <algorithm>
#include <numeric>

#include "platform/Application.h"
#include "platform/db/FieldConvert.h"
#include "platform/db/TDataSet.h"

TDBGridModel::TDBGridModel(QObject* parent) : QAbstractTableModel(parent) {
  link_.OnActiveChange = [this] { Rebuild(); };
  link_.OnDataSetChange = [this] {
    TDataSet* ds = link_.DataSet();
    // A record being inserted is not part of RecordCount, so it gets one extra row: 5 records show
    // as 6 rows.
    const int rows = ds && ds->Active() ? ds->RecordCount() + (ds->Inserting() ? 1 : 0) : 0;
    // A different row count needs a full reset, because dataChanged may only announce new contents
    // of existing rows. An insert also ends a sort, even if the count happens to match.
    if (rows != rows_ || !ds || !ds->Active() || (ds->Inserting() && sortColumn_ >= 0)) {
      Rebuild();
    } else if (rows_ > 0) {
      emit dataChanged(index(0, 0), index(rows_ - 1, columnCount() - 1));
    }
    // Rebuild has already announced the row and stored it in lastRow_, so after a rebuild this
    // comparison sends no second signal.
    const int row = CurrentRow();
    if (row != lastRow_) {
      lastRow_ = row;
      emit currentRowChanged(row);
    }
  };
  // Starting or leaving an insert changes the row count, so editing changes pass through the same
  // count check.
  link_.OnEditingChange = [this] { link_.OnDataSetChange(); };
  // Rows that arrive after the open join the end; a sorted grid puts them in order.
  link_.OnRowsAppended = [this] {
    TDataSet* ds = link_.DataSet();
    if (!ds || !ds->Active()) return;
    const int rows = ds->RecordCount() + (ds->Inserting() ? 1 : 0);
    // New records may belong anywhere in a sorted grid, and during an insert the extra row shifts
    // the later ones, so neither case is a plain append.
    if (sortColumn_ >= 0 || ds->Inserting()) {
      Rebuild();
    } else if (rows > rows_) {
      // Qt takes the first and last new row, both inclusive: growing from 100 to 150 rows
      // announces 100 to 149. rows_ must change between the begin and end calls.
      beginInsertRows({}, rows_, rows - 1);
      rows_ = rows;
      endInsertRows();
    }
  };
  link_.OnRowsFetched = [this] {
    // The rows must be in the model before the signal asks for a paint.
    Rebuild();
    TDataSet* ds = link_.DataSet();
    if (ds && ds->Active()) emit rowsShownWhileFetching();
  };
}

TDBGridModel::~TDBGridModel() = default;

void TDBGridModel::SetDataSource(TDataSource* source) {
  link_.SetDataSource(source);
  Rebuild();
}

void TDBGridModel::SetColumns(std::vector<TColumn> columns) {
  columns_ = std::move(columns);
  // visible_ holds positions in the former list, so it has to be recomputed. An empty list brings
  // the automatic columns back.
  Rebuild();
}

void TDBGridModel::Rebuild() {
  beginResetModel();
  TDataSet* ds = link_.DataSet();
  const bool active = ds && ds->Active();
  rows_ = active ? ds->RecordCount() + (ds->Inserting() ? 1 : 0) : 0;
  automatic_.clear();
  if (columns_.empty() && active)
    for (const auto& f : ds->Fields())
      if (f->Visible) automatic_.push_back({f->FieldName()});
  const std::vector<TColumn>& list = columns_.empty() ? automatic_ : columns_;
  visible_.clear();
  for (int i = 0; i < static_cast<int>(list.size()); ++i)
    if (list[i].Visible) visible_.push_back(i);
  const int sorted = sortColumn_;
  // The sort is found again by field name, since hiding or reordering columns can move it. If the
  // field is no longer shown, or the dataset is closed, the sort ends.
  if (sortColumn_ >= 0) {
    sortColumn_ = -1;
    for (int c = 0; active && c < static_cast<int>(visible_.size()); ++c)
      if (list[visible_[c]].FieldName.compare(sortField_, Qt::CaseInsensitive) == 0) sortColumn_ = c;
  }
  // ds is not null here: the search above leaves a sort column only for an active dataset.
  if (sortColumn_ >= 0 && (ds->Inserting() || !ComputeOrder())) sortColumn_ = -1;
  if (sortColumn_ < 0) {
    sortColumn_ = -1;
    sortField_.clear();
    order_.clear();
    rowOf_.clear();
  }
  endResetModel();
  if (sorted != sortColumn_) emit sortChanged(sortColumn_, sortOrder_);
  lastRow_ = CurrentRow();
  emit currentRowChanged(lastRow_);
}

TField* TDBGridModel::ColumnField(int column) const {
  TDataSet* ds = link_.DataSet();
  if (!ds || !ds->Active() || column < 0 || column >= static_cast<int>(visible_.size())) return nullptr;
  const std::vector<TColumn>& list = columns_.empty() ? automatic_ : columns_;
  return ds->FindField(list[visible_[column]].FieldName);
}

int TDBGridModel::ColumnWidth(int column) const {
  const std::vector<TColumn>& list = columns_.empty() ? automatic_ : columns_;
  if (column < 0 || column >= static_cast<int>(visible_.size())) return 0;
  // A declared width wins, then the field's DisplayWidth, then its size capped at 40 characters,
  // then 10. A field of size 100 without a DisplayWidth gets 8 * 40 + 8 = 328 pixels.
  if (list[visible_[column]].Width > 0) return list[visible_[column]].Width;
  const TField* f = ColumnField(column);
  const int chars = f ? (f->DisplayWidth > 0 ? f->DisplayWidth
                         : f->Size() > 0     ? std::min(f->Size(), 40)
                                             : 10)
                      : 10;
  return 8 * chars + 8;
}

int TDBGridModel::rowCount(const QModelIndex& parent) const {
  // The table is flat: a valid parent is a cell, and cells have no children.
  return parent.isValid() ? 0 : rows_;
}

int TDBGridModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(visible_.size());
}

int TDBGridModel::CurrentRow() const {
  TDataSet* ds = link_.DataSet();
  if (!ds || !ds->Active() || (ds->IsEmpty() && !ds->Inserting())) return -1;
  const int record = static_cast<int>(ds->ActiveIndex());
  // A record beyond the map falls back to its own number instead of reading past the end of
  // rowOf_.
  if (sortColumn_ < 0 || record >= static_cast<int>(rowOf_.size())) return record;
  return rowOf_[static_cast<std::size_t>(record)];
}

int TDBGridModel::RecordOfRow(int row) const {
  if (sortColumn_ < 0 || row < 0 || row >= static_cast<int>(order_.size())) return row;
  return order_[static_cast<std::size_t>(row)];
}

namespace {

// Nulls first; numbers, dates and texts (without case) each by their own order.
int CompareValues(const QVariant& a, const QVariant& b) {
  // Two nulls count as equal, which the sort needs for a consistent order. A descending sort
  // reverses the result, so nulls come last there.
  if (a.isNull() || b.isNull()) return a.isNull() == b.isNull() ? 0 : (a.isNull() ? -1 : 1);
  switch (a.typeId()) {
    case QMetaType::QString:
      return QString::compare(a.toString(), b.toString(), Qt::CaseInsensitive);
    case QMetaType::QDateTime:
    case QMetaType::QDate:
    case QMetaType::QTime:
    case QMetaType::QByteArray:
      return QVariant::compare(a, b) == QPartialOrdering::Less      ? -1
             : QVariant::compare(a, b) == QPartialOrdering::Greater ? 1
                                                                    : 0;
    // Other types compare as numbers when both convert, so 9 comes before 10; otherwise their
    // texts are compared.
    default: {
      bool okA = false, okB = false;
      const double x = a.toDouble(&okA), y = b.toDouble(&okB);
      if (okA && okB) return x < y ? -1 : (x > y ? 1 : 0);
      return QString::compare(a.toString(), b.toString(), Qt::CaseInsensitive);
    }
  }
}

}  // namespace

bool TDBGridModel::ComputeOrder() {
  TDataSet* ds = link_.DataSet();
  TField* field = ds && ds->Active() ? ds->FindField(sortField_) : nullptr;
  if (!field || ds->Inserting()) return false;
  const int count = ds->RecordCount();
  // One read per record, then the sort works on the read values.
  std::vector<QVariant> keys(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) keys[std::size_t(i)] = ds->ValueAt(std::size_t(i), *field);
  order_.resize(std::size_t(count));
  std::iota(order_.begin(), order_.end(), 0);
  const bool descending = sortOrder_ == Qt::DescendingOrder;
  // Records with equal keys keep the dataset's order in both directions, because descending tests
  // c > 0 instead of reversing the finished list.
  std::stable_sort(order_.begin(), order_.end(), [&](int x, int y) {
    const int c = CompareValues(keys[std::size_t(x)], keys[std::size_t(y)]);
    return descending ? c > 0 : c < 0;
  });
  // rowOf_ is the inverse of order_. Keys c, a, b sorted ascending give order_ {1, 2, 0} and
  // rowOf_ {2, 0, 1}: record 0 is shown in row 2.
  rowOf_.assign(std::size_t(count), 0);
  for (int row = 0; row < count; ++row) rowOf_[std::size_t(order_[std::size_t(row)])] = row;
  return true;
}

void TDBGridModel::ToggleSort(int column) {
  // A third click on the same column returns to ascending, and another column starts ascending.
  const bool again = column == sortColumn_ && sortOrder_ == Qt::AscendingOrder;
  Sort(column, again ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void TDBGridModel::Sort(int column, Qt::SortOrder order) {
  TField* field = ColumnField(column);
  TDataSet* ds = link_.DataSet();
  if (!field || !ds || ds->Inserting()) return;
  // Sorting changes neither the row count nor the columns, so a layout change is enough and no
  // reset is needed.
  emit layoutAboutToBeChanged();
  sortColumn_ = column;
  sortField_ = field->FieldName();
  sortOrder_ = order;
  if (!ComputeOrder()) {
    sortColumn_ = -1;
    order_.clear();
    rowOf_.clear();
  }
  emit layoutChanged();
  emit sortChanged(sortColumn_, sortOrder_);
  lastRow_ = CurrentRow();
  emit currentRowChanged(lastRow_);
}

void TDBGridModel::ClearSort() {
  if (sortColumn_ < 0) return;
  emit layoutAboutToBeChanged();
  sortColumn_ = -1;
  sortField_.clear();
  order_.clear();
  rowOf_.clear();
  emit layoutChanged();
  emit sortChanged(-1, sortOrder_);
  lastRow_ = CurrentRow();
  emit currentRowChanged(lastRow_);
}

void TDBGridModel::SetTitleStyle(int column, const QFont& font, const QColor& color) {
  // Styles are keyed by shown position, not by field, and Rebuild does not move them when the
  // columns change.
  titleStyles_.insert(column, {font, color});
  emit headerDataChanged(Qt::Horizontal, column, column);
}

void TDBGridModel::ClearTitleStyles() {
  if (titleStyles_.isEmpty()) return;
  titleStyles_.clear();
  // The lower bound of 0 keeps the last section from becoming -1 when no column is shown.
  emit headerDataChanged(Qt::Horizontal, 0, std::max(0, columnCount() - 1));
}

QVariant TDBGridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole && role != Qt::TextAlignmentRole))
    return {};
  TField* f = ColumnField(index.column());
  TDataSet* ds = link_.DataSet();
  if (!f || !ds) return {};
  if (role == Qt::TextAlignmentRole) {
    const bool number = brivel::db::IsIntegerType(f->DataType()) || brivel::db::IsFloatType(f->DataType());
    return QVariant::fromValue(Qt::AlignVCenter | (number ? Qt::AlignRight : Qt::AlignLeft));
  }
  const auto row = static_cast<std::size_t>(RecordOfRow(index.row()));
  QVariant value;
  // During an insert the new record takes the row at ActiveIndex and later records move down by
  // one. With ActiveIndex 2, row 1 reads record 1, row 2 reads the field itself and row 3 reads
  // record 2.
  if (ds->Inserting()) {
    if (row == ds->ActiveIndex())
      value = f->Value();
    else
      value = ds->ValueAt(row > ds->ActiveIndex() ? row - 1 : row, *f);
  } else {
    value = ds->ValueAt(row, *f);
  }
  // The editor gets the plain text of the value, without the display format or currency that the
  // cell shows.
  if (role == Qt::EditRole) return brivel::db::ValueToText(f->DataType(), value);
  return brivel::db::FormatValue(f->DataType(), value, f->DisplayFormat, f->Currency);
}

QVariant TDBGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal) return role == Qt::DisplayRole ? QVariant(section + 1) : QVariant();
  if (role == Qt::SizeHintRole) return QSize(ColumnWidth(section), 20);
  if (role == Qt::FontRole || role == Qt::ForegroundRole) {
    const auto style = titleStyles_.constFind(section);
    if (style == titleStyles_.constEnd()) return {};
    if (role == Qt::FontRole) return style->first;
    return style->second.isValid() ? QVariant(style->second) : QVariant();
  }
  if (role != Qt::DisplayRole) return {};
  const std::vector<TColumn>& list = columns_.empty() ? automatic_ : columns_;
  if (section < 0 || section >= static_cast<int>(visible_.size())) return {};
  const TColumn& c = list[visible_[section]];
  if (!c.Title.isEmpty()) return c.Title;
  // The fields outlive a close (a refused query included): the titles stay their labels.
  const TDataSet* ds = link_.DataSet();
  // ColumnField returns nullptr for a closed dataset, so the field is looked up directly here.
  const TField* f = ds ? ds->FindField(c.FieldName) : nullptr;
  return f ? f->DisplayLabel() : c.FieldName;
}

Qt::ItemFlags TDBGridModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags flags = QAbstractTableModel::flags(index);
  const std::vector<TColumn>& list = columns_.empty() ? automatic_ : columns_;
  TField* f = ColumnField(index.column());
  TDataSet* ds = link_.DataSet();
  // The column's own ReadOnly is tested last: a field that was found proves that the index into
  // visible_ is in range.
  if (f && ds && ds->CanModify() && !f->ReadOnly && f->FieldKind() == TFieldKind::fkData &&
      !list[visible_[index.column()]].ReadOnly)
    flags |= Qt::ItemIsEditable;
  return flags;
}

bool TDBGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::EditRole || !index.isValid()) return false;
  TDataSet* ds = link_.DataSet();
  TField* f = ColumnField(index.column());
  if (!ds || !f) return false;
  return Application().Run([&] {
    const int record = RecordOfRow(index.row());
    // The edit applies to the current record, so the dataset moves first. SetRecNo counts from 1,
    // so record 4 is reached with 5.
    if (!ds->Inserting() && static_cast<int>(ds->ActiveIndex()) != record) ds->SetRecNo(record + 1);
    // When the link does not enter edit state, the field is left untouched.
    if (!link_.Edit()) return;
    f->SetAsString(value.toString());
  });
}
