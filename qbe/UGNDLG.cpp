/*
 * Runs a modal query-by-example dialog in which the user fills in one expression per field and
 * gets back criteria text, an ordering and optional personnel filters. FboGn_LlamarQBE stores the
 * call's settings, lists the saved queries and calls EjecutarQBE, which fills the grid, shows the
 * dialog and, once accepted, reads the widgets back and builds the SQL through AsignarSQL. The
 * grid cells are the working state: the date picker, operator menu, search box and saved queries
 * all act on them. Accepting goes through TryAccept, which commits open editors and checks the
 * criteria before closing. Saved queries are ini files in a folder chosen by the owner's class
 * name.
 */
#include "qbe/UGNDLG.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QRadioButton>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "controls/KsCmCod.h"
#include "controls/KsFecha.h"
#include "controls/StringGrid.h"
#include "platform/Application.h"
#include "platform/DesktopServices.h"
#include "qbe/ConsultasGuardadas.h"
#include "qbe/CriteriaText.h"
#include "rtl/DateTimeFormat.h"
#include "rtl/Exceptions.h"
#include "rtl/FormatSettings.h"
#include "rtl/IniFile.h"
#include "rtl/StringUtils.h"

namespace {

constexpr int kImagenRole = Qt::UserRole;      // 0 ordinary entry, 1 the entry shown
constexpr int kNombreRole = Qt::UserRole + 1;  // caption before an edit

const QColor kInfoBackground(255, 255, 225);

// The order is a contract: label i sits in grid row i + 1 and its expression travels in
// FFiltros.Criterios[i]. Moving a label would attach stored criteria to another field.
const QStringList kContractLabels{"Cargo",
                                  "Centro de Costo",
                                  "Centro de Trabajo",
                                  "Area de Riesgo",
                                  "Grupo de Prototipos",
                                  QStringLiteral("Clase de Nómina"),
                                  "Tipo de Contrato",
                                  "Tipo de Salario",
                                  "Forma de Pago",
                                  "Arbol",
                                  "Identificador de Arbol",
                                  QStringLiteral("Código Nivel 1"),
                                  QStringLiteral("Código Nivel 2"),
                                  QStringLiteral("Código Nivel 3"),
                                  QStringLiteral("Código Nivel 4"),
                                  QStringLiteral("Código Nivel 5"),
                                  QStringLiteral("Código Nivel 6"),
                                  QStringLiteral("Código Nivel 7"),
                                  "Dependencia",
                                  "Fecha de Contrato"};
// These rows follow the contract ones in the same array: label i belongs to
// Criterios[kCriteriosContrato + i].
const QStringList kEmployeeLabels{
    "Nombres", "Apellidos",    "Tipo de Documento",   QStringLiteral("Código Interno"),
    "Sexo",    "Nacionalidad", "Fecha de Nacimiento", "Estado Civil"};

QToolButton* Button(QWidget* parent, const char* name, const QString& caption, const QString& hint, int x,
                    int y, int w = 80, int h = 25) {
  auto* button = new QToolButton(parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setText(caption);
  button->setToolTip(hint);
  button->setGeometry(x, y, w, h);
  button->setToolButtonStyle(Qt::ToolButtonTextOnly);
  return button;
}

QCheckBox* Check(QWidget* parent, const char* name, const QString& caption) {
  auto* box = new QCheckBox(caption, parent);
  box->setObjectName(QString::fromLatin1(name));
  return box;
}

// Changes the Base role on a copy of the palette, so the grid's other colours stay as they were.
void SetGridColour(TStringGrid* grid, const QColor& colour) {
  QPalette palette = grid->palette();
  palette.setColor(QPalette::Base, colour);
  grid->setPalette(palette);
}

// Every user action of the dialog goes through the application's error handling.
template <class F>
auto Guarded(F f) {
  // The lambda accepts whatever arguments the signal carries, such as the checked flag of clicked,
  // and drops them. It holds a copy of f, so the connection does not depend on the caller's local
  // variable.
  return [f](auto&&...) { Application().Run(f); };
}

}  // namespace

// Parallel to TextosOperadores: index 8 is "Incluido en" here and "IN ( ) " there. The combo and
// the menu pair the two lists by index, so an entry must be added to both at the same place.
const QStringList& TKQBE::EtiquetasOperadores() {
  static const QStringList labels{
      "Igual",   "No Igual",    "Mayor que", "Mayor o Igual que", "Menor que", "Menor o Igual que", "Nulo",
      "No Nulo", "Incluido en", "Entre",     "No este entre",     "o",         "Expresion",         "y"};
  return labels;
}

// The blanks are part of what is inserted. Those around " or " and " and " keep the connector
// apart from the text already in the cell.
const QStringList& TKQBE::TextosOperadores() {
  static const QStringList texts{"=",
                                 "<>",
                                 ">",
                                 ">= ",
                                 "< ",
                                 "<= ",
                                 "IS NULL",
                                 "IS NOT NULL",
                                 "IN ( ) ",
                                 "between    and",
                                 "not between   and",
                                 " or ",
                                 "EXPR( )",
                                 " and "};
  return texts;
}

const QStringList& TKQBE::FormatosFecha() {
  static const QStringList formats{"mm/dd/yyyy",  "dd/mm/yyyy",  "yyyy/mm/dd", "yyyy-mm-dd",
                                   "yyyy/mmm/dd", "yyyy-mmm-dd", "yyyymmdd",   "yyyyddmm"};
  return formats;
}

TKQBE::TKQBE(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("KQBE"));
  setWindowTitle(QStringLiteral("BRIVEL QBE - Query by Example Ver 18.0.1.1"));
  setFixedSize(636, 366);
  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName(QStringLiteral("PageControl1"));
  PageControl1->setGeometry(0, 0, 636, 366);
  // The pages are created without a parent; addTab makes the tab widget their owner.
  TabSheet1 = new QWidget;
  TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
  TabSheet2 = new QWidget;
  TabSheet2->setObjectName(QStringLiteral("TabSheet2"));
  PageControl1->addTab(TabSheet1, QStringLiteral("&General"));
  PageControl1->addTab(TabSheet2, QStringLiteral("&Consultas"));
  BuildGeneralPage();
  BuildFiltersPage();
  // Runs after both pages are built, because findChildren returns the widgets that exist at this
  // moment. A widget created later does not get the filter, and keyPressEvent can still catch an
  // Enter it leaves unhandled.
  for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);
}

TKQBE::~TKQBE() = default;

