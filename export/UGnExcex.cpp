/*
 * Lets the user move fields between an available and a chosen list, then hands the chosen field
 * names and the data set to one of two exporters. Both public export methods go through Elegir,
 * which refills the lists and shows the window, and do nothing more unless it was accepted. The
 * list items show display labels but carry field names as codes, and it is the codes that reach
 * the exporter.
 */
#include "export/UGnExcex.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "controls/KsLsCod.h"
#include "export/UKAccessExport.h"
#include "export/scExcelExport.h"
#include "platform/DesktopServices.h"
#include "platform/db/TDataSet.h"

namespace {

// The owner passed to the constructor is the Qt parent and deletes the button, so callers keep a
// plain pointer.
QPushButton* Boton(QWidget* owner, const char* name, const QString& text) {
  auto* b = new QPushButton(text, owner);
  b->setObjectName(QString::fromLatin1(name));
  return b;
}

TKsListCodigo* Lista(QWidget* owner, const char* name) {
  auto* list = new TKsListCodigo(owner);
  list->setObjectName(QString::fromLatin1(name));
  // Extended selection lets one press of ">" or "<" move several rows.
  list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  return list;
}

}  // namespace

TFrmExcelex::TFrmExcelex(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("FrmExcelex"));
  // These flags leave a title bar without a close button, so the window is left through its own
  // buttons or the Escape key.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  auto* banner = new QLabel(QStringLiteral("Selección de Datos"), this);
  banner->setObjectName(QStringLiteral("LblTitulo"));
  banner->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 14pt;"));
  auto* sub = new QLabel(QStringLiteral("Exportar"), this);
  LstCdgDatos = Lista(this, "LstCdgDatos");
  LstCdgSeleccion = Lista(this, "LstCdgSeleccion");
  SpBAgregar = Boton(this, "SpBAgregar", QStringLiteral(">"));
  SpBAgregarTodos = Boton(this, "SpBAgregarTodos", QStringLiteral(">>"));
  SpBQuitar = Boton(this, "SpBQuitar", QStringLiteral("<"));
  SpBQuitarTodos = Boton(this, "SpBQuitarTodos", QStringLiteral("<<"));
  BtnAceptar = Boton(this, "BtnAceptar", QStringLiteral("&Aceptar"));
  BtnCerrar = Boton(this, "BtnCerrar", QStringLiteral("&Cerrar"));
  // Both exporters are children of the window, so they live as long as it does and are given
  // fields and data set anew for each export.
  scExcelExport1 = new TscExcelExport(this);
  scExcelExport1->setObjectName(QStringLiteral("scExcelExport1"));
  scExcelExport1->ShowExcelAfterExport = true;
  KAccessExport1 = new TKAccessExport(this);
  KAccessExport1->setObjectName(QStringLiteral("KAccessExport1"));

  auto* moves = new QVBoxLayout;
  moves->addStretch();
  for (QPushButton* b : {SpBAgregar, SpBAgregarTodos, SpBQuitar, SpBQuitarTodos}) moves->addWidget(b);
  moves->addStretch();
  auto* lists = new QGridLayout;
  lists->addWidget(new QLabel(QStringLiteral("Datos Disponibles"), this), 0, 0);
  lists->addWidget(new QLabel(QStringLiteral("Datos Seleccionados"), this), 0, 2);
  lists->addWidget(LstCdgDatos, 1, 0);
  lists->addLayout(moves, 1, 1);
  lists->addWidget(LstCdgSeleccion, 1, 2);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(BtnAceptar);
  buttons->addWidget(BtnCerrar);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(banner);
  layout->addWidget(sub);
  layout->addLayout(lists, 1);
  layout->addLayout(buttons);
  resize(560, 420);

  connect(SpBAgregar, &QPushButton::clicked, this, [this] { Mover(LstCdgDatos, LstCdgSeleccion, false); });
  connect(SpBAgregarTodos, &QPushButton::clicked, this,
          [this] { Mover(LstCdgDatos, LstCdgSeleccion, true); });
  connect(SpBQuitar, &QPushButton::clicked, this, [this] { Mover(LstCdgSeleccion, LstCdgDatos, false); });
  connect(SpBQuitarTodos, &QPushButton::clicked, this, [this] { Mover(LstCdgSeleccion, LstCdgDatos, true); });
  // A double click presses the button, so it moves the current selection by the same path as the
  // button itself.
  connect(LstCdgDatos, &QListWidget::itemDoubleClicked, this, [this] { SpBAgregar->click(); });
  connect(LstCdgSeleccion, &QListWidget::itemDoubleClicked, this, [this] { SpBQuitar->click(); });
  connect(BtnAceptar, &QPushButton::clicked, this, &QDialog::accept);
  connect(BtnCerrar, &QPushButton::clicked, this, &QDialog::reject);
}

