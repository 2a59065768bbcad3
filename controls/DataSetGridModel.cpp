/*
 * Caches a dataset's records as text rows and keeps that cache in step through the link's
 * callbacks. A data change that alters the record count or finds the dataset outside browse state
 * goes to Reload, which rebuilds titles and rows inside a model reset; otherwise RefreshCurrentRow
 * only tracks the cursor. Views get cell texts from the cache, never from the dataset. The
 * reading_ flag cuts off callbacks that arrive while Reload itself moves the dataset.
 */
#include "controls/DataSetGridModel.h"

#include "platform/db/TDataLink.h"
#include "platform/db/TDataSet.h"
#include "platform/db/TDataSource.h"
#include "platform/db/TField.h"

namespace {

// Suspends a dataset's scroll handlers and its controls while the model reads the rows.
class QuietScroll final {
 public:
  // Members are initialised in declaration order, so both handlers are taken out before the
  // bookmark is read. A move need not leave its source empty, hence the explicit nulls in the
  // body.
  explicit QuietScroll(TDataSet& ds)
      : ds_(ds),
        before_(std::move(ds.BeforeScroll)),
        after_(std::move(ds.AfterScroll)),
        bookmark_(ds.GetBookmark()) {
    ds_.BeforeScroll = nullptr;
    ds_.AfterScroll = nullptr;
    ds_.DisableControls();
  }
  // The order matters: the jump back happens while the handlers are still out and the controls
  // still disabled. A bookmark that is no longer valid is skipped, and the dataset stays where the
  // read ended.
  ~QuietScroll() {
    if (ds_.BookmarkValid(bookmark_)) ds_.GotoBookmark(bookmark_);
    ds_.BeforeScroll = std::move(before_);
    ds_.AfterScroll = std::move(after_);
    ds_.EnableControls();
  }
  QuietScroll(const QuietScroll&) = delete;
  QuietScroll& operator=(const QuietScroll&) = delete;

 private:
  TDataSet& ds_;
  TDataSetNotifyEvent before_;
  TDataSetNotifyEvent after_;
  TBookmark bookmark_;
};

}  // namespace

DataSetGridModel::DataSetGridModel(QObject* parent)
    : QAbstractTableModel(parent), link_(std::make_unique<TDataLink>()) {
  link_->OnActiveChange = [this] { Reload(); };
  link_->OnDataSetChange = [this] {
    // A scroll keeps the rows; anything else (open, post, delete, refresh) reads them again.
    if (reading_) return;
    TDataSet* ds = DataSet();
    const int count = ds && ds->Active() ? ds->RecordCount() : 0;
    // With 10 cached rows, 11 records or an open edit cause a full reload; 10 records in browse
    // state are taken as a scroll.
    if (count != static_cast<int>(rows_.size()) || (ds && ds->State() != TDataSetState::dsBrowse))
      Reload();
    else
      RefreshCurrentRow();
  };
  link_->OnEditingChange = [this] {
    if (!reading_) Reload();
  };
}

DataSetGridModel::~DataSetGridModel() = default;

TDataSource* DataSetGridModel::DataSource() const {
  return link_->DataSource();
}

void DataSetGridModel::SetDataSource(TDataSource* source) {
  link_->SetDataSource(source);
  Reload();
}

TDataSet* DataSetGridModel::DataSet() const {
  return link_->DataSet();
}

void DataSetGridModel::AddColumn(const TGridColumn& column) {
  columns_.push_back(column);
  Reload();
}

// An unknown column name leaves a null entry, so positions match columns_ and callers must test
// each pointer. A closed dataset gives an empty list even when columns are configured.
std::vector<TField*> DataSetGridModel::ShownFields() const {
  std::vector<TField*> fields;
  TDataSet* ds = DataSet();
  if (!ds || !ds->Active()) return fields;
  if (columns_.empty()) {
    for (int i = 0; i < ds->FieldCount(); ++i) fields.push_back(ds->Fields()[i]);
  } else {
    for (const TGridColumn& column : columns_) fields.push_back(ds->FindField(column.fieldName));
  }
  return fields;
}

TField* DataSetGridModel::FieldAt(int column) const {
  const std::vector<TField*> fields = ShownFields();
  return column >= 0 && column < static_cast<int>(fields.size()) ? fields[static_cast<std::size_t>(column)]
                                                                 : nullptr;
}