// Builds the grid, search box, buttons, ordering list, history list and menus of the first page.
// The lambdas reach the menus through this, so they may be connected before the menus are created
// further down.
void TKQBE::BuildGeneralPage() {
  QWidget* page = TabSheet1;
  StringGrid1 = new TStringGrid(page);
  StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
  StringGrid1->setGeometry(4, 34, 470, 200);
  QFont bold(QStringLiteral("Arial"));
  bold.setBold(true);
  StringGrid1->setFont(bold);
  SetGridColour(StringGrid1, kInfoBackground);
  StringGrid1->setToolTip(QStringLiteral("Indique aquí las condiciones o filtros para realizar la consulta"));
  StringGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(StringGrid1, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    // The grid is noted before the menu opens, because the menu entries ask GrillaActiva where to
    // write and the focus may have moved by then.
    FUltimaGrilla = StringGrid1;
    PppMnExpresiones->popup(StringGrid1->viewport()->mapToGlobal(at));
  });
  // Columns 2 and 3 hold the field's type and name, which AsignarSQL reads back from the grid, so
  // editing is switched off while the current cell is in one of them.
  connect(StringGrid1, &QTableWidget::currentCellChanged, this,
          [this](int, int column, int, int) { StringGrid1->SetEditing(column != 2 && column != 3); });
  connect(StringGrid1, &QTableWidget::cellDoubleClicked, this,
          [this](int row, int column) { Application().Run([&] { StringGrid1DblClick(row, column); }); });

  Edit1 = new QLineEdit(page);
  Edit1->setObjectName(QStringLiteral("Edit1"));
  Edit1->setGeometry(4, 6, 180, 22);
  Edit1->setToolTip(QStringLiteral("Escriba las letras del Campo que esta buscando "));
  connect(Edit1, &QLineEdit::textChanged, this, [this](const QString& text) { Edit1Change(text); });

  KsCmbCodigo1 = new TKsCmbCodigo(page);
  KsCmbCodigo1->setObjectName(QStringLiteral("KsCmbCodigo1"));
  KsCmbCodigo1->setGeometry(190, 6, 284, 22);
  // The caption shows the trimmed operator with its label, as in "=  Igual", while the code behind
  // it keeps the blanks to be inserted.
  for (int i = 0; i < EtiquetasOperadores().size(); ++i)
    KsCmbCodigo1->AddItem(
        TextosOperadores().at(i).trimmed() + QStringLiteral("  ") + EtiquetasOperadores().at(i),
        TextosOperadores().at(i));
  KsCmbCodigo1->setCurrentIndex(-1);
  // Qt emits activated for a choice by the user, also when the same entry is picked again, and not
  // for setCurrentIndex. The reset to -1 above therefore writes nothing into the grid.
  connect(KsCmbCodigo1, &QComboBox::activated, this, [this](int index) { KsCmbCodigo1Change(index); });

  SpdBttnAceptar = Button(page, "SpdBttnAceptar", QStringLiteral("Aceptar"), QString(), 480, 6);
  SpdBttnCancelar = Button(page, "SpdBttnCancelar", QStringLiteral("Cancelar"), QString(), 560, 6, 70);
  SpdBtnCriterio = Button(page, "SpdBtnCriterio", QStringLiteral("Ordenar"),
                          QStringLiteral("Digitar Criterios de Orden"), 480, 34);
  SpdBttnLimpiar = Button(page, "SpdBttnLimpiar", QStringLiteral("Limpiar"), QString(), 560, 34, 70);
  SpBttnAyuda = Button(page, "SpBttnAyuda", QStringLiteral("Ayuda"), QString(), 560, 62, 70);
  // The click is guarded because VerificarCriterios throws on an unusable criterion; the error is
  // handled by the application and the dialog stays open.
  connect(SpdBttnAceptar, &QToolButton::clicked, this, Guarded([this] { SpdBttnAceptarClick(); }));
  connect(SpdBttnCancelar, &QToolButton::clicked, this, [this] { SpdBttnCancelarClick(); });
  connect(SpdBtnCriterio, &QToolButton::clicked, this, [this] { SpdBtnCriterioClick(); });
  connect(SpdBttnLimpiar, &QToolButton::clicked, this, [this] { SpdBttnLimpiarClick(); });

  auto* ordenPanel = new QGroupBox(QStringLiteral("Campos Ordenamiento"), page);
  ordenPanel->setObjectName(QStringLiteral("PnlOrden"));
  ordenPanel->setGeometry(480, 90, 150, 150);
  ListBoxO = new QListWidget(ordenPanel);
  ListBoxO->setObjectName(QStringLiteral("ListBoxO"));
  ListBoxO->setToolTip(QStringLiteral("Campos sobre los cuales se va a ordenar"));
  ListBoxO->setGeometry(4, 18, 112, 84);
  SpbArriba = Button(ordenPanel, "SpbArriba", QStringLiteral("▲"), QStringLiteral("Aumentar Prioridad"), 120,
                     18, 26, 26);
  SpdBttnBorrado = Button(ordenPanel, "SpdBttnBorrado", QStringLiteral("✕"),
                          QStringLiteral("Eliminar Elemento"), 120, 46, 26, 26);
  SpbAbajo = Button(ordenPanel, "SpbAbajo", QStringLiteral("▼"), QStringLiteral("Disminuir Prioridad"), 120,
                    74, 26, 26);
  connect(SpbArriba, &QToolButton::clicked, this, [this] { SpbArribaClick(); });
  connect(SpbAbajo, &QToolButton::clicked, this, [this] { SpbAbajoClick(); });
  connect(SpdBttnBorrado, &QToolButton::clicked, this, [this] { SpdBttnBorradoClick(); });
  RdGrpOrden = new QGroupBox(ordenPanel);
  RdGrpOrden->setObjectName(QStringLiteral("RdGrpOrden"));
  RdGrpOrden->setGeometry(4, 104, 142, 42);
  RdBttnAsc = new QRadioButton(QStringLiteral("Asc"), RdGrpOrden);
  RdBttnAsc->setObjectName(QStringLiteral("RdBttnAsc"));
  RdBttnAsc->setGeometry(6, 12, 60, 22);
  RdBttnAsc->setChecked(true);
  RdBttnDesc = new QRadioButton(QStringLiteral("Desc"), RdGrpOrden);
  RdBttnDesc->setObjectName(QStringLiteral("RdBttnDesc"));
  RdBttnDesc->setGeometry(70, 12, 66, 22);
  // A switch makes both radio buttons emit toggled. Reacting to the one turned on alone runs
  // RdGrpOrdenClick once, after the new state is in place.
  connect(RdBttnAsc, &QRadioButton::toggled, this, [this](bool on) {
    if (on) RdGrpOrdenClick();
  });
  connect(RdBttnDesc, &QRadioButton::toggled, this, [this](bool on) {
    if (on) RdGrpOrdenClick();
  });

  auto* historial = new QGroupBox(QStringLiteral("Historial Consultas"), page);
  historial->setObjectName(QStringLiteral("PnlHistorial"));
  historial->setGeometry(4, 238, 626, 96);
  LstVwConsulta = new QListWidget(historial);
  LstVwConsulta->setObjectName(QStringLiteral("LstVwConsulta"));
  LstVwConsulta->setGeometry(4, 18, 500, 72);
  LstVwConsulta->setViewMode(QListView::IconMode);
  LstVwConsulta->setFlow(QListView::LeftToRight);
  // A name is edited with the platform's edit key or by clicking an entry already selected, so a
  // first click merely loads the query.
  LstVwConsulta->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
  connect(LstVwConsulta, &QListWidget::itemClicked, this, Guarded([this] { LstVwConsultaClick(); }));
  // Qt emits itemChanged for icon, data and flag changes as well as for text. Code that touches
  // the entries therefore blocks the list's signals, or it would be taken for a rename.
  connect(LstVwConsulta, &QListWidget::itemChanged, this,
          [this](QListWidgetItem* item) { Application().Run([&] { LstVwConsultaEdited(item); }); });
  SpdBttnAnterior = Button(historial, "SpdBttnAnterior", QStringLiteral("<"),
                           QStringLiteral("Anterior Consulta"), 508, 18, 26, 26);
  SpdBttnSiguiente = Button(historial, "SpdBttnSiguiente", QStringLiteral(">"),
                            QStringLiteral("Siguiente Consulta"), 536, 18, 26, 26);
  SpdBttnBorraConsulta = Button(historial, "SpdBttnBorraConsulta", QStringLiteral("✕"),
                                QStringLiteral("Borrar Consulta"), 564, 18, 26, 26);
  SpdBttnNueva = Button(historial, "SpdBttnNueva", QStringLiteral("+"), QStringLiteral("Nueva Consulta"), 592,
                        18, 26, 26);
  connect(SpdBttnAnterior, &QToolButton::clicked, this, Guarded([this] { NavegarConsulta(false); }));
  connect(SpdBttnSiguiente, &QToolButton::clicked, this, Guarded([this] { NavegarConsulta(true); }));
  connect(SpdBttnBorraConsulta, &QToolButton::clicked, this,
          Guarded([this] { SpdBttnBorraConsultaClick(); }));
  connect(SpdBttnNueva, &QToolButton::clicked, this, Guarded([this] { SpdBttnNuevaClick(); }));

  // The saved-query list's own menu.
  PpMnConsultas = new QMenu(this);
  PpMnConsultas->setObjectName(QStringLiteral("PpMnConsultas"));
  Renombrar1 = PpMnConsultas->addAction(QStringLiteral("Renombrar"));
  Renombrar1->setObjectName(QStringLiteral("Renombrar1"));
  Borrar1 = PpMnConsultas->addAction(QStringLiteral("Borrar"));
  Borrar1->setObjectName(QStringLiteral("Borrar1"));
  // Opens the editor only; the rename itself happens in LstVwConsultaEdited once the text has
  // changed.
  connect(Renombrar1, &QAction::triggered, this, [this] {
    if (QListWidgetItem* item = LstVwConsulta->currentItem()) LstVwConsulta->editItem(item);
  });
  // Clicks the button rather than calling its handler, so the deletion passes through the same
  // guard.
  connect(Borrar1, &QAction::triggered, this, [this] { SpdBttnBorraConsulta->click(); });
  LstVwConsulta->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(LstVwConsulta, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { PpMnConsultas->popup(LstVwConsulta->viewport()->mapToGlobal(at)); });

  // The date control stays hidden. A double click on a date row's type cell triggers it with
  // Click, and its OnClick brings the chosen date back to the grid.
  KsFchQBE = new TKsFecha(page);
  KsFchQBE->setObjectName(QStringLiteral("KsFchQBE"));
  KsFchQBE->hide();
  KsFchQBE->OnClick = [this] { KsFchQBEClick(); };

  PppMnExpresiones = new QMenu(this);
  PppMnExpresiones->setObjectName(QStringLiteral("PppMnExpresiones"));
  for (int i = 0; i < EtiquetasOperadores().size(); ++i) {
    QAction* item = PppMnExpresiones->addAction(EtiquetasOperadores().at(i));
    // The first 13 entries are named by position, PruebaToken1 to PruebaToken13; the last one, "
    // and ", has a name of its own.
    item->setObjectName(i < 13 ? QStringLiteral("PruebaToken%1").arg(i + 1) : QStringLiteral("xyANDxz1"));
    connect(item, &QAction::triggered, this, [this, i] { InsertarOperador(i); });
  }
  FormatoFecha1 = PppMnExpresiones->addMenu(QStringLiteral("Formato Fecha"));
  FormatoFecha1->setObjectName(QStringLiteral("FormatoFecha1"));
  for (const QString& format : FormatosFecha()) {
    QAction* item = FormatoFecha1->addAction(format);
    connect(item, &QAction::triggered, this, [this, item] { FormatoFechaClick(item->text()); });
  }
}