TFrmExcelex::~TFrmExcelex() = default;

// The audit rule compares the whole user type, not its first letter, which is why Elegir shortens
// it beforehand. Case does not matter for the type or the field name. Blob and memo fields are
// refused for both exports, whatever the user type.
bool TFrmExcelex::Ofrecido(const TField& field, const QString& userType, bool database) {
  if (!field.Visible) return false;
  const QString type = userType.toUpper();
  if (type == QLatin1String("C") || type == QLatin1String("D")) {
    const QString name = field.FieldName().toUpper();
    if (name == QLatin1String("ACT_USUA") || name == QLatin1String("ACT_HORA") ||
        name == QLatin1String("ACT_ESTA"))
      return false;
  }
  if (field.DataType() == TFieldType::ftBlob || field.DataType() == TFieldType::ftMemo) return false;
  if (database && field.FieldKind() != TFieldKind::fkData) return false;
  return true;
}

// The text and code are read from the source item, so it is deleted only after it has been added
// to the other list. With A and B selected out of A, B, C, index 0 moves A, then B, then finds C
// and steps on to 1, where the list ends.
void TFrmExcelex::Mover(TKsListCodigo* from, TKsListCodigo* to, bool all) {
  // Moving an item puts the next one at the same index, which is then tested again.
  for (int i = 0; i < from->count();) {
    if (all || from->item(i)->isSelected()) {
      to->AddItem(from->item(i)->text(), from->CodigoAt(i));
      from->DeleteItem(i);
    } else {
      ++i;
    }
  }
}

// Gives field names, not the labels the user sees, so two fields with the same label stay
// distinct.
QStringList TFrmExcelex::Seleccionados() const {
  return LstCdgSeleccion->Codigos();
}

bool TFrmExcelex::Elegir(TDataSet* dataSet, const QString& userType, bool database, const QString& caption) {
  setWindowTitle(caption);
  // Just the first letter counts: "dx" becomes "d", which Ofrecido treats as "D". An empty type
  // stays empty and hides no audit field.
  FUsuario = userType.left(1);
  // Both lists are emptied so that a second call on the same window starts afresh, with nothing
  // chosen.
  LstCdgDatos->ClearItems();
  LstCdgSeleccion->ClearItems();
  for (const auto& field : dataSet->Fields()) {
    if (Ofrecido(*field, FUsuario, database)) LstCdgDatos->AddItem(field->DisplayLabel(), field->FieldName());
  }
  return brivel::Desktop().ShowModal(*this) == brivel::mrOk;
}

void TFrmExcelex::PStGn_CamposExp(TDataSet* FDataset, const QString& pStTipoUsuario) {
  // With `database` false, calculated and lookup fields are offered as well. A cancelled window
  // returns before the exporter is touched.
  if (!Elegir(FDataset, pStTipoUsuario, false, QStringLiteral("BriveL HCM - Exportar Excel"))) return;
  // The export call takes no arguments, so the fields and the data set have to be set before it.
  scExcelExport1->Campos = Seleccionados();
  scExcelExport1->Dataset = FDataset;
  scExcelExport1->ExportDataSet();
}

void TFrmExcelex::AccessExport(TDataSet* FDataset, const QString& pStTipoUsuario) {
  // Here `database` is true, which limits the list to stored data fields.
  if (!Elegir(FDataset, pStTipoUsuario, true, QStringLiteral("BriveL HCM - Exportar MS Access"))) return;
  KAccessExport1->Campos = Seleccionados();
  KAccessExport1->Dataset = FDataset;
  KAccessExport1->ExportarDataSet();
}
