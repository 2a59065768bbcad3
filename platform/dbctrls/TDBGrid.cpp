/*
 * Keeps the selected row and the dataset's current record in step, in both directions. A move of
 * the dataset arrives as the model's currentRowChanged and selects a row in FollowDataSet; a row
 * selected by the user goes back as SetRecNo. The flags following_ and applying_ mark changes the
 * grid makes itself, so that the signals they raise are not handled as the user's. Widths in
 * widths_ are laid over the model's default widths again after each model reset.
 */
#include "platform/dbctrls/TDBGrid.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QLayout>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QWindow>

#include "platform/Application.h"
#include "platform/BusyCursor.h"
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
  connect(model_, &QAbstractItemModel::modelReset, this, [this] {
    ApplyWidths();
    // With rows, record numbers up to six digits fit from the start: the cells keep their place
    // while an open that shows its first rows early (ShowRowsWhileFetching) goes on counting.
    verticalHeader()->setMinimumWidth(model_->rowCount() > 0 ? NumberWidth() : 0);
  });
  connect(model_, &TDBGridModel::rowsShownWhileFetching, this, [this] { PaintWindowNow(); });
  connect(model_, &TDBGridModel::sortChanged, this, [this](int column, Qt::SortOrder order) {
    horizontalHeader()->setSortIndicatorShown(column >= 0);
    horizontalHeader()->setSortIndicator(column, order);
  });
  connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int column, int, int width) {
    // Resizes made by ApplyWidths are skipped. Otherwise the default widths would be stored as
    // chosen ones and would hide later changes of a column's own width.
    if (applying_) return;
    const QString key = ColumnKey(column);
    if (!key.isEmpty()) widths_.insert(key, width);
  });
  connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
    if (!titleSort_) return;
    Application().Run([&] {
      brivel::BusyCursor busy;
      model_->ToggleSort(column);
    });
  });
  // This connection has to come after setModel, which gives the view a new selection model.
  connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current, const QModelIndex&) {
            if (following_ || !current.isValid()) return;
            TDataSet* ds = model_->DataSource() ? model_->DataSource()->DataSet() : nullptr;
            // The current row needs no move, so selecting it again does not touch the dataset.
            if (!ds || !ds->Active() || current.row() == model_->CurrentRow()) return;
            // RecordOfRow counts from 0 and SetRecNo from 1: if row 4 of a sorted grid shows
            // record 0, the call is SetRecNo(1).
            const int record = model_->RecordOfRow(current.row());
            Application().Run([&] { ds->SetRecNo(record + 1); });
          });
}

void TDBGrid::SetColumns(std::vector<TColumn> columns) {
  model_->SetColumns(std::move(columns));
  ApplyWidths();
}

void TDBGrid::SetTitleSort(bool enabled) {
  titleSort_ = enabled;
  // Titles stay clickable with sorting off as well; the sectionClicked handler checks titleSort_
  // itself.
  horizontalHeader()->setSectionsClickable(true);
  if (!enabled) model_->ClearSort();
}

void TDBGrid::SetColumnWidths(const QHash<QString, int>& widths) {
  widths_ = widths;
  ApplyWidths();
}

// Empty while the dataset is closed, because ColumnField then finds no field; a resize made in
// that state is not remembered.
QString TDBGrid::ColumnKey(int column) const {
  const TField* field = model_->ColumnField(column);
  return field ? field->FieldName().toUpper() : QString();
}

void TDBGrid::ApplyWidths() {
  applying_ = true;
  for (int c = 0; c < model_->columnCount(); ++c) {
    // A column without a stored width yields 0 here and takes the model's width.
    const int kept = widths_.value(ColumnKey(c));
    setColumnWidth(c, kept > 0 ? kept : model_->ColumnWidth(c));
  }
  applying_ = false;
}

int TDBGrid::NumberWidth() const {
  // The style computes the size, so its own margins around the digits are included.
  QStyleOptionHeader number;
  number.initFrom(verticalHeader());
  QFont bold = verticalHeader()->font();  // as the header measures its sections
  bold.setBold(true);
  number.fontMetrics = QFontMetrics(bold);
  number.text = QStringLiteral("000000");
  return style()->sizeFromContents(QStyle::CT_HeaderSection, &number, QSize(), verticalHeader()).width();
}

void TDBGrid::PaintWindowNow() {
  QWidget* top = window();
  if (!isVisible() || !top->windowHandle() || !top->windowHandle()->isExposed()) return;
  // The layouts and the view's own geometry as the event loop would leave them, nothing else.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  // After a reset the view only schedules its item layout; it is run here so that the repaint
  // below already has the new rows.
  executeDelayedItemsLayout();
  updateGeometries();
  top->repaint();
}

void TDBGrid::FollowDataSet(int row) {
  // With no current record the selection stays as it was.
  if (row < 0) return;
  // While this is set, the currentChanged handler does not send the move back to the dataset.
  following_ = true;
  // The focused column is kept; without a current index its column is -1, which becomes 0.
  const int column = std::max(0, currentIndex().column());
  setCurrentIndex(model_->index(row, column));
  following_ = false;
}
