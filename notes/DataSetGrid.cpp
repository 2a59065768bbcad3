/*
 * Mirrors a dataset in a table widget and carries the user's moves and edits back to it. Link
 * receives the dataset's notifications and answers them with Follow, which rebuilds titles and
 * rows; in the other direction a change of row goes through MoveDataSet and a changed cell through
 * CellEdited. The flag updating_ keeps the two directions apart: while Follow walks the records
 * and fills cells, the signals and notifications this causes are ignored. Table rows count from 0
 * and record numbers from 1, so row r shows record r + 1.
 */
#include "notes/DataSetGrid.h"

#include <QHeaderView>

#include "platform/db/TDataLink.h"
#include "platform/db/TDataSet.h"
#include "platform/db/TField.h"

namespace brivel::notes {

class DataSetGrid::Link final : public TDataLink {
 public:
  explicit Link(DataSetGrid& grid) : grid_(grid) {}

 protected:
  void ActiveChanged() override { grid_.Follow(); }
  void DataSetChanged() override { grid_.Follow(); }
  void RecordChanged(TField*) override { grid_.Follow(); }
  void EditingChanged() override { grid_.Follow(); }

 private:
  DataSetGrid& grid_;
};

namespace {

// Sets the scroll handlers of a dataset aside for a scope.
class ScrollHandlersAside final {
 public:
  explicit ScrollHandlersAside(TDataSet& ds)
      : ds_(ds), before_(std::move(ds.BeforeScroll)), after_(std::move(ds.AfterScroll)) {
    // A moved-from std::function has an unspecified content, so the handlers are emptied
    // explicitly.
    ds_.BeforeScroll = nullptr;
    ds_.AfterScroll = nullptr;
  }
  // Runs on an exception too, so the dataset gets its handlers back however the scope ends. A
  // handler assigned in the meantime is overwritten.
  ~ScrollHandlersAside() {
    ds_.BeforeScroll = std::move(before_);
    ds_.AfterScroll = std::move(after_);
  }
  ScrollHandlersAside(const ScrollHandlersAside&) = delete;
  ScrollHandlersAside& operator=(const ScrollHandlersAside&) = delete;

