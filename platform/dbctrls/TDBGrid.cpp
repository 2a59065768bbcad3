#include "platform/dbctrls/TDBGrid.h"

#include <QHeaderView>

#include "platform/Application.h"
#include "platform/db/TDataSet.h"

TDBGrid::TDBGrid(QWidget* parent) : QTableView(parent), model_(new TDBGridModel(this)) {
  setModel(model_);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setDefaultSectionSize(20);
  setSelectionBehavior(QAbstractItemView::SelectItems);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                  QAbstractItemView::AnyKeyPressed);
  connect(model_, &TDBGridModel::currentRowChanged, this, [this](int row) { FollowDataSet(row); });
  connect(model_, &QAbstractItemModel::modelReset, this, [this] { ApplyWidths(); });
  connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current, const QModelIndex&) {
            if (following_ || !current.isValid()) return;
            TDataSet* ds = model_->DataSource() ? model_->DataSource()->DataSet() : nullptr;
            if (!ds || !ds->Active() || current.row() == model_->CurrentRow()) return;
            Application().Run([&] { ds->SetRecNo(current.row() + 1); });
          });
}

void TDBGrid::SetColumns(std::vector<TColumn> columns) {
  model_->SetColumns(std::move(columns));
  ApplyWidths();
}

void TDBGrid::ApplyWidths() {
  for (int c = 0; c < model_->columnCount(); ++c) setColumnWidth(c, model_->ColumnWidth(c));
}

void TDBGrid::FollowDataSet(int row) {
  if (row < 0) return;
  following_ = true;
  const int column = std::max(0, currentIndex().column());
  setCurrentIndex(model_->index(row, column));
  following_ = false;
}