// Builds the page of personnel filters: the status boxes and two grids that stay disabled until
// their own box is ticked. Its accept and cancel buttons share the handlers of the first page, so
// both pages close the dialog under the same checks.
void TKQBE::BuildFiltersPage() {
  QWidget* page = TabSheet2;
  auto* aviso1 =
      new QLabel(QStringLiteral("Al realizar este tipo de filtros no es posible realizar modificaciones a "
                                "los datos seleccionados."),
                 page);
  aviso1->setObjectName(QStringLiteral("Label1"));
  aviso1->setGeometry(7, 4, 540, 16);
  auto* aviso2 =
      new QLabel(QStringLiteral("Para realizar modificaciones a los datos por favor realice nuevamente QBE "
                                "sin seleccionar algun filtro o utilice el boton de Seleccionar Dato que "
                                "se encuentra en la forma principal."),
                 page);
  aviso2->setObjectName(QStringLiteral("Label2"));
  aviso2->setWordWrap(true);
  aviso2->setGeometry(7, 20, 540, 30);
  SpdBttnAceptar2 = Button(page, "SpdBttnAceptar2", QStringLiteral("Aceptar"), QString(), 552, 4);
  SpdBttnCancelar2 = Button(page, "SpdBttnCancelar2", QStringLiteral("Cancelar"), QString(), 552, 32);
  connect(SpdBttnAceptar2, &QToolButton::clicked, this, Guarded([this] { SpdBttnAceptarClick(); }));
  connect(SpdBttnCancelar2, &QToolButton::clicked, this, [this] { SpdBttnCancelarClick(); });

  GrpBxFiltro = new QGroupBox(QStringLiteral("  Realizar Filtro por  "), page);
  GrpBxFiltro->setObjectName(QStringLiteral("GrpBxFiltro"));
  GrpBxFiltro->setGeometry(7, 56, 150, 150);
  auto* layout = new QVBoxLayout(GrpBxFiltro);
  CBIndActiA = Check(GrpBxFiltro, "CBIndActiA", QStringLiteral("Activos"));
  CBIndActiI = Check(GrpBxFiltro, "CBIndActiI", QStringLiteral("Inactivos"));
  CBIndActiP = Check(GrpBxFiltro, "CBIndActiP", QStringLiteral("Pensionados"));
  CBIndActiJ = Check(GrpBxFiltro, "CBIndActiJ", QStringLiteral("Jubilados"));
  CBIndActiB = Check(GrpBxFiltro, "CBIndActiB", QStringLiteral("Beneficiarios"));
  // CajasEstado reads the members, so the five boxes have to exist before this loop.
  for (QCheckBox* box : CajasEstado()) layout->addWidget(box);

  PCFiltros = new QTabWidget(page);
  PCFiltros->setObjectName(QStringLiteral("PCFiltros"));
  PCFiltros->setGeometry(167, 56, 416, 270);
  TbShtContratos = new QWidget;
  TbShtContratos->setObjectName(QStringLiteral("TbShtContratos"));
  TbShtBiodata = new QWidget;
  TbShtBiodata->setObjectName(QStringLiteral("TbShtBiodata"));
  PCFiltros->addTab(TbShtContratos, QStringLiteral("Contratos"));
  PCFiltros->addTab(TbShtBiodata, QStringLiteral("Biodata"));
  CBAdicContr = Check(TbShtContratos, "CBAdicContr", QStringLiteral("Realizar Filtros"));
  CBAdicContr->setGeometry(4, 4, 200, 20);
  SGAdicContr = new TStringGrid(TbShtContratos);
  SGAdicContr->setObjectName(QStringLiteral("SGAdicContr"));
  SGAdicContr->setGeometry(4, 26, 400, 210);
  CBAdicEmple = Check(TbShtBiodata, "CBAdicEmple", QStringLiteral("Realizar Filtros"));
  CBAdicEmple->setGeometry(4, 4, 200, 20);
  SGAdicEmple = new TStringGrid(TbShtBiodata);
  SGAdicEmple->setObjectName(QStringLiteral("SGAdicEmple"));
  SGAdicEmple->setGeometry(4, 26, 400, 210);
  SetupPersonalGrid(SGAdicContr, kContractLabels);
  SetupPersonalGrid(SGAdicEmple, kEmployeeLabels);
  connect(CBAdicContr, &QCheckBox::toggled, this, [this] { CBAdicContrClick(); });
  connect(CBAdicEmple, &QCheckBox::toggled, this, [this] { CBAdicEmpleClick(); });
}