 private:
  TDataSet& ds_;
  TDataSetNotifyEvent before_;
  TDataSetNotifyEvent after_;
};

bool Editing(const TDataSet& ds) {
  return ds.State() == TDataSetState::dsEdit || ds.State() == TDataSetState::dsInsert;
}

}  // namespace

DataSetGrid::DataSetGrid(QWidget* parent) : QTableWidget(parent), link_(std::make_unique<Link>(*this)) {
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  verticalHeader()->setDefaultSectionSize(20);
  connect(this, &QTableWidget::itemChanged, this, &DataSetGrid::CellEdited);
  // The signal also comes when only the column changes; comparing the rows keeps a move within one
  // record from touching the dataset.
  connect(this, &QTableWidget::currentCellChanged, this, [this](int row, int, int previousRow, int) {
    if (!updating_ && row != previousRow) MoveDataSet(row);
  });
  connect(this, &QTableWidget::cellDoubleClicked, this, [this] { emit RowDoubleClicked(); });
}

DataSetGrid::~DataSetGrid() {
  // Detaches from the source while the grid's members still exist, so that no notification can
  // reach a partly destroyed grid.
  link_->SetDataSource(nullptr);
}

void DataSetGrid::SetColumns(const std::vector<GridColumn>& columns) {
  columns_ = columns;
  Reload();
}

void DataSetGrid::SetDataSource(TDataSource* source) {
  link_->SetDataSource(source);
  Reload();
}

TDataSet* DataSetGrid::DataSet() const {
  return link_->DataSet();
}

void DataSetGrid::SetEditable(bool editable) {
  editable_ = editable;
  // The triggers change at once, but the editable flag of each cell is set in FillRow, so cells
  // already filled keep theirs until the next refresh.
  setEditTriggers(editable ? QAbstractItemView::AllEditTriggers : QAbstractItemView::NoEditTriggers);
}

QString DataSetGrid::SelectedFieldName() const {
  const int column = currentColumn();
  if (column < 0 || column >= static_cast<int>(columns_.size())) return {};
  return columns_[static_cast<std::size_t>(column)].fieldName;
}

void DataSetGrid::Reload() {
  Follow();
}

// Shows the dataset: every row while browsing, only the record being edited otherwise.
void DataSetGrid::Follow() {
  // SetRecNo below can notify Link, which calls Follow again; without this return the walk would
  // start over inside itself.
  if (updating_) return;
  updating_ = true;
  TDataSet* ds = DataSet();
  setColumnCount(static_cast<int>(columns_.size()));
  QStringList titles;
  for (std::size_t c = 0; c < columns_.size(); ++c) {
    // Without an active dataset the field names serve as titles, so the columns are visible before
    // any data is.
    TField* field = ds && ds->Active() ? ds->FindField(columns_[c].fieldName) : nullptr;
    titles << (field ? field->DisplayLabel() : columns_[c].fieldName);
    if (columns_[c].width > 0) setColumnWidth(static_cast<int>(c), columns_[c].width);
  }
  setHorizontalHeaderLabels(titles);
  if (!ds || !ds->Active()) {
    setRowCount(0);
  } else if (!Editing(*ds)) {
    setRowCount(ds->RecordCount());
    if (ds->RecordCount() > 0) {
      // The walk moves the dataset's own cursor, so the record number is kept and set again
      // afterwards. The guards are released in reverse order: controls are enabled again while the
      // scroll handlers are still aside.
      const int current = ds->RecNo();
      ScrollHandlersAside aside(*ds);
      TDisableControlsGuard guard(*ds);
      for (int row = 0; row < ds->RecordCount(); ++row) {
        ds->SetRecNo(row + 1);
        FillRow(row);
      }
      ds->SetRecNo(current);
      // Record 3 selects row 2. The current column is kept, or column 0 is taken when there was
      // none.
      setCurrentCell(current - 1, std::max(currentColumn(), 0));
    }
  } else {
    // A walk would leave the record being edited, so only its row is filled again. A record being
    // inserted is shown in an extra last row: with 4 records the grid gets 5 rows and the new one
    // is row 4.
    int row = ds->RecNo() - 1;
    if (ds->State() == TDataSetState::dsInsert) {
      setRowCount(ds->RecordCount() + 1);
      row = ds->RecordCount();
    }
    FillRow(row);
    setCurrentCell(row, std::max(currentColumn(), 0));
  }
  updating_ = false;
}

// Reads the dataset's current record, so the caller must have positioned it for this row first. A
// null value or an unknown field gives an empty cell.
void DataSetGrid::FillRow(int row) {
  TDataSet* ds = DataSet();
  for (std::size_t c = 0; c < columns_.size(); ++c) {
    TField* field = ds->FindField(columns_[c].fieldName);
    const QString text = field && !field->IsNull() ? field->DisplayText() : QString();
    auto* item = new QTableWidgetItem(text);
    if (!editable_) item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    setItem(row, static_cast<int>(c), item);
  }
}

void DataSetGrid::MoveDataSet(int row) {
  TDataSet* ds = DataSet();
  // The upper limit also leaves out the extra row of a record being inserted, which has no record
  // number to go to yet.
  if (!ds || !ds->Active() || row < 0 || row >= ds->RecordCount()) return;
  // Pending changes are settled before leaving the record. Staying on the record being edited does
  // not end its editing.
  if (ds->State() == TDataSetState::dsInsert ||
      (ds->State() == TDataSetState::dsEdit && ds->RecNo() != row + 1))
    ds->CheckBrowseMode();
  if (ds->RecNo() != row + 1) ds->SetRecNo(row + 1);
}

void DataSetGrid::CellEdited(QTableWidgetItem* item) {
  if (updating_ || !editable_) return;
  TDataSet* ds = DataSet();
  const int column = item->column();
  if (!ds || !ds->Active() || column >= static_cast<int>(columns_.size())) return;
  TField* field = ds->FindField(columns_[static_cast<std::size_t>(column)].fieldName);
  if (!field) return;
  if (!Editing(*ds)) {
    MoveDataSet(item->row());
    ds->Edit();
  }
  const QString text = item->text();
  // Emptying a cell stores null, not an empty string.
  if (text.isEmpty())
    field->Clear();
  else
    field->SetAsString(text);
}

}  // namespace brivel::notes