QString DataSetGridModel::TitleAt(int column) const {
  if (column < 0 || column >= static_cast<int>(titles_.size())) return QString();
  return titles_[static_cast<std::size_t>(column)];
}

bool DataSetGridModel::ColumnVisible(int column) const {
  if (columns_.empty()) {
    const TField* field = FieldAt(column);
    return !field || field->Visible;
  }
  return column >= 0 && column < static_cast<int>(columns_.size()) &&
         columns_[static_cast<std::size_t>(column)].visible;
}

void DataSetGridModel::Reload() {
  if (reading_) return;
  beginResetModel();
  rows_.clear();
  titles_.clear();
  const std::vector<TField*> fields = ShownFields();
  const int columnCount =
      columns_.empty() ? static_cast<int>(fields.size()) : static_cast<int>(columns_.size());
  for (int c = 0; c < columnCount; ++c) {
    const TField* field = c < static_cast<int>(fields.size()) ? fields[static_cast<std::size_t>(c)] : nullptr;
    const QString own = columns_.empty() ? QString() : columns_[static_cast<std::size_t>(c)].title;
    // The column's own title comes first, then the field's label, then the bare field name, which
    // untitled columns show while the dataset is closed and fields is empty.
    titles_.push_back(!own.isEmpty() ? own
                      : field        ? field->DisplayLabel()
                                     : columns_[static_cast<std::size_t>(c)].fieldName);
  }
  fieldCount_ = columnCount;
  TDataSet* ds = DataSet();
  if (ds && ds->Active() && ds->State() == TDataSetState::dsBrowse && !ds->IsEmpty()) {
    // Moving through the records can notify the link, and the flag stops that from starting a
    // nested Reload. The inner braces end quiet before the flag drops, so the return to the
    // bookmark and EnableControls are covered as well.
    reading_ = true;
    {
      QuietScroll quiet(*ds);
      rows_.reserve(static_cast<std::size_t>(ds->RecordCount()));
      for (ds->First(); !ds->Eof(); ds->Next()) {
        QStringList cells;
        for (const TField* field : fields) cells << (field ? field->DisplayText() : QString());
        rows_.push_back(std::move(cells));
      }
    }
    reading_ = false;
  } else if (ds && ds->Active() && ds->State() != TDataSetState::dsBrowse) {
    // While editing, the rows keep their last texts and the edited row shows the buffer.
    const int count = ds->RecordCount();
    for (int r = 0; r < count; ++r) rows_.push_back(QStringList());
  }
  endResetModel();
  // Runs after endResetModel because dataChanged refers to rows the views must already know.
  // Outside browse state it also fills the current row with the fields' present texts.
  RefreshCurrentRow();
}

void DataSetGridModel::RefreshCurrentRow() {
  const int row = CurrentRow();
  if (row >= 0 && row < static_cast<int>(rows_.size()) && DataSet() &&
      DataSet()->State() != TDataSetState::dsBrowse) {
    QStringList cells;
    for (const TField* field : ShownFields()) cells << (field ? field->DisplayText() : QString());
    rows_[static_cast<std::size_t>(row)] = cells;
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
  }
  // Listeners get a signal only when the row number differs from the last one sent.
  if (row != lastRow_) {
    lastRow_ = row;
    emit CurrentRowChanged(row);
  }
}

int DataSetGridModel::CurrentRow() const {
  TDataSet* ds = DataSet();
  if (!ds || !ds->Active() || ds->IsEmpty()) return -1;
  const int recNo = ds->RecNo();
  // RecNo counts from 1: record 3 is row 2, and zero or less means no current row.
  return recNo > 0 ? recNo - 1 : -1;
}

void DataSetGridModel::MoveToRow(int row) {
  TDataSet* ds = DataSet();
  if (!ds || !ds->Active() || row < 0 || row >= ds->RecordCount() || row == CurrentRow()) return;
  ds->SetRecNo(row + 1);
}

int DataSetGridModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int DataSetGridModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : fieldCount_;
}

QVariant DataSetGridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole)) return QVariant();
  const QStringList& cells = rows_[static_cast<std::size_t>(index.row())];
  // A row can hold fewer texts than there are columns, such as the empty lists Reload adds outside
  // browse state.
  return index.column() < cells.size() ? cells.at(index.column()) : QVariant();
}

QVariant DataSetGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return QVariant();
  if (orientation == Qt::Vertical) return section == CurrentRow() ? QStringLiteral("▶") : QString();
  return TitleAt(section);
}
