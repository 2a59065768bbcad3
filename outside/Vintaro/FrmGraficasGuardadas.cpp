/*
 * Fills a grid from the store's list and, on acceptance, either removes the selected graphs or
 * writes back the edited ones, depending on the mode. Entry i of rows_ belongs to grid row i, and
 * the grid is never sorted, so a grid row number serves directly as an index. In edit mode, moving
 * to a row runs Select, which fetches that graph's plan on first need, and typing runs Edited,
 * which changes the copy in rows_. Aceptar is the step that sends these copies to the store.
 */
#include "FrmGraficasGuardadas.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "platform/Application.h"
#include "platform/DesktopServices.h"
#include "rtl/Exceptions.h"

namespace vintaro {

// The name, kind and title controls are built in edit mode alone. In delete mode their pointers
// stay null, and Select and Edited, which use them, are not connected.
TFrmGraficasGuardadas::TFrmGraficasGuardadas(Modo modo, std::unique_ptr<GraphStore> store, QWidget* parent)
    : QDialog(parent), modo_(modo), store_(std::move(store)) {
  const bool eliminar = modo == Modo::Eliminar;
  setObjectName(eliminar ? QStringLiteral("FrmEliminarGrafica") : QStringLiteral("FrmEditarGrafica"));
  setWindowTitle(eliminar ? QStringLiteral("Eliminar Gráficas Dinámicas")
                          : QStringLiteral("Editar Gráficas Dinámicas"));
  auto* root = new QVBoxLayout(this);
  grid_ = new QTableWidget(this);
  grid_->setObjectName(QStringLiteral("GrdGraficas"));
  grid_->setColumnCount(3);
  grid_->setHorizontalHeaderLabels(
      {QStringLiteral("Nombre"), QStringLiteral("Autor"), QStringLiteral("Fecha")});
  grid_->horizontalHeader()->setStretchLastSection(true);
  grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid_->setSelectionMode(eliminar ? QAbstractItemView::MultiSelection : QAbstractItemView::SingleSelection);
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  for (const StoredGraph& g : store_->List()) {
    const int r = grid_->rowCount();
    grid_->insertRow(r);
    grid_->setItem(r, 0, new QTableWidgetItem(g.name));
    grid_->setItem(r, 1, new QTableWidgetItem(g.author));
    grid_->setItem(r, 2, new QTableWidgetItem(g.changed.toString(QStringLiteral("yyyy-MM-dd hh:mm"))));
    // The definition starts empty because List returns no plan; Select loads it when the row is
    // first shown.
    rows_.push_back({g, std::nullopt, false});
  }
  root->addWidget(grid_, 1);
  if (!eliminar) {
    auto* form = new QFormLayout;
    nombre_ = new QLineEdit(this);
    nombre_->setObjectName(QStringLiteral("EdtNuevoNombre"));
    nombre_->setMaxLength(50);
    tipo_ = new QComboBox(this);
    tipo_->setObjectName(QStringLiteral("CmbTipo"));
    tipo_->addItems(ChartKindNames());
    titulo_ = new QLineEdit(this);
    titulo_->setObjectName(QStringLiteral("EdtTitulo"));
    form->addRow(QStringLiteral("Nuevo Nombre Gráfica"), nombre_);
    form->addRow(QStringLiteral("Tipo"), tipo_);
    form->addRow(QStringLiteral("Título"), titulo_);
    root->addLayout(form);
    connect(grid_, &QTableWidget::currentCellChanged, this, [this](int row) { Select(row); });
    // textEdited and activated fire on user input, not on setText or setCurrentIndex, so filling
    // the controls from Select does not mark a row as changed.
    connect(nombre_, &QLineEdit::textEdited, this, [this] { Edited(); });
    connect(titulo_, &QLineEdit::textEdited, this, [this] { Edited(); });
    connect(tipo_, &QComboBox::activated, this, [this] { Edited(); });
    // This must follow the connections above: the change of current cell is what makes Select fill
    // the controls for the first graph.
    if (!rows_.empty()) grid_->setCurrentCell(0, 0);
  }
  auto* buttons = new QHBoxLayout;
  auto* ok = new QPushButton(QStringLiteral("&Aceptar"), this);
  ok->setObjectName(QStringLiteral("BtnAceptar"));
  auto* cancel = new QPushButton(QStringLiteral("&Cancelar"), this);
  cancel->setObjectName(QStringLiteral("BtnCancelar"));
  connect(ok, &QPushButton::clicked, this, [this] { ::Application().Run([this] { Aceptar(); }); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  buttons->addStretch(1);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  root->addLayout(buttons);
  resize(420, 360);
}

TFrmGraficasGuardadas::~TFrmGraficasGuardadas() = default;

// Shows a row's own copy, so edits made earlier survive moving away and back. The signal passes
// row -1 when no cell is current, which the range check drops.
void TFrmGraficasGuardadas::Select(int row) {
  if (row < 0 || row >= int(rows_.size())) return;
  Row& r = rows_[std::size_t(row)];
  // A plan that FromJson cannot read leaves definition empty. Such a graph can still be renamed,
  // but its kind and title are disabled. Once it is renamed, changed stops it from being loaded
  // again on later visits.
  if (!r.definition && !r.changed)
    r.definition = GraphDefinition::FromJson(store_->Load(r.graph.number).plan);
  loading_ = true;
  nombre_->setText(r.graph.name);
  tipo_->setEnabled(r.definition.has_value());
  titulo_->setEnabled(r.definition.has_value());
  if (r.definition) {
    // The combo was filled from ChartKindNames, which follows the enum's order, so the enum value
    // is also the item index. Edited relies on the same match when casting back.
    tipo_->setCurrentIndex(int(r.definition->kind));
    titulo_->setText(r.definition->title);
  }
  loading_ = false;
}

// Copies the controls into the current row and marks it for Aceptar. The name is kept as typed,
// spaces included, and trimmed on storing; the title is trimmed here. Without a definition, kind
// and title are ignored.
void TFrmGraficasGuardadas::Edited() {
  const int row = grid_->currentRow();
  if (loading_ || row < 0 || row >= int(rows_.size())) return;
  Row& r = rows_[std::size_t(row)];
  r.graph.name = nombre_->text();
  if (r.definition) {
    r.definition->kind = ChartKind(tipo_->currentIndex());
    r.definition->title = titulo_->text().trimmed();
  }
  r.changed = true;
  grid_->item(row, 0)->setText(r.graph.name);
}

// The window closes at the accept calls, so an exception from the store or from the name check
// leaves it open with rows_ intact.
void TFrmGraficasGuardadas::Aceptar() {
  if (modo_ == Modo::Eliminar) {
    std::vector<int> numbers;
    for (const QModelIndex& index : grid_->selectionModel()->selectedRows())
      numbers.push_back(rows_[std::size_t(index.row())].graph.number);
    // With nothing selected the window closes without asking. Answering anything but Yes returns
    // to the window with the selection kept.
    if (!numbers.empty()) {
      if (brivel::Desktop().MessageBox(
              QStringLiteral("Esta Seguro Desea Eliminar las Gráficas Dinámicas Seleccionadas?"),
              windowTitle(), brivel::MsgIcon::Question, brivel::MsgButtons::YesNo) != brivel::MsgResult::Yes)
        return;
      store_->Remove(numbers);
    }
    accept();
    return;
  }
  // Names are checked in a pass of their own, so one blank name stops the operation before any row
  // has been written.
  for (const Row& r : rows_)
    if (r.changed && r.graph.name.trimmed().isEmpty())
      throw rtl::Exception(QStringLiteral("Nuevo Nombre de la Gráfica Inválido."));
  for (const Row& r : rows_) {
    if (!r.changed) continue;
    // For a plan that could not be read, the stored bytes are fetched and written back as they
    // are, so a rename does not lose them.
    const QByteArray plan = r.definition ? r.definition->ToJson() : store_->Load(r.graph.number).plan;
    store_->Update(r.graph.number, r.graph.name.trimmed(), plan);
  }
  accept();
}

}  // namespace vintaro
