/*
 * Copies a data set's records into a one-column table and links the table's current row to the
 * data set's current record. Cargar fills the rows and stores each record's number as hidden item
 * data; a later row change goes through MoverA, which finds the record by that number.
 * RefrescarFila works the other way, from the current record to its row by position, so it relies
 * on row order still matching record order.
 */
#include "reports/DesignListGrid.h"

#include <QHeaderView>
#include <algorithm>

#include "platform/Application.h"
#include "platform/db/TDataSet.h"

namespace brivel::reports {

namespace {
const QString kNombre = QStringLiteral("NOM_DREP");
const QString kNumero = QStringLiteral("RMT_DREP");
}  // namespace

DesignListGrid::DesignListGrid(QWidget* parent) : QTableWidget(parent) {
  setColumnCount(1);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  horizontalHeader()->setStretchLastSection(true);
  verticalHeader()->setVisible(false);
  // Filling the table can also move the current cell; loading_ keeps those changes from moving the
  // data set in mid-scan.
  connect(this, &QTableWidget::currentCellChanged, this, [this](int row) {
    if (!loading_) Application().Run([this, row] { MoverA(row); });
  });
}

void DesignListGrid::Cargar(TDataSet* dataSet) {
  dataSet_ = dataSet;
  loading_ = true;
  clearContents();
  setRowCount(0);
  if (dataSet_ && dataSet_->Active()) {
    const TField* name = dataSet_->FieldByName(kNombre);
    const TField* number = dataSet_->FieldByName(kNumero);
    setHorizontalHeaderLabels({name->DisplayLabel()});
    const TBookmark here = dataSet_->GetBookmark();
    for (dataSet_->First(); !dataSet_->Eof(); dataSet_->Next()) {
      const int row = rowCount();
      insertRow(row);
      auto* item = new QTableWidgetItem(name->AsString().trimmed());
      item->setData(Qt::UserRole, number->AsInteger());
      setItem(row, 0, item);
    }
    // The scan ends past the last record, so the earlier position is restored before RecNo picks
    // the row. RecNo counts from 1: record 3 selects row 2.
    if (!here.IsNull() && dataSet_->BookmarkValid(here)) dataSet_->GotoBookmark(here);
    if (!dataSet_->IsEmpty()) setCurrentCell(dataSet_->RecNo() - 1, 0);
  }
  loading_ = false;
}

void DesignListGrid::RefrescarFila() {
  if (!dataSet_ || !dataSet_->Active() || dataSet_->IsEmpty()) return;
  if (QTableWidgetItem* it = item(dataSet_->RecNo() - 1, 0))
    it->setText(dataSet_->FieldByName(kNombre)->AsString().trimmed());
}

QList<int> DesignListGrid::NumerosSeleccionados() const {
  QList<int> rows;
  for (const QModelIndex& index : selectionModel()->selectedRows()) rows << index.row();
  // selectedRows promises no particular order.
  std::sort(rows.begin(), rows.end());
  QList<int> numbers;
  for (int row : rows) numbers << item(row, 0)->data(Qt::UserRole).toInt();
  return numbers;
}

void DesignListGrid::MoverA(int row) {
  if (!dataSet_ || !dataSet_->Active() || row < 0) return;
  const QTableWidgetItem* it = item(row, 0);
  if (!it) return;
  dataSet_->CheckBrowseMode();
  dataSet_->Locate(kNumero, it->data(Qt::UserRole));
}

}  // namespace brivel::reports