// Lays out a header row plus one row per label. The grid starts disabled and in the button colour,
// which matches its unticked box; ActivarFiltro changes both together.
void TKQBE::SetupPersonalGrid(TStringGrid* grid, const QStringList& labels) {
  grid->SetColCount(2);
  grid->SetRowCount(labels.size() + 1);
  grid->SetFixed(1, 1);
  grid->setColumnWidth(0, 180);
  grid->setColumnWidth(1, 188);
  grid->SetCells(0, 0, QStringLiteral("DESCRIPCION"));
  grid->SetCells(1, 0, QStringLiteral("EXPRESION QBE"));
  for (int i = 0; i < labels.size(); ++i) grid->SetCells(0, i + 1, labels.at(i));
  grid->setEnabled(false);
  SetGridColour(grid, palette().color(QPalette::Button));
  grid->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(grid, &QWidget::customContextMenuRequested, this, [this, grid](const QPoint& at) {
    FUltimaGrilla = grid;
    PppMnExpresiones->popup(grid->viewport()->mapToGlobal(at));
  });
}

// The order matches the letters AIPJB used when the filters are loaded and read back. Reordering
// the boxes here would give them each other's letters.
std::vector<QCheckBox*> TKQBE::CajasEstado() const {
  return {CBIndActiA, CBIndActiI, CBIndActiP, CBIndActiJ, CBIndActiB};
}

// The folder depends on FNameOwner, so forms of different classes are given their own name to look
// under. FNameOwner has to be set before the list of queries is filled.
QString TKQBE::CarpetaConsultas() const {
  return brivel::qbe::SavedQueryFolder(FNameOwner);
}

// Entry point for callers. The settings are stored first because SetupConsultas and EjecutarQBE
// read them from members. The criteria are appended to sql, not assigned, so whatever the caller
// already had stays in front. After a cancel nothing is appended and filtros comes back with the
// values it had.
bool TKQBE::FboGn_LlamarQBE(bool biEmple, bool nmContr, const QString& formatoFecha, bool /*pregTodo*/,
                            bool restringir, QString& sql, bool clauswhere, int cantCampos,
                            TArCamposQBE& campos, TFiltrosPersonal& filtros, const QString& tabla,
                            bool permiteFiltro) {
  FBoNmContr = nmContr;
  FBoBiEmple = biEmple;
  FNameOwner = parentWidget() ? QString::fromLatin1(parentWidget()->metaObject()->className()) : QString();
  FRestringir = restringir;
  // Has to be set again on each call, since accepting with a personnel filter turns it off and the
  // same dialog may be shown again.
  FConfirmar = true;  // always asks before an unfiltered query
  FStFormatoFecha = formatoFecha;
  SetupConsultas();
  gBoPermiteFiltros = permiteFiltro;
  FFiltros = filtros;
  gStTabla.clear();
  // A comma means several tables, for which no single name could qualify the column, so gStTabla
  // stays empty.
  if (!tabla.contains(u',')) {
    for (const auto& campo : campos)
      if (rtl::ContainsText(campo->Campo, QStringLiteral("COD_EMPL"))) {
        gStTabla = tabla + u'.';
        break;
      }
  }
  QString text;
  const bool accepted = EjecutarQBE(campos, cantCampos, clauswhere, text);
  sql += text;
  filtros = FFiltros;
  filtros.ValorIndicador = filtros.ValorIndicador.left(255);
  return accepted;
}

// Loads the caller's filters into the second page and decides which of its parts are visible. When
// filters are not allowed it hides the page and leaves at once.
void TKQBE::ConfigurarPaginas(const TArCamposQBE& campos) {
  const int consultas = PageControl1->indexOf(TabSheet2);
  if (!gBoPermiteFiltros) {
    PageControl1->setTabVisible(consultas, false);
    return;
  }
  const QString letras = FFiltros.ValorIndicador;
  const char codes[] = "AIPJB";
  const std::vector<QCheckBox*> boxes = CajasEstado();
  // The letters may come in any order: "PA" ticks Activos and Pensionados, and a blank string
  // ticks none.
  for (int i = 0; i < 5; ++i)
    boxes[i]->setChecked(!letras.trimmed().isEmpty() && letras.contains(QChar(codes[i])));
  // Changing the box fires toggled, and ActivarFiltro then enables the grid or, when it is turned
  // off, clears it. The boxes therefore come before the criteria are written into the cells.
  CBAdicContr->setChecked(FFiltros.FiltroAdicionalContr);
  CBAdicEmple->setChecked(FFiltros.FiltroAdicionalEmple);
  if (FFiltros.FiltroAdicionalContr)
    for (int i = 0; i < kCriteriosContrato; ++i) SGAdicContr->SetCells(1, i + 1, FFiltros.Criterios[i]);
  if (FFiltros.FiltroAdicionalEmple)
    for (int i = 0; i < kCriteriosEmpleado; ++i)
      SGAdicEmple->SetCells(1, i + 1, FFiltros.Criterios[kCriteriosContrato + i]);
  gStTabla.remove(u'.');

  const int contratos = PCFiltros->indexOf(TbShtContratos);
  const int biodata = PCFiltros->indexOf(TbShtBiodata);
  // With this flag the contract tab and the status group disappear, and the remaining tabs move
  // from x 167 to 7 and widen from 416 to 578 to fill the space.
  if (FBoNmContr) {
    PageControl1->setTabVisible(consultas, true);
    PCFiltros->setTabVisible(contratos, false);
    GrpBxFiltro->hide();
    PCFiltros->setGeometry(7, PCFiltros->y(), 578, PCFiltros->height());
    SGAdicEmple->resize(558, SGAdicEmple->height());
    SGAdicEmple->setColumnWidth(1, 400);
  } else {
    // Puts back the normal measures, which an earlier call with the other flag may have changed on
    // this same dialog.
    PCFiltros->setGeometry(167, PCFiltros->y(), 416, PCFiltros->height());
    SGAdicEmple->resize(400, SGAdicEmple->height());
    SGAdicEmple->setColumnWidth(1, 188);
    bool codEmpl = false;
    // The personnel page is offered when at least one field name contains COD_EMPL.
    for (const auto& campo : campos)
      codEmpl = codEmpl || rtl::ContainsText(campo->Campo, QStringLiteral("COD_EMPL"));
    PageControl1->setTabVisible(consultas, codEmpl);
    PCFiltros->setTabVisible(contratos, true);
    PCFiltros->setTabVisible(biodata, !FBoBiEmple);
    GrpBxFiltro->show();
  }
}

// Fills the grid, shows the dialog and collects the result. It returns false on cancel before
// touching the fields' expressions, the filters or sql, so the caller's data is unchanged.
bool TKQBE::EjecutarQBE(TArCamposQBE& campos, int cantCampos, bool clauswhere, QString& sql) {
  // Keeps the date pattern in force when the dialog opens. The user may pick another from the
  // menu, but the templates in the grid were written with this one and are recognised by comparing
  // with it.
  FStFormatoSesion = FStFormatoFecha;
  // The count comes from the caller, so it is cut to the array's size before campos is indexed.
  cantCampos = std::min<int>(cantCampos, static_cast<int>(campos.size()));
  StringGrid1->SetColCount(4);
  StringGrid1->SetRowCount(cantCampos + 1);
  StringGrid1->SetFixed(1, 1);
  const int widths[] = {180, 200, 29, 97};
  for (int c = 0; c < 4; ++c) StringGrid1->setColumnWidth(c, widths[c]);
  for (int r = 0; r <= cantCampos; ++r) StringGrid1->setRowHeight(r, 22);
  StringGrid1->SetCells(0, 0, QStringLiteral("DESCRIPCION"));
  StringGrid1->SetCells(1, 0, QStringLiteral("EXPRESION QBE"));
  StringGrid1->SetCells(2, 0, QStringLiteral("TIPO"));
  StringGrid1->SetCells(3, 0, QStringLiteral("CAMPO"));
  for (int i = 0; i < cantCampos; ++i) {
    const TCampoQBE& campo = *campos[i];
    StringGrid1->SetCells(0, i + 1, campo.Descripcion);
    StringGrid1->item(i + 1, 0)->setToolTip(campo.Descripcion);
    StringGrid1->SetCells(2, i + 1, campo.Tipo);
    StringGrid1->SetCells(3, i + 1, campo.Campo);
    // A date field without an expression shows the pattern itself, such as dd/mm/yyyy, as a
    // template to overwrite. FormCloseQuery does not count an untouched template as a criterion.
    const bool plantilla = campo.Tipo == QLatin1String("D") && campo.Expresion.isEmpty();
    StringGrid1->SetCells(1, i + 1, plantilla ? FStFormatoSesion : campo.Expresion);
  }
  ConfigurarPaginas(campos);
  ListBoxO->clear();
  if (cantCampos > 0) StringGrid1->SelectCell(1, 1);

  if (brivel::Desktop().ShowModal(*this) != brivel::mrOk) return false;

  for (TStringGrid* grid : {StringGrid1, SGAdicContr, SGAdicEmple}) grid->CommitEdit();
  // Emptied first because the letters are added one by one below; otherwise those of the previous
  // call would remain.
  FFiltros.ValorIndicador.clear();
  FFiltros.FiltroAdicionalContr = CBAdicContr->isChecked();
  FFiltros.FiltroAdicionalEmple = CBAdicEmple->isChecked();
  auto anyValue = [](TStringGrid* grid) {
    for (int r = 1; r < grid->RowCount(); ++r)
      if (!grid->Cells(1, r).isEmpty()) return true;
    return false;
  };
  // A ticked box over an empty grid filters nothing, so it is reported to the caller as not set.
  if (FFiltros.FiltroAdicionalContr && !anyValue(SGAdicContr)) {
    SGAdicContr->ClearColumn(1);
    FFiltros.FiltroAdicionalContr = false;
  }
  if (FFiltros.FiltroAdicionalEmple && !anyValue(SGAdicEmple)) {
    SGAdicEmple->ClearColumn(1);
    FFiltros.FiltroAdicionalEmple = false;
  }
  // Copied whether or not the filter is on. An unticked box has had its grid cleared, so its
  // criteria come out empty.
  for (int i = 0; i < kCriteriosContrato; ++i) FFiltros.Criterios[i] = SGAdicContr->Cells(1, i + 1);
  for (int i = 0; i < kCriteriosEmpleado; ++i)
    FFiltros.Criterios[kCriteriosContrato + i] = SGAdicEmple->Cells(1, i + 1);
  const char codes[] = "AIPJB";
  const std::vector<QCheckBox*> boxes = CajasEstado();
  // Letters are added in the fixed order of the boxes: Activos and Jubilados ticked give "AJ".
  for (int i = 0; i < 5; ++i)
    if (boxes[i]->isChecked()) FFiltros.ValorIndicador += QChar(codes[i]);
  AsignarSQL(campos, clauswhere ? 1 : 0, sql, cantCampos);
  return true;
}

// Row r of the grid belongs to nombres1[r - 1], since row 0 is the header. Each expression is
// stored back in its field cut to 255 characters, so that the next call can show it, while the
// criteria are built from the uncut text.
void TKQBE::AsignarSQL(TArCamposQBE& nombres1, int clauswhere, QString& sql, int cantCampos) {
  std::vector<brivel::qbe::CriteriaRow> rows;
  cantCampos = std::min<int>({cantCampos, static_cast<int>(nombres1.size()), StringGrid1->RowCount() - 1});
  for (int r = 1; r <= cantCampos; ++r) {
    const QString v = StringGrid1->Cells(1, r);
    nombres1[r - 1]->Expresion = v.left(255);
    rows.push_back({StringGrid1->Cells(3, r), StringGrid1->Cells(2, r), v, nombres1[r - 1]->FechaHora});
  }
  QStringList orden;
  // The entries go over as displayed, for example "COD_EMPL - ASC", so the direction is carried by
  // the suffix.
  for (int i = 0; i < ListBoxO->count(); ++i) orden << ListBoxO->item(i)->text();
  sql += brivel::qbe::BuildCriteriaText(rows, orden, OpcionesCriterio(clauswhere == 1));
}

// Used both for checking and for building, so a row is judged with the same table and date
// patterns that later write it. It reads FStFormatoFecha at the time of the call, so a pattern
// picked from the menu counts at once.
brivel::qbe::CriteriaOptions TKQBE::OpcionesCriterio(bool clauswhere) const {
  brivel::qbe::CriteriaOptions options;
  options.clauswhere = clauswhere;
  options.tabla = gStTabla;
  options.formatoSesion = FStFormatoSesion;
  options.formatoFecha = FStFormatoFecha;
  options.dateSeparator = rtl::ProcessFormatSettings().DateSeparator;
  return options;
}

// Stops at the first row refused: it selects the expression cell there and throws the reason. The
// ways of accepting all run under the application's error handling, which keeps the exception from
// leaving the event handler.
void TKQBE::VerificarCriterios() {
  const brivel::qbe::CriteriaOptions options = OpcionesCriterio(false);
  for (int r = 1; r < StringGrid1->RowCount(); ++r) {
    const QString refusal = brivel::qbe::CriterionRefusal(
        {StringGrid1->Cells(3, r), StringGrid1->Cells(2, r), StringGrid1->Cells(1, r)}, options);
    if (refusal.isEmpty()) continue;
    StringGrid1->SelectCell(1, r);
    throw rtl::Exception(refusal);
  }
}

// --- Closing ---

bool TKQBE::FormCloseQuery() {
  // A criterion that cannot be used keeps the dialog open on its row, never dropped.
  VerificarCriterios();
  // Untouched date templates are no criteria, also for the restriction.
  QString criterios;
  for (int r = 1; r < StringGrid1->RowCount(); ++r) {
    const QString v = StringGrid1->Cells(1, r);
    // Compares with the pattern the grid was filled with, not with the one chosen since. A grid of
    // empty cells and untouched templates leaves criterios empty.
    if (v != FStFormatoSesion) criterios += v;
  }
  // A restricted query is refused outright, with no choice offered. The cells of the first page
  // alone decide here; the personnel filters are not looked at.
  if (FRestringir) {
    if (criterios.isEmpty()) {
      brivel::Desktop().MessageBox(QStringLiteral("Query Restringido a Filtrar Siempre"), QString(),
                                   brivel::MsgIcon::Warning, brivel::MsgButtons::Ok);
      return false;
    }
  } else if (FConfirmar && criterios.isEmpty()) {
    // Answering No keeps the dialog open so that a criterion can still be entered.
    if (brivel::Desktop().MessageBox(QStringLiteral("Consulta Todos los Registros ?"), QString(),
                                     brivel::MsgIcon::Question,
                                     brivel::MsgButtons::YesNo) == brivel::MsgResult::No)
      return false;
  }
  return true;
}

void TKQBE::TryAccept() {
  // Text still in an open cell editor is not yet in the cell, so it is committed before the check
  // reads the grid.
  for (TStringGrid* grid : {StringGrid1, SGAdicContr, SGAdicEmple}) grid->CommitEdit();
  // If the check throws, done is not reached and the dialog stays open.
  if (FormCloseQuery()) done(brivel::mrOk);
}

// A status box or a personnel grid already narrows the result, so the question about fetching all
// records is dropped before the usual acceptance.
void TKQBE::SpdBttnAceptarClick() {
  bool personal = CBAdicContr->isChecked() || CBAdicEmple->isChecked();
  for (QCheckBox* box : CajasEstado()) personal = personal || box->isChecked();
  if (personal) FConfirmar = false;
  TryAccept();
}

// Closes without committing or checking anything; EjecutarQBE then returns false.
void TKQBE::SpdBttnCancelarClick() {
  done(brivel::mrCancel);
}

bool TKQBE::RenombrandoConsulta() const {
  // The editor of a saved query's name lives in the list's viewport.
  const QWidget* focused = QApplication::focusWidget();
  // The list itself having the focus is not renaming; a child of it having the focus is. With no
  // focused widget the answer is false.
  return focused && focused != LstVwConsulta && LstVwConsulta->isAncestorOf(focused);
}

bool TKQBE::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    // Enter accepts the dialog from any filtered widget. Returning true consumes the key, so the
    // focused widget does not act on it as well. While a name is being edited the key passes on to
    // the editor.
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !RenombrandoConsulta()) {
      Application().Run([this] { TryAccept(); });
      return true;
    }
  } else if (event->type() == QEvent::FocusIn) {
    // Remembers the last grid that had the focus, directly or through a child, for the moment when
    // a menu or button has taken the focus away.
    for (TStringGrid* grid : {StringGrid1, SGAdicContr, SGAdicEmple})
      if (watched == grid || grid->isAncestorOf(qobject_cast<QWidget*>(watched))) FUltimaGrilla = grid;
  }
  return QDialog::eventFilter(watched, event);
}

void TKQBE::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    // Enter ends the renaming of a saved query; it runs nothing.
    if (!RenombrandoConsulta()) Application().Run([this] { TryAccept(); });
    // Returning here keeps Enter from QDialog, whose own handling looks for a default button to
    // press.
    return;
  }
  QDialog::keyPressEvent(event);
}

void TKQBE::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  StringGrid1->SetEditing(true);
  // Typing can start in the search box at once. When the dialog reopens on the second page the
  // focus is left alone, as Edit1 is not visible there.
  if (PageControl1->currentWidget() == TabSheet1) Edit1->setFocus();
}

// --- Grid editing ---

TStringGrid* TKQBE::GrillaActiva() const {
  // The focused grid comes first, then the last one used, then the main grid, so the result is not
  // null.
  const QWidget* focus = QApplication::focusWidget();
  for (TStringGrid* grid : {StringGrid1, SGAdicContr, SGAdicEmple})
    if (focus && (focus == grid || grid->isAncestorOf(focus))) return grid;
  return FUltimaGrilla ? FUltimaGrilla : StringGrid1;
}

// On the expression column the row's field name is appended, to compare with or build on: "> " on
// FEC_FIN becomes "> FEC_FIN". On the type column of a date row the picker opens. Row 0 is the
// header and is ignored.
void TKQBE::StringGrid1DblClick(int row, int column) {
  if (row < 1) return;
  if (column == 1) {
    StringGrid1->SetCells(1, row, StringGrid1->Cells(1, row) + StringGrid1->Cells(3, row));
  } else if (column == 2 && StringGrid1->Cells(2, row) == QLatin1String("D")) {
    // The row is selected before the picker opens, because KsFchQBEClick writes into the current
    // row.
    StringGrid1->SelectCell(1, row);
    KsFchQBE->Click();
  }
}

// Writes the chosen date into the current row in the pattern in force, falling back to the
// system's short date format. No choice, a date that cannot be read or a header row leaves the
// cell as it is.
void TKQBE::KsFchQBEClick() {
  const QString fecha = KsFchQBE->Fecha();
  if (fecha == QLatin1String("Unknown")) return;
  QDate date;
  if (!rtl::TryStrToDate(fecha, date)) return;
  const QString texto = rtl::FormatDateTime(
      FStFormatoFecha.isEmpty() ? rtl::ProcessFormatSettings().ShortDateFormat : FStFormatoFecha,
      rtl::CivilDateTime(date));
  const int row = StringGrid1->Row();
  if (row < 1) return;
  QString cell = StringGrid1->Cells(1, row);
  if (cell.trimmed() == FStFormatoSesion) cell.clear();
  // A first date goes in bare and replaces the template; one added to existing text is quoted.
  // With dd/mm/yyyy an empty cell becomes 15/03/2024, and a cell holding > becomes > '15/03/2024'.
  StringGrid1->SetCells(1, row, cell.isEmpty() ? texto : cell + u' ' + u'\'' + texto + u'\'');
}

// Replaces the whole expression with the operator, unlike the menu, which appends to it.
void TKQBE::KsCmbCodigo1Change(int index) {
  const int row = StringGrid1->Row();
  if (row < 1 || index < 0) return;
  StringGrid1->SetCells(1, row, KsCmbCodigo1->CodigoAt(index));
}

void TKQBE::InsertarOperador(int index) {
  const QString texto = TextosOperadores().value(index);
  TStringGrid* grid = GrillaActiva();
  // While an editor is open its text is newer than the cell's and would overwrite it on commit, so
  // the operator is added to the editor. The cursor goes to the end so that typing continues after
  // it.
  if (auto* editor = qobject_cast<QLineEdit*>(grid->InplaceEditor())) {
    editor->setText(editor->text() + texto);
    editor->setCursorPosition(editor->text().size());
    return;
  }
  const int row = grid->Row();
  if (row < 1) return;
  grid->SetCells(1, row, grid->Cells(1, row) + texto);
}

// Changes the pattern for new dates and for building the criteria. FStFormatoSesion stays, so
// templates already in the grid are still recognised. The caption may carry an accelerator mark,
// which is not part of the pattern.
void TKQBE::FormatoFechaClick(const QString& caption) {
  FStFormatoFecha = QString(caption).remove(u'&');
}

// Selects the first row whose description contains the text, ignoring case. An empty text matches
// the first row; without a match the selection stays where it was.
void TKQBE::Edit1Change(const QString& text) {
  for (int r = 1; r < StringGrid1->RowCount(); ++r) {
    if (StringGrid1->Cells(0, r).contains(text, Qt::CaseInsensitive)) {
      // Finding the row opens no editor there: the next letters still go to the search box.
      const QAbstractItemView::EditTriggers triggers = StringGrid1->editTriggers();
      StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
      StringGrid1->SelectCell(1, r);
      StringGrid1->setEditTriggers(triggers);
      StringGrid1->scrollToItem(StringGrid1->item(r, 1), QAbstractItemView::PositionAtTop);
      return;
    }
  }
}

// Date rows go back to their template and the others to empty. The personnel grids are cleared
// explicitly because unticking a box that was already off fires no signal. The ordering list is
// not touched.
void TKQBE::SpdBttnLimpiarClick() {
  for (int r = 1; r < StringGrid1->RowCount(); ++r)
    StringGrid1->SetCells(1, r,
                          StringGrid1->Cells(2, r) == QLatin1String("D") ? FStFormatoSesion : QString());
  for (QCheckBox* box : CajasEstado()) box->setChecked(false);
  CBAdicContr->setChecked(false);
  CBAdicEmple->setChecked(false);
  SGAdicContr->ClearColumn(1);
  SGAdicEmple->ClearColumn(1);
}

// Keeps colour, enabled state and editing in step with the box. Turning it off also empties the
// expressions, so EjecutarQBE reads no leftover criteria from a disabled grid.
void TKQBE::ActivarFiltro(QCheckBox* box, TStringGrid* grid) {
  const bool on = box->isChecked();
  SetGridColour(grid, on ? kInfoBackground : palette().color(QPalette::Button));
  grid->setEnabled(on);
  grid->SetEditing(on);
  if (!on) grid->ClearColumn(1);
}

void TKQBE::CBAdicContrClick() {
  ActivarFiltro(CBAdicContr, SGAdicContr);
}
void TKQBE::CBAdicEmpleClick() {
  ActivarFiltro(CBAdicEmple, SGAdicEmple);
}

// --- Ordering list ---

QString TKQBE::OrdenSufijo() const {
  // The rest of the ordering code finds the field name by cutting at the last " - ", so the
  // separator must stay the same in all of these places.
  return RdBttnDesc->isChecked() ? QStringLiteral(" - DESC") : QStringLiteral(" - ASC");
}

void TKQBE::SpdBtnCriterioClick() {
  const int row = StringGrid1->Row();
  if (row < 1) return;
  const QString campo = StringGrid1->Cells(3, row);
  if (campo.isEmpty()) return;
  for (int i = 0; i < ListBoxO->count(); ++i) {
    const QString item = ListBoxO->item(i)->text();
    // Compared without the suffix, so a field already listed as "COD_EMPL - DESC" is not added
    // again as ascending.
    if (item.left(item.lastIndexOf(QLatin1String(" - "))) == campo) return;
  }
  ListBoxO->addItem(campo + OrdenSufijo());
}

// Rewrites the direction of the selected entry; with none selected the radio buttons just set the
// direction for the next field added.
void TKQBE::RdGrpOrdenClick() {
  QListWidgetItem* item = ListBoxO->currentItem();
  if (!item) return;
  const QString text = item->text();
  // The last separator is the one that counts; an entry without a suffix keeps its whole text and
  // gets one.
  const int suffix = text.lastIndexOf(QLatin1String(" - "));
  item->setText((suffix < 0 ? text : text.left(suffix)) + OrdenSufijo());
}

void TKQBE::SpbArribaClick() {
  const int row = ListBoxO->currentRow();
  // Covers both the top entry and no selection, where the row is -1.
  if (row < 1) return;
  ListBoxO->insertItem(row - 1, ListBoxO->takeItem(row));
  ListBoxO->setCurrentRow(row - 1);
}

void TKQBE::SpbAbajoClick() {
  const int row = ListBoxO->currentRow();
  if (row < 0 || row >= ListBoxO->count() - 1) return;
  // The entry is taken out before insertItem runs, so the ones below have already moved up. Moving
  // A in A, B, C leaves B, C, and inserting at 1 gives B, A, C.
  ListBoxO->insertItem(row + 1, ListBoxO->takeItem(row));
  ListBoxO->setCurrentRow(row + 1);
}

void TKQBE::SpdBttnBorradoClick() {
  const int row = ListBoxO->currentRow();
  // takeItem hands the entry over to the caller, so it must be deleted here.
  if (row >= 0) delete ListBoxO->takeItem(row);
}

// --- Saved queries ---

void TKQBE::MarcarConsulta(QListWidgetItem* shown) {
  // Setting the icon and data would emit itemChanged and run the rename handler. A null argument
  // marks no entry as shown.
  const QSignalBlocker block(LstVwConsulta);
  const QIcon ordinary = style()->standardIcon(QStyle::SP_FileIcon);
  const QIcon current = style()->standardIcon(QStyle::SP_DialogApplyButton);
  for (int i = 0; i < LstVwConsulta->count(); ++i) {
    QListWidgetItem* item = LstVwConsulta->item(i);
    item->setData(kImagenRole, item == shown ? 1 : 0);
    item->setIcon(item == shown ? current : ordinary);
  }
}

void TKQBE::SetupConsultas() {
  const QSignalBlocker block(LstVwConsulta);
  LstVwConsulta->clear();
  const QStringList names = brivel::qbe::SavedQueryNames(CarpetaConsultas());
  for (const QString& name : names) {
    auto* item = new QListWidgetItem(name, LstVwConsulta);
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    // The stored name is that of the file on disk. When the user edits the text,
    // LstVwConsultaEdited still finds the old file through it.
    item->setData(kNombreRole, name);
  }
  MarcarConsulta(nullptr);
  FConsultas = static_cast<int>(names.size());
}

void TKQBE::LstVwConsultaClick() {
  QListWidgetItem* item = LstVwConsulta->currentItem();
  if (!item) return;
  MarcarConsulta(item);
  VisualizaConsulta(item->text());
}

// Replaces the whole grid and the ordering with the saved ones, reading each row by its field
// name. Saved fields that the present grid does not have are ignored.
void TKQBE::VisualizaConsulta(const QString& pStFileName) {
  ListBoxO->clear();
  const QString file = brivel::qbe::SavedQueryFile(CarpetaConsultas(), pStFileName);
  rtl::IniFile ini(file);
  const QString section = QStringLiteral("SQL");
  const QChar separator = rtl::ProcessFormatSettings().DateSeparator;
  const QString patron = FormatoFechaQBE().trimmed();
  for (int r = 1; r < StringGrid1->RowCount(); ++r) {
    const QString campo = StringGrid1->Cells(3, r);
    if (StringGrid1->Cells(2, r) == QLatin1String("D") && ini.ValueExists(section, campo)) {
      const QString stored = ini.ReadString(section, campo);
      // A template saved under another date pattern follows the current one.
      if (brivel::qbe::IsDateTemplate(stored, separator) && stored.trimmed() != patron)
        ini.WriteString(section, campo, patron);
    }
    // Read after the rewrite above, so a date row shows the updated template.
    StringGrid1->SetCells(1, r, ini.ReadString(section, campo));
  }
  for (const QString& key : ini.ReadSection(QStringLiteral("ORDER")))
    ListBoxO->addItem(ini.ReadString(QStringLiteral("ORDER"), key));
}

// Stores the non-empty expressions under their field names; the writes are held back until
// UpdateFile.
void TKQBE::GuardarExpresion(const QString& pStFileName) {
  rtl::IniFile ini(brivel::qbe::SavedQueryFile(CarpetaConsultas(), pStFileName),
                   rtl::IniFile::Commit::OnUpdateFile);
  for (int r = 1; r < StringGrid1->RowCount(); ++r) {
    const QString v = StringGrid1->Cells(1, r);
    if (!v.isEmpty()) ini.WriteString(QStringLiteral("SQL"), StringGrid1->Cells(3, r), v);
  }
  ini.UpdateFile();
}

// Opens the same file again for the ORDER section, so it has to run after GuardarExpresion has
// finished writing. The keys are the list positions 0, 1, 2 and so on.
void TKQBE::GuardarOrdenamiento(const QString& pStFileName) {
  rtl::IniFile ini(brivel::qbe::SavedQueryFile(CarpetaConsultas(), pStFileName),
                   rtl::IniFile::Commit::OnUpdateFile);
  for (int i = 0; i < ListBoxO->count(); ++i)
    ini.WriteString(QStringLiteral("ORDER"), QString::number(i), ListBoxO->item(i)->text());
  ini.UpdateFile();
}

bool TKQBE::BorraConsulta(const QString& pStFileName) {
  return QFile::remove(brivel::qbe::SavedQueryFile(CarpetaConsultas(), pStFileName));
}

void TKQBE::SpdBttnNuevaClick() {
  // Saving reads the cells, so text in an open editor is committed first.
  for (TStringGrid* grid : {StringGrid1, SGAdicContr, SGAdicEmple}) grid->CommitEdit();
  const QString folder = CarpetaConsultas();
  if (!QDir().mkpath(folder))
    throw rtl::EInOutError(QStringLiteral("No se puede crear la carpeta de consultas %1").arg(folder));
  // The next free number: after a deletion the count may name a query that still exists.
  const QString name = brivel::qbe::NextFreeQueryName(folder, FConsultas);
  const QString path = brivel::qbe::SavedQueryFile(folder, name);
  {
    // The entry keeps its file even when there is nothing to write yet.
    QFile file(path);
    // Append creates the file if it is missing and does not truncate one that exists.
    if (!file.open(QIODevice::Append))
      throw rtl::EInOutError(QStringLiteral("No se puede escribir la consulta %1").arg(file.fileName()));
  }
  try {
    GuardarExpresion(name);
    GuardarOrdenamiento(name);
  } catch (const rtl::Exception&) {
    QFile::remove(path);  // a query the disk could not take whole is not left under its name
    throw;
  }
  // Counted after both sections are written, so a failed save leaves the count and the list as
  // they were.
  ++FConsultas;
  {
    const QSignalBlocker block(LstVwConsulta);
    auto* item = new QListWidgetItem(name, LstVwConsulta);
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    item->setData(kNombreRole, name);
  }
  MarcarConsulta(nullptr);
}

// Moves one entry back or forward and loads it. With no current entry it starts at the first; at
// either end it stops instead of wrapping round.
void TKQBE::NavegarConsulta(bool siguiente) {
  LstVwConsulta->setFocus();
  int target = 0;
  if (QListWidgetItem* focused = LstVwConsulta->currentItem()) {
    target = LstVwConsulta->row(focused) + (siguiente ? 1 : -1);
    if (target == -1 || target == FConsultas || target >= LstVwConsulta->count()) return;
  } else if (LstVwConsulta->count() == 0) {
    return;
  }
  LstVwConsulta->setCurrentRow(target);
  LstVwConsulta->item(target)->setSelected(true);
  LstVwConsultaClick();
}

void TKQBE::SpdBttnBorraConsultaClick() {
  QListWidgetItem* item = LstVwConsulta->currentItem();
  // The file goes first: if it cannot be removed, the entry and the count stay, and the list still
  // matches the folder.
  if (!item || !BorraConsulta(item->text())) return;
  --FConsultas;
  // Deleting a QListWidgetItem also takes it out of its list.
  delete item;
}

void TKQBE::LstVwConsultaEdited(QListWidgetItem* item) {
  if (!item) return;
  const QString oldName = item->data(kNombreRole).toString();
  const QString newName = item->text().trimmed();
  // Changes that leave the text alone end here.
  if (oldName == item->text()) return;
  MarcarConsulta(nullptr);
  // If the rename fails the entry gets its old name back, with signals blocked so that this
  // handler is not entered again, and the error goes on to the caller.
  try {
    brivel::qbe::RenameSavedQuery(CarpetaConsultas(), oldName, newName);
  } catch (...) {
    const QSignalBlocker block(LstVwConsulta);
    item->setText(oldName);
    throw;
  }
  const QSignalBlocker block(LstVwConsulta);
  // Shows the trimmed name, which is the one handed to the rename, and stores it as the starting
  // point for the next one.
  item->setText(newName);
  item->setData(kNombreRole, newName);
}
