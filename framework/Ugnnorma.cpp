/*
 * Builds the master form and runs it: tool band, grid with its detail view, audit band and status
 * bar. The constructor only creates the pieces; the first show runs FormCreate, which connects,
 * signs in, checks access, applies the rights, loads the companies and prepares the first query,
 * in that order, since each step uses what the earlier ones stored. Session values live in shared
 * gSt, gBo and gSm variables that the subsystems read through small functions. Button and menu
 * handlers mostly forward to the report, export, filter and record objects. Closing saves the
 * screen, and the destructor detaches the form's hooks.
 */
#include "framework/Ugnnorma.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "controls/BitmapResources.h"
#include "controls/KsCmCod.h"
#include "controls/KsFecha.h"
#include "controls/SessionDateFormat.h"
#include "controls/UBrivelDBgrid.h"
#include "controls/UKNavegador.h"
#include "data/GroupDelete.h"
#include "data/GroupStatements.h"
#include "data/KDatasetLog.h"
#include "data/USClientDataSet.h"
#include "data/USDCOMConnection.h"
#include "data/USDataSource.h"
#include "export/ExportCommands.h"
#include "export/UGnUpdateComandos.h"
#include "framework/ColumnSum.h"
#include "framework/ErrorRouting.h"
#include "framework/HelpDocument.h"
#include "framework/HostHandshake.h"
#include "framework/MasterFormMenus.h"
#include "framework/RecordCommands.h"
#include "framework/ToolbarFlow.h"
#include "framework/UGnAcerc.h"
#include "framework/UserPermissions.h"
#include "framework/WindowPlacement.h"
#include "notes/KNotas.h"
#include "platform/Application.h"
#include "platform/BusyCursor.h"
#include "platform/DesktopServices.h"
#include "platform/InstallRoot.h"
#include "platform/dbctrls/TDBEdit.h"
#include "platform/dbctrls/TDBRadioGroup.h"
#include "platform/report/ReportPreview.h"
#include "qbe/KDBQBE.h"
#include "qbe/MasterFormFilters.h"
#include "reports/DynamicReportCommands.h"
#include "reports/ReportMenus.h"
#include "reports/WordMergeCommands.h"
#include "rtl/DateTimeFormat.h"
#include "rtl/IniFile.h"
#include "rtl/NumberFormat.h"
#include "rtl/Variants.h"

namespace {

// Rights are compared as exact text. A navigator button goes only on "N", so an empty right leaves
// it in place, while the group delete and update entries appear only on "S".
const QString kSi = QStringLiteral("S");
const QString kNo = QStringLiteral("N");

// A size constraint of 0 or less means "no limit", as in the classic form constraints.
int Constraint(int value) {
  return value > 0 ? value : QWIDGETSIZE_MAX;
}

// Makes a flat 28 by 28 button. `left` is just a starting position, because ToolbarFlow moves the
// band's buttons when it lays out the rows. A null `glyph` gives a button without a picture.
QToolButton* SpeedButton(QWidget* parent, const char* name, int left, const QString& hint,
                         const char* glyph) {
  auto* button = new QToolButton(parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setAutoRaise(true);
  button->setGeometry(left, 4, 28, 28);
  button->setToolTip(hint);
  button->setIconSize(QSize(24, 24));
  if (glyph) button->setIcon(brivel::BitmapIcon(QString::fromLatin1(glyph)));
  return button;
}

QLabel* StatusPanel(QWidget* parent, const char* name, int width) {
  auto* panel = new QLabel(parent);
  panel->setObjectName(QString::fromLatin1(name));
  panel->setFrameShape(QFrame::Panel);
  panel->setFrameShadow(QFrame::Sunken);
  // Without its own filled background the label would not show the colour that SetPanelColor puts
  // in the palette.
  panel->setAutoFillBackground(true);
  panel->setContentsMargins(4, 0, 4, 0);
  // A width of 0 sets no minimum; PD uses it, since the layout stretches that panel over the room
  // left.
  if (width > 0) panel->setMinimumWidth(width);
  return panel;
}

void SetPanelColor(QWidget* panel, const QColor& color) {
  QPalette palette = panel->palette();
  palette.setColor(QPalette::Window, color);
  panel->setPalette(palette);
}

const QColor kButtonFace(0xf0, 0xf0, 0xf0);

// A navigator without the buttons of the rights the user lacks; without any right to change, its
// dataset becomes read only.
void RestringirNavegador(TKNavegador& navigator, const QString& modificar, const QString& insertar,
                         const QString& borrar, const QString& consultar) {
  if (consultar == kNo)
    for (TNavigateBtn b :
         {TNavigateBtn::nbFirst, TNavigateBtn::nbPrior, TNavigateBtn::nbNext, TNavigateBtn::nbLast})
      navigator.ShowButton(b, false);
  if (modificar == kNo) {
    // Hiding the Edit button is not enough: with AutoEdit on, typing in a bound control would
    // still start an edit.
    if (navigator.DataSource()) navigator.DataSource()->AutoEdit = false;
    navigator.ShowButton(TNavigateBtn::nbEdit, false);
  }
  if (insertar == kNo) navigator.ShowButton(TNavigateBtn::nbInsert, false);
  if (borrar == kNo) navigator.ShowButton(TNavigateBtn::nbDelete, false);
  // Post and Cancel stay while one of the three rights remains. A user who may only insert, for
  // example, still has to save or drop the new row.
  if (modificar == kNo && insertar == kNo && borrar == kNo) {
    navigator.ShowButton(TNavigateBtn::nbPost, false);
    navigator.ShowButton(TNavigateBtn::nbCancel, false);
    if (navigator.DataSource() && navigator.DataSource()->DataSet())
      navigator.DataSource()->DataSet()->SetReadOnly(true);
  }
}

// The networked server runs on this machine; a port the host named for it is kept (":50051").
QString LocalServerAt(const QString& server) {
  const qsizetype colon = server.lastIndexOf(u':');
  // The text must hold exactly one colon, so an IPv6 address is not cut at its last group.
  // "srv:50051" gives ":50051"; "srv", "srv:0" and "srv:70000" give an empty string.
  if (colon < 0 || server.count(u':') != 1) return QString();
  bool ok = false;
  const int port = server.mid(colon + 1).trimmed().toInt(&ok);
  return ok && port > 0 && port <= 65535 ? QStringLiteral(":%1").arg(port) : QString();
}

}  // namespace

// Creates the widgets, data objects and command objects without contacting the server. The session
// starts with the first showEvent, so code that runs between the two finds no user, rights or
// companies yet.
TfrmFormaMaestro::TfrmFormaMaestro(QWidget* parent) : TFrmCliAncestro(parent) {
  setObjectName(QStringLiteral("frmFormaMaestro"));
  setWindowFlag(Qt::FramelessWindowHint);
  resize(866, 554);
  QFont arial(QStringLiteral("Arial"));
  arial.setPointSize(8);
  setFont(arial);
  CrearComponentes();
}

TfrmFormaMaestro::~TfrmFormaMaestro() {
  FormDestroy();
  // The hooks point at this form.
  TApplication& app = Application();
  app.OnHint = nullptr;
  app.OnException = nullptr;
  if (KDtstLgFrm) KDtstLgFrm->Soltar();
  // The handlers set by InstalarHooks capture this form and would be called on a destroyed object
  // if the dataset outlived it. DBQbe1 must still hold the dataset it had when the hooks were
  // installed, since the saved handlers belong to that one.
  if (DBQbe1 && DBQbe1->Dataset()) {
    DBQbe1->Dataset()->AfterOpen = FAfterOpenAnterior;
    DBQbe1->Dataset()->OnRowsArrived = nullptr;
    DBQbe1->Dataset()->AfterClose = FAfterCloseAnterior;
    DBQbe1->Dataset()->BeforeDelete = FBeforeDeleteAnterior;
  }
}

// --- Layout ---

void TfrmFormaMaestro::CrearComponentes() {
  // The data sources and client datasets come first, because the bars and command objects built
  // further down are handed these pointers.
  dtsFrm = new SDataSource(this);
  dtsFrm->setObjectName(QStringLiteral("dtsFrm"));
  dtsFrm->OnDataChange = [this](TDataSource& source, TField* field) { dtsFrmDataChange(source, field); };
  DCOMCnction = new SDCOMConnection(this);
  DCOMCnction->setObjectName(QStringLiteral("DCOMCnction"));
  // Makes a client dataset owned by the form and bound to the form's connection. `provider` names
  // its provider on the server and differs from the object name.
  auto client = [this](const char* name, const char* provider) {
    auto* cds = new SClientDataSet(this);
    cds->setObjectName(QString::fromLatin1(name));
    cds->SetProviderName(QString::fromLatin1(provider));
    cds->SetRemoteServer(DCOMCnction);
    return cds;
  };
  CdsGnEmpre = client("CdsGnEmpre", "DtsGnEmpre");
  CdsGnEmpre->SetCommandText(
      QStringLiteral("SELECT COD_EMPR,INI_EMPR,NOM_EMPR,BMP_REPO,NIT_EMPR,PAI_EMPR FROM GN_EMPRE "
                     "WHERE COD_EMPR = :PSM_COD_EMPR"));
  // The type is fixed here once; cmbEmpresaChange later only sets the value and reopens the
  // dataset.
  CdsGnEmpre->ParamByName(QStringLiteral("PSM_COD_EMPR")).SetDataType(TFieldType::ftSmallint);
  DtsGnEmpre = new SDataSource(this);
  DtsGnEmpre->setObjectName(QStringLiteral("DtsGnEmpre"));
  DtsGnEmpre->SetDataSet(CdsGnEmpre);
  CdsTemporal = client("CdsTemporal", "DtsPTemporal");
  CdsGnUempr = client("CdsGnUempr", "DtsPGnUempr");
  CdsGnUempr->SetCommandText(QStringLiteral("select * from gn_uempr where cod_usua = :P_COD_USUA"));
  CdsTmpExpExcel = client("CdsTmpExpExcel", "DtsPExpExcel");
  KDtstLgFrm = new TKDatasetLog(this);
  KDtstLgFrm->setObjectName(QStringLiteral("KDtstLgFrm"));
  KDtstLgFrm->SetEnabled(true);
  KDtstLgFrm->SetCloseTime(60000);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // The menus must exist before the steps below: CrearReportes uses MnuReportes and
  // GenerarReportes1, CrearBarra uses QBE1, and CrearOperaciones binds the edit and group entries.
  brivel::CrearMenus(*this);
  layout->setMenuBar(MMnFrm);
  CrearReportes();
  brivel::report::DwAsignarRptPreview({this});
  CrearBarra();
  // Runs after CrearBarra because it binds the copy and paste buttons made there as well as the
  // menu entries.
  CrearOperaciones();
  layout->addWidget(GridPanel1);
  CrearArea();
  // The stretch of 1 gives this area the height that the tool band and the status bar leave over.
  layout->addWidget(PnlFrmPrncpal, 1);
  CrearEstado();
}

void TfrmFormaMaestro::CrearFiltros() {
  // Built once; a second call would connect the buttons twice and run each click two times.
  if (FFiltros) return;
  brivel::qbe::MasterFormPieces pieces;
  pieces.form = this;
  pieces.dataSet = DBQbe1->Dataset();
  pieces.grid = DBGFrm;
  pieces.filterPanel = PnlFiltQbe;
  pieces.mainPanel = PnlMenu;
  pieces.datePanel = PnlFecFilt;
  pieces.filterButton = TBtnFiltro;
  pieces.dateButton = SpFiltroFecha;
  // Company and base SQL are passed as functions because both change with the company box; a value
  // copied here would go stale at the next choice.
  pieces.company = [] { return QString::number(Application().Tag()); };
  pieces.baseSql = [this] { return FSqlBase; };
  FFiltros = std::make_unique<brivel::qbe::MasterFormFilters>(pieces, this);
  FFiltros->CrearControles();
  // Opening the drop-down lists the saved queries and binds them.
  connect(PpFiltro, &QMenu::aboutToShow, this, [this] {
    Application().Run([this] {
      TBtnFiltroClick();
      PpFiltroPopup();
    });
  });
  // The filter buttons are connected here and not in CrearBarra, so a click cannot reach FFiltros
  // before it exists.
  connect(SpFiltroFecha, &QToolButton::clicked, this,
          [this] { Application().Run([this] { SpFiltroFechaClick(); }); });
}

// Creates the band's controls and, at the end, hands them to ToolbarFlow. The coordinates given to
// direct children of PnlMenu are starting positions, while the two buttons inside PnlFiltQbe keep
// theirs. A new button has to be added to one of the groups below, or it stays where it was
// created and may lie under another one.
void TfrmFormaMaestro::CrearBarra() {
  GridPanel1 = new QWidget(this);
  GridPanel1->setObjectName(QStringLiteral("GridPanel1"));
  GridPanel1->setFixedHeight(65);
  auto* band = new QHBoxLayout(GridPanel1);
  band->setContentsMargins(0, 0, 0, 0);
  band->setSpacing(0);
  PnlMenu = new QWidget(GridPanel1);
  PnlMenu->setObjectName(QStringLiteral("PnlMenu"));
  band->addWidget(PnlMenu, 1);
  PnlBriveL = new QWidget(GridPanel1);
  PnlBriveL->setObjectName(QStringLiteral("PnlBriveL"));
  PnlBriveL->setFixedWidth(185);
  band->addWidget(PnlBriveL);
  ImgBrivel = new QLabel(PnlBriveL);
  ImgBrivel->setObjectName(QStringLiteral("ImgBrivel"));
  ImgBrivel->setGeometry(0, 0, 185, 65);
  ImgBrivel->setPixmap(brivel::LoadBitmapResource(QStringLiteral("BRIVEL")));
  ImgBrivel->setToolTip(QStringLiteral("Acerca de BriveL"));
  ImgBrivel->setCursor(Qt::PointingHandCursor);
  ImgBrivel->installEventFilter(this);

  SpdBttnCorreo = SpeedButton(PnlMenu, "SpdBttnCorreo", 2, QStringLiteral("Correo Electrónico"), "CORREO_TB");
  SpeedButton2 = SpeedButton(PnlMenu, "SpeedButton2", 30, QStringLiteral("Copiar Registro"), "COPIAR_TB");
  SpeedButton4 = SpeedButton(PnlMenu, "SpeedButton4", 58, QStringLiteral("Pegar Registro"), "PEGAR_TB");
  spbReporte = SpeedButton(PnlMenu, "spbReporte", 86, QStringLiteral("Imprimir Reporte"), "IMPRIMIR_TB");
  spbPreview =
      SpeedButton(PnlMenu, "spbPreview", 114, QStringLiteral("Presentación Preliminar"), "PRELIMINAR_TB");
  KNvgdrFrm = new TKNavegador(PnlMenu);
  KNvgdrFrm->setObjectName(QStringLiteral("KNvgdrFrm"));
  KNvgdrFrm->setGeometry(142, 4, 252, 28);
  KNvgdrFrm->SetVisibleButtons(
      TKNavegador::Bit(TNavigateBtn::nbFirst) | TKNavegador::Bit(TNavigateBtn::nbPrior) |
      TKNavegador::Bit(TNavigateBtn::nbNext) | TKNavegador::Bit(TNavigateBtn::nbLast) |
      TKNavegador::Bit(TNavigateBtn::nbInsert) | TKNavegador::Bit(TNavigateBtn::nbDelete) |
      TKNavegador::Bit(TNavigateBtn::nbEdit) | TKNavegador::Bit(TNavigateBtn::nbPost) |
      TKNavegador::Bit(TNavigateBtn::nbCancel));
  KNvgdrFrm->SetDataSource(dtsFrm);
  DBQbe1 = new TKSDBQbe(PnlMenu);
  DBQbe1->setObjectName(QStringLiteral("DBQbe1"));
  DBQbe1->setGeometry(394, 4, 28, 28);
  DBQbe1->setToolTip(QStringLiteral("Query By Example"));
  // Filtering stays off until AjustarFormatoFecha knows the session's date format and turns it on.
  DBQbe1->SetPermiteFiltro(false);
  DBQbe1->OnClick = [this] { DBQbe1Click(); };
  QBE1->setEnabled(true);
  connect(QBE1, &QAction::triggered, this, [this] { Application().Run([this] { QBE1Click(); }); });
  SpeedButton1 = SpeedButton(PnlMenu, "SpeedButton1", 422, QStringLiteral("Forma / Tabla"), "FORMATABLA_TB");
  SpdBttnGraph = SpeedButton(PnlMenu, "SpdBttnGraph", 450, QStringLiteral("Cubo / Gráficas"), "GRAFICAS_TB");
  NotasBrivel = new TKNotas(PnlMenu);
  NotasBrivel->setObjectName(QStringLiteral("NotasBrivel"));
  NotasBrivel->move(478, 4);
  SpdBttnReportes =
      SpeedButton(PnlMenu, "SpdBttnReportes", 506, QStringLiteral("Reportes Dinámicos"), "REPORTES_TB");
  SpBAyuda = SpeedButton(PnlMenu, "SpBAyuda", 534, QStringLiteral("Combinación con Word"), "WORD_TB");
  SpExportaExcel = SpeedButton(PnlMenu, "SpExportaExcel", 562, QStringLiteral("Exportar Excel"), "EXCEL_TB");
  spAccessExport =
      SpeedButton(PnlMenu, "spAccessExport", 590, QStringLiteral("Exportar MS Access"), "ACCESS_TB");
  // Commands whose subsystems this screen does not carry yet; the print buttons wait for the
  // screen to bind its report.
  for (QToolButton* later : {spbReporte, spbPreview}) later->setEnabled(false);
  connect(SpBAyuda, &QToolButton::clicked, this, [this] { Application().Run([this] { SpBAyudaClick(); }); });
  // Connects the Excel, Access and mail buttons, so it has to follow their creation above.
  CrearExportaciones();
  connect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
  connect(SpdBttnReportes, &QToolButton::clicked, this,
          [this] { Application().Run([this] { SpdBttnReportesClick(); }); });
  connect(SpdBttnGraph, &QToolButton::clicked, this,
          [this] { Application().Run([this] { SpdBttnGraphClick(); }); });

  cmbEmpresa = new TKsCmbCodigo(PnlMenu);
  cmbEmpresa->setObjectName(QStringLiteral("cmbEmpresa"));
  cmbEmpresa->setGeometry(11, 37, 400, 22);
  cmbEmpresa->setStyleSheet(
      QStringLiteral("QComboBox { color: #000080; font-weight: bold; background: #ffffe1; }"));
  // A change of company closes and reopens queries. The code that fills the box therefore blocks
  // its signals and leaves the one start-up call to ConfigurarQbe.
  connect(cmbEmpresa, &QComboBox::currentIndexChanged, this,
          [this] { Application().Run([this] { cmbEmpresaChange(); }); });
  PnlFiltQbe = new QWidget(PnlMenu);
  PnlFiltQbe->setObjectName(QStringLiteral("PnlFiltQbe"));
  PnlFiltQbe->setGeometry(415, 37, 70, 24);
  TBtnFiltro = new QToolButton(PnlFiltQbe);
  TBtnFiltro->setObjectName(QStringLiteral("TBtnFiltro"));
  TBtnFiltro->setGeometry(0, 0, 40, 22);
  TBtnFiltro->setIcon(brivel::BitmapIcon(QStringLiteral("FILTRO_TB")));
  TBtnFiltro->setToolTip(QStringLiteral("Consultas Guardadas"));
  PpFiltro = new QMenu(TBtnFiltro);
  PpFiltro->setObjectName(QStringLiteral("PpFiltro"));
  TBtnFiltro->setMenu(PpFiltro);
  TBtnFiltro->setPopupMode(QToolButton::InstantPopup);
  SpFiltroFecha = new QToolButton(PnlFiltQbe);
  SpFiltroFecha->setObjectName(QStringLiteral("SpFiltroFecha"));
  SpFiltroFecha->setGeometry(42, 0, 24, 22);
  SpFiltroFecha->setAutoRaise(true);
  SpFiltroFecha->setIcon(brivel::BitmapIcon(QStringLiteral("FECHAFILTRO_TB")));
  SpFiltroFecha->setToolTip(QStringLiteral("Filtro por Fecha de Auditoría"));
  PnlFecFilt = new QFrame(PnlFiltQbe);
  PnlFecFilt->setObjectName(QStringLiteral("PnlFecFilt"));
  PnlFecFilt->setFrameShape(QFrame::StyledPanel);
  PnlFecFilt->setGeometry(0, 0, 292, 26);
  PnlFecFilt->hide();
  SBReglas = new QToolButton(PnlMenu);
  SBReglas->setObjectName(QStringLiteral("SBReglas"));
  SBReglas->hide();
  SBReglasInactivo = new QToolButton(PnlMenu);
  SBReglasInactivo->setObjectName(QStringLiteral("SBReglasInactivo"));
  SBReglasInactivo->hide();
  // Lets eventFilter show each button's tool tip as a hint while the mouse is over it. Only direct
  // children of PnlMenu that exist by now are covered; the navigators' buttons get the filter at
  // the end of FormCreate.
  for (QToolButton* button : PnlMenu->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly))
    button->installEventFilter(this);
  // The command buttons in rows from the left, then the company and the filters.
  const brivel::ToolbarFlow::Group commands{
      {SpdBttnCorreo, SpeedButton2, SpeedButton4, spbReporte, spbPreview, KNvgdrFrm, DBQbe1, SpeedButton1,
       SpdBttnGraph, NotasBrivel, SpdBttnReportes, SpBAyuda, SpExportaExcel, spAccessExport}};
  // The date panel, while shown, follows the filters on their row or the next: never over a button.
  const brivel::ToolbarFlow::Group company{{cmbEmpresa, PnlFiltQbe, PnlFecFilt}, 11, 4, 3};
  // With one row per group and a first row 28 high, the flow reproduces the starting positions:
  // the company box at y = 4 + 28 + 2 + 3 = 37 and the filter panel at x = 11 + 400 + 4 = 415. The
  // flow object belongs to the band and is destroyed with it.
  FToolbar = new brivel::ToolbarFlow(*GridPanel1, *PnlBriveL, {commands, company});
}

// Builds the grid and the scrolling detail area in one layout, where SpeedButton1Click shows one
// and hides the other. The audit band below them is bound to the same data source, so it follows
// the current record in either view.
void TfrmFormaMaestro::CrearArea() {
  PnlFrmPrncpal = new QWidget(this);
  PnlFrmPrncpal->setObjectName(QStringLiteral("PnlFrmPrncpal"));
  auto* main = new QVBoxLayout(PnlFrmPrncpal);
  main->setContentsMargins(0, 0, 0, 0);
  main->setSpacing(0);
  Panel2 = new QWidget(PnlFrmPrncpal);
  Panel2->setObjectName(QStringLiteral("Panel2"));
  main->addWidget(Panel2, 1);
  auto* inner = new QVBoxLayout(Panel2);
  inner->setContentsMargins(0, 0, 0, 0);
  PnlGrdFrm = new QFrame(Panel2);
  PnlGrdFrm->setObjectName(QStringLiteral("PnlGrdFrm"));
  inner->addWidget(PnlGrdFrm, 1);
  auto* grid = new QVBoxLayout(PnlGrdFrm);
  // The top and bottom margins make up the 8 pixels counted at the end of the minimum height
  // below; change both together.
  grid->setContentsMargins(4, 4, 4, 4);
  DBGFrm = new TBrivelDBgrid(PnlGrdFrm);
  DBGFrm->setObjectName(QStringLiteral("DBGFrm"));
  DBGFrm->SetColorFilaA(TBrivelDBgrid::ColorFromNumber(16514043));
  DBGFrm->SetColorFilaB(TBrivelDBgrid::InfoBackgroundColor());
  DBGFrm->SetColorFoco(TBrivelDBgrid::ColorFromNumber(16744448));
  DBGFrm->SetDataSource(dtsFrm);
  // The grid's keys pass through DBGFrmKeyDown and DBGFrmKeyPress before the grid sees them.
  DBGFrm->installEventFilter(this);
  // Connected after the default colours are set. FormCreate clears the flag again at its end, so
  // colours changed during start-up do not bring up the save question on closing.
  connect(DBGFrm, &TBrivelDBgrid::ColorsChanged, this, [this] { FColoresCambiados = true; });
  connect(DBGFrm, &QAbstractItemView::doubleClicked, this, [this] { DBGFrmDblClick(); });
  grid->addWidget(DBGFrm);
  // The smallest window still shows a few rows under the titles and the scroll bar.
  constexpr int kRowsAtMinimum = 6;
  // (the titles' size is known only once they have a model: they are taken as two text lines)
  PnlGrdFrm->setMinimumHeight(
      2 * DBGFrm->fontMetrics().height() + kRowsAtMinimum * DBGFrm->verticalHeader()->defaultSectionSize() +
      DBGFrm->horizontalScrollBar()->sizeHint().height() + 2 * DBGFrm->frameWidth() + 8);
  ScBFrm = new QScrollArea(PnlGrdFrm);
  ScBFrm->setObjectName(QStringLiteral("ScBFrm"));
  ScBFrm->setWidgetResizable(true);
  // Created without a parent because setWidget hands it over to the scroll area, which then owns
  // it.
  auto* detail = new QWidget;
  detail->setObjectName(QStringLiteral("ScBFrmContenido"));
  ScBFrm->setWidget(detail);
  ScBFrm->hide();
  grid->addWidget(ScBFrm);

  pnlAuditor = new QFrame(PnlFrmPrncpal);
  pnlAuditor->setObjectName(QStringLiteral("pnlAuditor"));
  pnlAuditor->setFixedHeight(38);
  pnlAuditor->setFrameShape(QFrame::StyledPanel);
  auto* audit = new QHBoxLayout(pnlAuditor);
  audit->setContentsMargins(8, 2, 8, 2);
  // Adds a label and a read-only edit to the audit band. `name` serves both as object name and as
  // field name, so renaming the control would also bind it to another field.
  auto edit = [this, audit](const char* name, const QString& caption, int width) {
    audit->addWidget(new QLabel(caption, pnlAuditor));
    auto* box = new TDBEdit(pnlAuditor);
    box->setObjectName(QString::fromLatin1(name));
    box->SetDataSource(dtsFrm);
    box->SetDataField(QString::fromLatin1(name));
    box->SetReadOnly(true);
    box->setFixedWidth(width);
    audit->addWidget(box);
    return box;
  };
  EdtActUsua = edit("act_usua", QStringLiteral("Usuario"), 90);
  EdtActUsua->setMaxLength(8);
  EdtActHora = edit("act_hora", QStringLiteral("Fecha"), 140);
  RgActEsta = new TDBRadioGroup(pnlAuditor);
  RgActEsta->setObjectName(QStringLiteral("act_esta"));
  RgActEsta->setFlat(true);
  // The three states side by side in the band.
  if (auto* row = qobject_cast<QBoxLayout*>(RgActEsta->layout())) {
    row->setDirection(QBoxLayout::LeftToRight);
    row->setContentsMargins(8, 0, 0, 0);
  }
  // Items and values pair up by position: a stored "A" marks Adicionó, "M" Modificó and "T"
  // Temporal. Both lists must keep the same order.
  RgActEsta->SetItems({QStringLiteral("Adicionó"), QStringLiteral("Modificó"), QStringLiteral("Temporal")});
  RgActEsta->SetValues({QStringLiteral("A"), QStringLiteral("M"), QStringLiteral("T")});
  RgActEsta->SetDataSource(dtsFrm);
  RgActEsta->SetDataField(QStringLiteral("act_esta"));
  // Read only: the audit state is the server's.
  RgActEsta->setAttribute(Qt::WA_TransparentForMouseEvents);
  // The attribute above stops the mouse; without focus the keyboard cannot change the choice
  // either.
  RgActEsta->setFocusPolicy(Qt::NoFocus);
  audit->addWidget(RgActEsta);
  audit->addStretch(1);
  main->addWidget(pnlAuditor);
}

void TfrmFormaMaestro::CrearEstado() {
  auto* bar = new QWidget(this);
  bar->setObjectName(QStringLiteral("PnlEstado"));
  auto* status = new QHBoxLayout(bar);
  status->setContentsMargins(2, 1, 2, 1);
  status->setSpacing(2);
  Panel4 = StatusPanel(bar, "Panel4", 110);
  PD = StatusPanel(bar, "PD", 0);
  pnlUsuario = StatusPanel(bar, "pnlUsuario", 140);
  pnlPrograma = StatusPanel(bar, "pnlPrograma", 80);
  pnlEmpresa = StatusPanel(bar, "pnlEmpresa", 60);
  pnlMotor = StatusPanel(bar, "pnlMotor", 70);
  pnlMotor->setAlignment(Qt::AlignCenter);
  status->addWidget(Panel4);
  status->addWidget(PD, 1);
  status->addWidget(pnlUsuario);
  status->addWidget(pnlPrograma);
  status->addWidget(pnlEmpresa);
  status->addWidget(pnlMotor);
  // The cast relies on CrearComponentes having given the form a QVBoxLayout. The bar ends up at
  // the bottom because this method is called last.
  static_cast<QVBoxLayout*>(layout())->addWidget(bar);
  // pnlMotor is left out here and in ColoresEstado, because its colour shows the database engine.
  for (QLabel* panel : {Panel4, PD, pnlUsuario, pnlPrograma, pnlEmpresa}) SetPanelColor(panel, kButtonFace);
}

// Limits the form to the space its host gives, less a fixed allowance. Alto 600 and Ancho 800 give
// at most 582 by 798; an Alto of 18 or less, or an Ancho of 2 or less, removes that limit.
void TfrmFormaMaestro::CambiarTamano(int Alto, int Ancho) {
  setMaximumHeight(Constraint(Alto - 18));
  setMaximumWidth(Constraint(Ancho - 2));
}

// Changes the height limit alone; a width limit set by CambiarTamano stays in force.
void TfrmFormaMaestro::CambiarAltura(int Alto) {
  setMaximumHeight(Constraint(Alto - 18));
}

// The title is kept by the notes control, which CrearBarra creates, so this must not be called
// earlier. CrearReportes runs before that and for this reason passes the title as a function.
QString TfrmFormaMaestro::TituloForma() const {
  return NotasBrivel->TituloForma();
}

// Calls a server function over the form's own connection. Both out values are cleared first, so
// nothing from an earlier call remains in them; a result of 1 means failure, with the text in
// `error`.
int TfrmFormaMaestro::ExecRemoteFunction(const QString& functionName, const QVariant& arguments,
                                         QVariant& results, QString& error) {
  error.clear();
  results = QVariant();
  return ExecRemoteFunctionTS(*DCOMCnction, functionName, error, results, arguments);
}

// --- Start-up ---

void TfrmFormaMaestro::showEvent(QShowEvent* event) {
  TFrmCliAncestro::showEvent(event);
  if (startupDone_) return;
  // Set before FormCreate runs, because its message boxes process events and a second show event
  // in that time would start the session again.
  startupDone_ = true;
  Application().Run([this] { FormCreate(); });
}

// Runs the start-up once, and the order counts. Parameters fill the connection before it is
// opened, the hooks are in place before the first query, and the rights are applied before the
// user can act. An exception from the sign-in leaves the remaining steps undone.
void TfrmFormaMaestro::FormCreate() {
  const QStringList addresses = brivel::Desktop().IPv4Addresses();
  // The first IPv4 address is sent with the sign-in; a machine that reports none sends the
  // loopback address.
  gStIpCliente = addresses.isEmpty() ? QStringLiteral("127.0.0.1") : addresses.first();
  gStSqlExcel.clear();
  AsignarGlyphs();
  IniciarParametros();
  InstalarHooks();
  {
    brivel::BusyCursor busy;
    DCOMCnction->SetConnected(true);
  }
  // Under the other protocols the connection goes to a server on this machine, as
  // IniciarParametros arranges. This call passes the application server's real name on to it, and
  // must come before the sign-in.
  if (gStProtocolo != QLatin1String("DCOM")) {
    QVariantList args{gStProtocolo, gStServidor};
    DCOMCnction->Invoke(QStringLiteral("Set_Appserver"), args);
  }
  const QVariantList d = IniciarSesion();
  // The reply is read by position, and a position it does not have yields an empty value instead
  // of an index error. Such a value reads as empty text or false, so a reply without position 6
  // takes the branch for a missing company file.
  auto at = [&d](int i) { return i < d.size() ? d.at(i) : QVariant(); };
  pnlPrograma->setText(gStNomProg);
  PLsGn_LiberarEstructura(Lista);
  gVaPortapapeles = rtl::VarArrayCreate(0, 1);
  // Marks the menus of stored reports, graphs and Word merges as not loaded; the first DBQbe1Click
  // loads them and clears the mark.
  Bandera = true;
  gStMaquina = brivel::Desktop().ComputerName().left(gWrTamano);
  // A refusal ends the program here, before the rights, companies and queries are touched. The
  // return is needed because the rest of the method would otherwise still run.
  if (!ValidarAcceso(at(3), at(4), at(5))) {
    Application().Terminate();
    return;
  }
  Application().SetTitle(TituloForma());
  gStMotor = rtl::VarToStr(at(0));
  // The user type from the server replaces the one given at the start. AplicarPermisos uses the
  // new value, so it has to come after this line, while the hand-shake in ValidarAcceso has
  // already used the earlier one.
  gStTipoUsuario = rtl::VarToStr(at(11));
  AplicarPermisos();
  brivel::RestaurarPantalla(*this, DBGFrm, gStNomProg, gStCodUsua);
  // The notes control needs server, user and form name before ExistenNotas is asked further down.
  NotasBrivel->SetServidor(DCOMCnction);
  NotasBrivel->SetUsuario(gStCodUsua);
  NotasBrivel->SetForma(objectName());
  NotasBrivel->SetHint(QStringLiteral("Notas ") + Application().Title());
  if (!at(6).toBool()) {
    brivel::Desktop().MessageBox(
        QStringLiteral("No encontró el archivo del sistema de empresas. Verifique!!!"), QString(),
        brivel::MsgIcon::Error, brivel::MsgButtons::Ok);
  } else {
    // The box is filled and positioned without running its change handler. The date format and the
    // filters are set next, and only then does ConfigurarQbe run the first query with them.
    CargarEmpresas(rtl::VarToStr(at(7)), rtl::VarToStr(at(8)));
    SeleccionarEmpresa();
    AjustarFormatoFecha(rtl::VarToStr(at(13)));
    CrearFiltros();
    ConfigurarQbe();
    setCursor(QCursor(Qt::ArrowCursor));
    brivel::SetScreenCursor(5, brivel::LoadCursorResource(QStringLiteral("AYUDA")));  // the help cursor
    // These steps follow ConfigurarQbe, which has by then prepared the form's dataset. A screen
    // without a dataset skips them.
    if (TDataSet* ds = dtsFrm->DataSet()) KDtstLgFrm->SetDataSet(ds);
    KDtstLgFrm->SetEnabled(true);
    KDtstLgFrm->SetUsuario(gStCodUsua);
    FRegistro->SetCopyPaste(false);
    // The button shows a different picture when this form already has notes.
    NotasBrivel->SetGlyph(NotasBrivel->ExistenNotas() ? QStringLiteral("NOTASB") : QStringLiteral("NOTAS"));
    brivel::AsignarBitmapsMenu(*this);
    brivel::CrearMenuHerramientas(*this);
    // Fills Lista from the dataset's structure. The group update holds a pointer to this same
    // list, so it is refilled in place and never replaced by another object.
    if (TDataSet* ds = dtsFrm->DataSet()) PLsGn_GenerarEstructura(*ds, Lista, DBQbe1->SQLUpperCase());
    CrearPopupGrilla();
    gStSvrVersion = rtl::VarToStr(at(9));
    gStSvrDate = rtl::VarToStr(at(10));
    gVaSesionServidor = at(12);
    // A reply of 14 items or fewer keeps the present value, and so does the next line for 15 or
    // fewer; reading through `at` would overwrite it with an empty one.
    if (d.size() > 14) gSmCantHilos = rtl::VarToInt(at(14));
    if (d.size() > 15) gBoTraza = at(15).toBool();
    MostrarInfoBD(rtl::VarToStr(at(0)), rtl::VarToStr(at(1)), rtl::VarToStr(at(2)));
  }
  // Done last so that navigators a screen added to its detail area are found too. It gives their
  // buttons the same hover hints as the tool band.
  for (TKNavegador* navigator : findChildren<TKNavegador*>())
    for (TNavButton* button : navigator->findChildren<TNavButton*>()) button->installEventFilter(this);
  FColoresCambiados = false;
}

void TfrmFormaMaestro::AsignarGlyphs() {
  NotasBrivel->SetGlyph(QStringLiteral("NOTAS"));
  for (TKsFecha* picker : findChildren<TKsFecha*>())
    picker->setIcon(brivel::BitmapIcon(QStringLiteral("Fecha")));
  // The loop covers the further query buttons a screen may hold; the form's own DBQbe1 is passed
  // over and keeps its picture.
  for (TKSDBQbe* qbe : findChildren<TKSDBQbe*>())
    if (qbe != DBQbe1) qbe->setIcon(brivel::BitmapIcon(QStringLiteral("QBE")));
  for (TKNavegador* navigator : findChildren<TKNavegador*>()) {
    navigator->setFixedHeight(28);
    // Default hints go only to a navigator without any, so texts set by a screen are kept.
    if (navigator->Hints().isEmpty()) navigator->SetHints(TKNavegador::DefaultHints());
  }
}

// Turns the start parameters into session values and connection settings. It makes no server call
// itself, and it has to run before the connection is opened and before IniciarSesion reads the
// user, company and type.
void TfrmFormaMaestro::IniciarParametros() {
  gStUsuarioWindows = brivel::Desktop().UserName().left(255);
  // Decides whether the program was started to show particular records. gBoCriterioIni then steers
  // ValidarAcceso, cmbEmpresaChange and ConfigurarQbe; without a dataset the criteria are not
  // judged.
  FCriterioInicial = std::make_unique<brivel::qbe::StartupCriteria>(gLsTokens);
  if (DBQbe1->Dataset()) FCriterioInicial->Judge(*DBQbe1->Dataset());
  gBoCriterioIni = FCriterioInicial->Applies();
  // Cleared first because these variables are shared: a value left in them would otherwise be used
  // when the matching start parameter is empty.
  gStCodUsua.clear();
  gStPassWord.clear();
  gStCodEmpr.clear();
  if (!gStUsuarioIni.isEmpty()) {
    gStCodUsua = gStUsuarioIni;
    pnlUsuario->setText(gStUsuarioWindows + u':' + gStCodUsua);
    NotasBrivel->SetUsuario(gStCodUsua);
  }
  if (!gStClaveIni.isEmpty()) gStPassWord = gStClaveIni;
  if (!gStTipoUsuario.isEmpty()) {
    const brivel::UserType type = brivel::ParseUserType(gStTipoUsuario);
    gSmPosTipo = type.position;
    // The same company is stored twice. gStCodEmpr follows the company box, while gStCodEmprIni
    // keeps the starting one, with which cmbEmpresaChange compares to colour the status bar.
    gStCodEmpr = gStCodEmprIni = type.companyCode;
    gStTipoUsua = type.letter;
  }
  // The settings for DCOM are written first, with the networked ones emptied; any other protocol
  // then overwrites them in the block below.
  DCOMCnction->SetComputerName(gStServidor);
  DCOMCnction->SetServerGUID(gStServerGUID);
  DCOMCnction->SetServerName(gStServerName);
  DCOMCnction->SetServerGUIDNet(QString());
  DCOMCnction->SetServerNameNet(QString());
  DCOMCnction->SetPublicKeyToken(QString());
  if (gStProtocolo != QLatin1String("DCOM")) {
    // The connection goes to this machine, with the port taken from the server name: "srv:50051"
    // becomes ":50051". FormCreate sends the full name later through Set_Appserver.
    DCOMCnction->SetComputerName(LocalServerAt(gStServidor));
    DCOMCnction->SetServerGUID(gStServerGUIDNet);
    DCOMCnction->SetServerGUIDNet(gStServerGUIDNet);
    DCOMCnction->SetServerName(gStServerNameNet);
    DCOMCnction->SetServerNameNet(gStServerNameNet);
    DCOMCnction->SetPublicKeyToken(gStPublicKeyToken);
  }
}

// Puts the form's handlers on the application and on the query's dataset, keeping the dataset's
// earlier ones to call them in turn. It must run once only: a second run would save the form's own
// handler as the earlier one, and each open would then call itself without end.
void TfrmFormaMaestro::InstalarHooks() {
  TApplication& app = Application();
  app.OnHint = [this] { MostrarAyuda(); };
  app.OnException = [this](const std::exception* error) { AppException(error); };
  if (TDataSet* ds = DBQbe1->Dataset()) {
    FAfterOpenAnterior = ds->AfterOpen;
    ds->AfterOpen = [this](TDataSet& dataSet) { AfterOpenMaestro(dataSet); };
    // Unlike its neighbours this handler replaces what was there without keeping it, and the
    // destructor sets it to null.
    ds->OnRowsArrived = [this](TDataSet& dataSet) { MostrarRegistros(dataSet); };
    // A closed dataset (also one whose query the server refused) shows no rows.
    FAfterCloseAnterior = ds->AfterClose;
    ds->AfterClose = [this](TDataSet& dataSet) {
      Panel4->setText(QStringLiteral("Registros: 0"));
      if (FAfterCloseAnterior) FAfterCloseAnterior(dataSet);
    };
    FBeforeDeleteAnterior = ds->BeforeDelete;
    ds->BeforeDelete = [this](TDataSet& dataSet) { BeforeDeleteMaestro(dataSet); };
  }
  // BeforeDeleteMaestro already asks before a delete; with the navigator's own question on, the
  // user would be asked twice.
  KNvgdrFrm->ConfirmDelete = false;
  gBoActivarSound = false;
}

// Signs in with a positional argument list, so the order of the eight values is part of the
// agreement with the server. The call writes the reply into the second argument and an error text
// into the third. A result of 1 throws, which stops FormCreate before it reads a session that does
// not exist.
QVariantList TfrmFormaMaestro::IniciarSesion() {
  const QVariantList p{gStSesion,  gStCodUsua,   gStPassWord, gStTipoUsua, rtl::StrToInt(gStCodEmpr),
                       gStNomProg, gStIpCliente, gStProtocolo};
  QVariantList args{rtl::VarArrayOf(p), rtl::VarArrayOf({}), QString()};
  const int result = rtl::VarToInt(DCOMCnction->Invoke(QStringLiteral("ProgramLogin"), args));
  if (result == 1)
    throw rtl::Exception(QStringLiteral("Error al iniciar sesión: ") + rtl::VarToStr(args.at(2)));
  return rtl::VarArrayItems(args.at(1));
}

// Decides whether the screen may go on. No user, or a session denied by the server, gives false
// after a message. Otherwise the result is true, and the host window is told about this form when
// the hand-shake holds or when the program was started with a criterion.
bool TfrmFormaMaestro::ValidarAcceso(const QVariant& mensaje, const QVariant& denegado, const QVariant&) {
  brivel::DesktopServices& desktop = brivel::Desktop();
  if (gStCodUsua.isEmpty()) {
    desktop.MessageBox(QStringLiteral("BriveL\rNo Existe Usuario de Conexión a BriveL!!"), QString(),
                       brivel::MsgIcon::Error, brivel::MsgButtons::Ok);
    return false;
  }
  const brivel::AdmonHandshake handshake = brivel::LeerHandleAdmon(gStNomProg, gStTipoUsuario, gSmPosTipo);
  // The window handle is kept only when the key was found; MostrarAdmonTareas uses it later to
  // bring that window forward.
  if (handshake.keyFound) gHdAdmon = handshake.admon;
  const LPARAM none = 0;
  const WPARAM self = static_cast<WPARAM>(HandleToInt(HandleOf(this)));
  bool answer = true;
  // A denied session is refused even when the host's hand-shake holds: a screen started without
  // its session would only answer every query with "Debe iniciar sesión".
  if (handshake.holds && !denegado.toBool()) {
    SendMessage(gHdAdmon, brivel::WM_BRIVEL_FORMA, self, none);
  } else if (denegado.toBool()) {
    // If the server's text cannot be converted or shown, a fixed message takes its place, so the
    // user still learns why the screen closes.
    try {
      desktop.MessageBox(QStringLiteral("BriveL\r") + rtl::VarToStr(mensaje), TituloForma(),
                         brivel::MsgIcon::Error, brivel::MsgButtons::Ok);
    } catch (const rtl::Exception&) {
      desktop.MessageBox(
          QStringLiteral("BriveL\rVerifique Permisos de Usuarios y Empresas. Bloqueado Acceso!"),
          TituloForma(), brivel::MsgIcon::Error, brivel::MsgButtons::Ok);
    }
    answer = false;
  } else if (gBoCriterioIni) {
    // The links are written before the message goes out, so they are already there when the
    // receiving window handles it.
    brivel::EscribirVinculos(Application().Title());
    gHdAdmon = FindWindow(QStringLiteral("TFrmAdmon"));
    SendMessage(gHdAdmon, brivel::WM_BRIVEL_VINCULO, self, none);
  }
  brivel::BorrarClavePrograma(gStNomProg);
  return answer;
}

// Applies the user's rights to the buttons and menus and then publishes them for later checks. It
// has to follow CrearOperaciones, which enables the copy, paste and group commands without looking
// at rights.
void TfrmFormaMaestro::AplicarPermisos() {
  gBoAuditor = false;
  const brivel::Permissions p = brivel::ComputePermissions(gStTipoUsuario, gSmPosTipo);
  if (p.applied) {
    gBoAuditor = p.auditor;
    RestringirNavegador(*KNvgdrFrm, p.modificar, p.insertar, p.borrar, p.consultar);
    // A paste inserts a record: without the right to insert it could only fail.
    if (p.insertar == kNo) {
      SpeedButton4->setEnabled(false);
      Pegar1->setEnabled(false);
    }
    if (p.consultar == kNo) {
      DBQbe1->setEnabled(false);
      QBE1->setEnabled(false);
    }
    if (p.imprimir == kNo) {
      for (QToolButton* button :
           {spbReporte, spbPreview, SpdBttnGraph, SpdBttnReportes, SpExportaExcel, spAccessExport})
        button->setEnabled(false);
      Imprimir3->setEnabled(false);
      Imprimir1->setEnabled(false);
      PrepararPgina1->setEnabled(false);
    }
    // Covers the navigators in the detail area. The main navigator lies outside ScBFrm and was
    // treated above.
    AplicarPermisosControles(ScBFrm, p.modificar, p.insertar, p.borrar, p.consultar);
    // A submenu stays visible while one of its two entries does: with delRegistro "S" and
    // delGeneral "N" it opens with LogRegistro1 alone.
    BorradoenGrupo1->menuAction()->setVisible(p.delRegistro == kSi || p.delGeneral == kSi);
    LogRegistro1->setVisible(p.delRegistro == kSi);
    LogGeneral1->setVisible(p.delGeneral == kSi);
    ActualizacionenGrupo1->menuAction()->setVisible(p.updRegistro == kSi || p.updGeneral == kSi);
    LogRegistro2->setVisible(p.updRegistro == kSi);
    LogGeneral2->setVisible(p.updGeneral == kSi);
  }
  // Copied even when nothing was applied to the controls. ReglaDatosVacios, DBGFrmKeyDown and the
  // functions given to the report and group commands read these values later.
  gStPermModificar = p.modificar;
  gStPermInsertar = p.insertar;
  gStPermBorrar = p.borrar;
  gStPermConsultar = p.consultar;
  gStPermImprimir = p.imprimir;
  gStPermUpdRegistro = p.updRegistro;
  gStPermUpdGeneral = p.updGeneral;
  gStPermDelRegistro = p.delRegistro;
  gStPermDelGeneral = p.delGeneral;
  // Remembers the navigator's buttons as the rights left them.
  BtnNavigator = KNvgdrFrm->VisibleButtons();
}

void TfrmFormaMaestro::AplicarPermisosControles(QWidget* parent, const QString& modificar,
                                                const QString& insertar, const QString& borrar,
                                                const QString& consultar) {
  // The search goes through all levels below `parent`, so navigators inside nested panels are
  // restricted as well.
  for (TKNavegador* navigator : parent->findChildren<TKNavegador*>())
    RestringirNavegador(*navigator, modificar, insertar, borrar, consultar);
}

// Fills the company box from two comma-separated lists that pair up by position. Codes "1,2,3"
// with names "Uno,Dos" give three entries, the last with code 3 and an empty name. An empty name
// keeps its place in the list so that the names after it do not move up.
void TfrmFormaMaestro::CargarEmpresas(const QString& codigos, const QString& nombres) {
  // Without the blocker, adding the first entry could select it and run cmbEmpresaChange before
  // the start-up is ready for it.
  const QSignalBlocker quiet(cmbEmpresa);
  cmbEmpresa->ClearItems();
  const QStringList codes = codigos.split(u',', Qt::SkipEmptyParts);
  const QStringList names = nombres.split(u',');
  for (int i = 0; i < codes.size(); ++i)
    cmbEmpresa->AddItem(i < names.size() ? names.at(i).trimmed() : QString(), codes.at(i).trimmed());
}

void TfrmFormaMaestro::SeleccionarEmpresa() {
  const QSignalBlocker quiet(cmbEmpresa);
  const int index = cmbEmpresa->IndexOfCodigo(gStCodEmpr);
  // Falls back to the first company when the session's code is not in the list, and to no
  // selection when the list is empty.
  cmbEmpresa->setCurrentIndex(index >= 0 ? index : (cmbEmpresa->count() > 0 ? 0 : -1));
  // The application's tag carries the current company as a number; the filters and the
  // AsignaEmpresa call read it from there.
  Application().SetTag(cmbEmpresa->Codigo().toInt());
}

void TfrmFormaMaestro::AjustarFormatoFecha(const QString& formato) {
  gStDateFormat = formato;
  // Set once for the whole session: nothing else switches the process format afterwards.
  brivel::FijarFormatoFechaSesion(formato);
  Application().SetUpdateFormatSettings(false);
  // DBQbe1 is set by itself, because the loop below looks no deeper than a component's direct
  // children and this button sits inside the band's panels.
  DBQbe1->SetPermiteFiltro(true);
  DBQbe1->SetFormatoFecha(formato);
  for (QObject* component : Application().Components()) {
    if (auto* qbe = qobject_cast<TKSDBQbe*>(component)) qbe->SetFormatoFecha(formato);
    for (TKSDBQbe* qbe : component->findChildren<TKSDBQbe*>(Qt::FindDirectChildrenOnly))
      qbe->SetFormatoFecha(formato);
  }
  QDateTime fecha;
  // A client date that cannot be read as a date keeps its text unchanged.
  if (rtl::TryStrToDateTime(gStFechaCliente, fecha)) gStFechaCliente = rtl::FormatDateTime(formato, fecha);
}

// Prepares the first query. Without a starting criterion the form opens with no rows, since
// cmbEmpresaChange adds a condition that is never true, and the user then queries. With one,
// FFiltros applies it and the rows appear at once.
void TfrmFormaMaestro::ConfigurarQbe() {
  DBQbe1->Inicializar(gBoAuditor);
  cmbEmpresaChange();
  if (!gBoCriterioIni) {
    // Opens the dataset only if the company change has not already left it open.
    if (TDataSet* ds = dtsFrm->DataSet(); ds && !ds->Active()) ds->Open();
    // The audit columns are added before FormCreate builds the grid's popup menu, so they are
    // listed there too.
    if (gBoAuditor) AgregarColumnasAuditoria();
    // A criterion that was given but refused does not stop the start: the form opens without rows
    // and this message gives the reason.
    if (!FCriterioInicial->Refusal().isEmpty())
      brivel::Desktop().MessageBox(FCriterioInicial->Refusal(), TituloForma(), brivel::MsgIcon::Error,
                                   brivel::MsgButtons::Ok);
  } else {
    FFiltros->AplicarCriterioInicial(*DBQbe1, *FCriterioInicial, gStCodEmprIni);
  }
}

// --- Query by example ---

void TfrmFormaMaestro::QBE1Click() {
  DBQbe1->Click();
}

// Runs on a click of the query button and brings the grid to the front, so the result is seen even
// when the detail view was open.
void TfrmFormaMaestro::DBQbe1Click() {
  if (Bandera) {
    // Deferred from start-up: one round trip for the stored designs, when first needed.
    CargarMenuReportes();
    CargarMenuGraficas();
    CargarMenuWord();
    // Cleared after the three loads, so if one of them throws, the next click tries again.
    Bandera = false;
  }
  DBGFrm->setTabKeyNavigation(!DBGFrm->tabKeyNavigation());
  ScBFrm->hide();
  DBGFrm->show();
  DBGFrm->setFocus();
  DBGFrm->viewport()->update();
}

// --- Dynamic reports and graphs (their logic lives with the reports subsystem) ---

void TfrmFormaMaestro::CrearReportes() {
  // Dataset, user, title and rights are passed as functions because this runs in the constructor,
  // before any of them is known. The report objects thus read the value valid at the time of each
  // click.
  brivel::reports::DynamicReportScreen s;
  s.form = this;
  s.connection = DCOMCnction;
  s.cdsTemporal = CdsTemporal;
  s.dataSet = [this] { return dtsFrm->DataSet(); };
  s.programName = [] { return gStNomProg; };
  s.userCode = [] { return gStCodUsua; };
  s.formTitle = [this] { return TituloForma(); };
  s.auditor = [] { return gBoAuditor; };
  s.canDelete = [] { return gStPermBorrar != kNo; };
  s.reportsMenu = MnuReportes;
  s.graphsMenu = MnuGraficas;
  // Takes a copy of `s`, so it must stand before the next statement, which moves `s` away.
  FWord = std::make_unique<brivel::reports::WordMergeCommands>(s, MnuWord);
  FReportes = std::make_unique<brivel::reports::DynamicReportCommands>(std::move(s));
  GenerarReportes1->setEnabled(true);
  connect(GenerarReportes1, &QAction::triggered, this,
          [this] { Application().Run([this] { GenerarReportes1Click(); }); });
}

void TfrmFormaMaestro::SpdBttnReportesClick() {
  FReportes->SpdBttnReportesClick();
}
void TfrmFormaMaestro::ClickReporteDinamico(QAction* item) {
  // Only the caption is handed on, so it has to identify the report by itself.
  // ClickCombinacionWord and MyPopupHandler work the same way.
  FReportes->ClickReporteDinamico(item->text());
}
void TfrmFormaMaestro::EliminarReportesDinamicos1Click() {
  FReportes->EliminarReportesDinamicos1Click();
}
void TfrmFormaMaestro::EditarReporteDinamicos1Click() {
  FReportes->EditarReporteDinamicos1Click();
}
void TfrmFormaMaestro::CargarMenuReportes() {
  FReportes->CargarMenuReportes();
}
void TfrmFormaMaestro::CargarMenuGraficas() {
  FReportes->CargarMenuGraficas();
}
void TfrmFormaMaestro::SpdBttnGraphClick() {
  FReportes->SpdBttnGraphClick();
}
void TfrmFormaMaestro::Eliminar2Click() {
  FReportes->Eliminar2Click();
}
void TfrmFormaMaestro::EditarGraficaDinamicaClick() {
  FReportes->EditarGraficaDinamicaClick();
}
void TfrmFormaMaestro::GenerarReportes1Click() {
  FReportes->GenerarReportes1Click();
}
int TfrmFormaMaestro::NumeroItemMenu(const QString& caption) {
  // The leading :: selects the free function; without it the method would call itself without end.
  return ::NumeroItemMenu(caption);
}
void TfrmFormaMaestro::SpBAyudaClick() {
  FWord->SpBAyudaClick();
}
void TfrmFormaMaestro::ClickCombinacionWord(QAction* item) {
  FWord->ClickCombinacionWord(item->text());
}
void TfrmFormaMaestro::EliminarCombinacionWord1Click() {
  FWord->EliminarCombinacionWord1Click();
}
void TfrmFormaMaestro::EditarCombinacionWord1Click() {
  FWord->EditarCombinacionWord1Click();
}
void TfrmFormaMaestro::CargarMenuWord() {
  FWord->CargarMenuWord();
}

// --- Exports and mail (their logic lives with the export subsystem) ---

void TfrmFormaMaestro::CrearExportaciones() {
  // Called from CrearBarra once the three buttons exist. As with the reports, session values are
  // passed as functions, since the sign-in has not happened yet.
  brivel::exporting::ExportScreen s;
  s.form = this;
  s.connection = DCOMCnction;
  s.exportQuery = CdsTmpExpExcel;
  // Gives null when the screen has no dataset or one that is not a client dataset.
  s.dataSet = [this]() -> TClientDataSet* { return dynamic_cast<TClientDataSet*>(dtsFrm->DataSet()); };
  s.exportSql = [this] { return gStSqlExcel; };
  s.userType = [] { return gStTipoUsua; };
  s.auditor = [] { return gBoAuditor; };
  s.programName = [] { return gStNomProg; };
  s.userCode = [] { return gStCodUsua; };
  s.password = [] { return gStPassWord; };
  s.companyCode = [] { return gStCodEmpr; };
  s.arbol = [this] { return DtmGnArbol; };
  FExportar = std::make_unique<brivel::exporting::ExportCommands>(std::move(s));
  // Pairs each button with its handler, so that the three share one connection through
  // Application().Run.
  for (auto [button, handler] : {std::pair{SpExportaExcel, &TfrmFormaMaestro::SpBExcelClick},
                                 {spAccessExport, &TfrmFormaMaestro::spAccessExportClick},
                                 {SpdBttnCorreo, &TfrmFormaMaestro::SpdBttnCorreoClick}})
    connect(button, &QToolButton::clicked, this,
            [this, handler] { Application().Run([this, handler] { (this->*handler)(); }); });
}

void TfrmFormaMaestro::SpBExcelClick() {
  FExportar->SpBExcelClick();
}
void TfrmFormaMaestro::spAccessExportClick() {
  FExportar->spAccessExportClick();
}
void TfrmFormaMaestro::Texto1Click() {
  FExportar->Texto1Click();
}
void TfrmFormaMaestro::MnuIExportXMLClick() {
  FExportar->MnuIExportXMLClick();
}
void TfrmFormaMaestro::SpdBttnCorreoClick() {
  FExportar->SpdBttnCorreoClick();
}
void TfrmFormaMaestro::Correo2Click() {
  // Goes through the button, so the menu entry does nothing while the button is disabled.
  SpdBttnCorreo->click();
}
void TfrmFormaMaestro::ExpExcelOnCalcFields(TDataSet& dataSet) {
  FExportar->ExpExcelOnCalcFields(dataSet);
}

// --- Quick filters (their logic lives with the QBE subsystem) ---

void TfrmFormaMaestro::TBtnFiltroClick() {
  // This handler and the other filter methods that use FFiltros may be called only after
  // CrearFiltros. A start-up that found no company file never reaches it.
  FFiltros->TBtnFiltroClick(*PpFiltro);
}
void TfrmFormaMaestro::PpFiltroPopup() {
  FFiltros->PpFiltroPopup(*PpFiltro);
}
void TfrmFormaMaestro::MyPopupHandler(QAction* item) {
  FFiltros->MyPopupHandler(item->text());
}
void TfrmFormaMaestro::SpFiltroFechaClick() {
  FFiltros->SpFiltroFechaClick();
}
void TfrmFormaMaestro::SpFecFiltrClick() {
  FFiltros->SpFecFiltrClick();
}
void TfrmFormaMaestro::EdtFecFiltExit(QLineEdit* edit) {
  FFiltros->EdtFecFiltExit(*edit);
}
bool TfrmFormaMaestro::EdtFecFiltKeyPress(QChar key) {
  return brivel::qbe::MasterFormFilters::EdtFecFiltKeyPress(key);
}
QString TfrmFormaMaestro::AliasTablaPrincipal() const {
  auto* cds = dynamic_cast<SClientDataSet*>(dtsFrm->DataSet());
  // A dataset of another kind, or none, has no command text to search and gives an empty alias.
  return cds ? brivel::qbe::AliasTablaPrincipal(cds->CommandText(), cds->SMainTable()) : QString();
}
void TfrmFormaMaestro::HallarVariyValor(QString& cadena, bool& more, QString& value, QString& variable) {
  brivel::qbe::HallarVariyValor(cadena, more, value, variable);
}

void TfrmFormaMaestro::AgregarColumnasAuditoria() {
  for (const char* name : {"act_usua", "act_hora", "act_esta"}) DBGFrm->AddColumn(QString::fromLatin1(name));
}

// Builds the grid's context menu: the colour commands, then one entry per column in alphabetical
// order to jump to it. Clearing first lets it be built again after the columns change, since
// clearing the menu also deletes its old actions.
void TfrmFormaMaestro::CrearPopupGrilla() {
  PpMGrilla->clear();
  auto colour = [this](const QString& caption, const std::function<void()>& action) {
    connect(PpMGrilla->addAction(caption), &QAction::triggered, this,
            [action] { Application().Run(action); });
  };
  colour(QStringLiteral("Color Foco"), [this] { ElegirColor(u'F'); });
  colour(QStringLiteral("Desactivar Colores"), [this] { DBGFrm->EstablecerColores(true, u'G'); });
  colour(QStringLiteral("Colores Default"), [this] { DBGFrm->EstablecerColores(false, u'G'); });
  colour(QStringLiteral("Color Fila A"), [this] { ElegirColor(u'A'); });
  colour(QStringLiteral("Color Fila B"), [this] { ElegirColor(u'B'); });
  PpMGrilla->addSeparator();
  QStringList titles = DBGFrm->ColumnTitles();
  titles.sort(Qt::CaseInsensitive);
  for (const QString& title : titles) {
    QAction* item = PpMGrilla->addAction(title);
    connect(item, &QAction::triggered, this, [this, item] { SetupColumnaGrilla(item); });
  }
}

// Starts the colour dialog from the present colour of the chosen part; a letter other than A or B
// means the focus colour. Cancelling the dialog changes nothing.
void TfrmFormaMaestro::ElegirColor(QChar item) {
  const QColor initial = item == u'A'   ? DBGFrm->ColorFilaA()
                         : item == u'B' ? DBGFrm->ColorFilaB()
                                        : DBGFrm->ColorFoco();
  if (const std::optional<QColor> chosen = brivel::Desktop().ChooseColor(initial))
    DBGFrm->EstablecerColores(false, item, *chosen);
}

// --- Company selector ---

void TfrmFormaMaestro::cmbEmpresaChange() {
  // Switches the form to the chosen company; code "0" stands for all companies. The query is left
  // without rows, the server is told the new company, and the resulting SQL becomes the base for
  // the quick filters.
  const QString code = cmbEmpresa->Codigo();
  DBQbe1->SetCodEmpr(code);
  CdsGnEmpre->Close();
  CdsGnEmpre->ParamByName(QStringLiteral("PSM_COD_EMPR")).SetValue(code.toInt());
  CdsGnEmpre->Open();
  // With a starting criterion the company's record is loaded but the query, the tag and the status
  // bar are left alone, so the records the program was started for are not replaced by an empty
  // result.
  if (gBoCriterioIni) return;
  // The navigator's tag: 1 when the all-companies choice removed a visible insert button.
  if (code != QLatin1String("0")) {
    // Stored only for a single company, so gStCodEmpr keeps the last one while all companies are
    // chosen.
    gStCodEmpr = code;
    Application().SetTag(code.toInt());
    if (KNvgdrFrm->Tag != 0) {
      // The insert button returns only if it was visible before. A user without the right to
      // insert had the tag at 2, so the button stays hidden and the tag just goes back to 0.
      if (KNvgdrFrm->Tag == 1) KNvgdrFrm->ShowButton(TNavigateBtn::nbInsert, true);
      KNvgdrFrm->Tag = 0;
    }
    // A condition that is never true opens the query with its columns but no rows.
    DBQbe1->Kquery(QStringLiteral(" AND 1=0"));
    ColoresEstado(code != gStCodEmprIni);
  } else {
    Application().SetTag(0);
    // The test for 0 protects the stored state. Without it, choosing all companies twice in a row
    // would find the button already hidden, store 2, and never show it again.
    if (KNvgdrFrm->Tag == 0) {
      KNvgdrFrm->Tag = KNvgdrFrm->IsVisibleButton(TNavigateBtn::nbInsert) ? 1 : 2;
      KNvgdrFrm->ShowButton(TNavigateBtn::nbInsert, false);
    }
    // Whether the condition starts with AND or WHERE depends on DBQbe1's tag.
    DBQbe1->Kquery(DBQbe1->Tag() != 0 ? QStringLiteral(" AND 1=0") : QStringLiteral(" WHERE 1=0"));
  }
  pnlEmpresa->setText(code);
  // The tag was set in both branches above, so the server receives 0 for all companies.
  QVariantList args{rtl::VarArrayOf({Application().Tag()})};
  DCOMCnction->Invoke(QStringLiteral("AsignaEmpresa"), args);
  // Read last, after Kquery has worked on the statement for this company.
  if (auto* cds = dynamic_cast<SClientDataSet*>(dtsFrm->DataSet())) FSqlBase = cds->CommandText();
}

// Colours the status panels when the company differs from the one the program started with, as a
// reminder to the user.
void TfrmFormaMaestro::ColoresEstado(bool otraEmpresa) {
  const QColor color = otraEmpresa ? TBrivelDBgrid::InfoBackgroundColor() : kButtonFace;
  for (QLabel* panel : {Panel4, PD, pnlUsuario, pnlPrograma, pnlEmpresa}) SetPanelColor(panel, color);
}

void TfrmFormaMaestro::MostrarInfoBD(const QString& motor, const QString& baseDatos,
                                     const QString& servidor) {
  QString text = QStringLiteral("    Motor :") + motor;
  if (motor != QLatin1String("ORA"))
    text += QStringLiteral("  Base :") + baseDatos + QStringLiteral("  Servidor : ") + servidor;
  else
    text += QStringLiteral("  Base :") + QStringLiteral("  Servidor : ") + baseDatos;
  text += QStringLiteral("     Protocolo: ") + gStProtocolo;
  InfoBde->setText(text);
  gStServidorBD = servidor;
  gStBaseDatos = baseDatos;
  pnlMotor->setText(motor);
  SetPanelColor(pnlMotor, ColorMotor(motor, gBoTraza));
}

QColor TfrmFormaMaestro::ColorMotor(const QString& motor, bool traza) {
  // Tested first, so an active trace hides the engine's own colour. An engine not listed below
  // gets the plain button colour.
  if (traza) return TBrivelDBgrid::ColorFromNumber(458751);
  if (motor == QLatin1String("ORA")) return Qt::red;
  if (motor == QLatin1String("MSSQL")) return Qt::blue;
  if (motor == QLatin1String("PG")) return Qt::green;
  // SQLite files: teal, apart from the three server engines.
  if (motor == QLatin1String("SQLITE")) return QColor(0x00, 0x80, 0x80);
  return kButtonFace;
}

// --- Generic handlers ---

void TfrmFormaMaestro::SpeedButton1Click() {
  // Swaps grid and detail view. The grid's Tab navigation is flipped with each swap, so it returns
  // to its earlier state after two.
  DBGFrm->setTabKeyNavigation(!DBGFrm->tabKeyNavigation());
  if (ScBFrm->isVisible()) {
    ScBFrm->hide();
    DBGFrm->show();
    DBGFrm->setFocus();
  } else {
    DBGFrm->hide();
    ScBFrm->show();
    ScBFrm->setFocus();
  }
}

void TfrmFormaMaestro::Tabla1Click() {
  SpeedButton1Click();
}

void TfrmFormaMaestro::SetupColumnaGrilla(QAction* item) {
  QString caption = item->text();
  // Menu texts may carry a mnemonic mark that the column title lacks: "Nom&bre" becomes "Nombre".
  // Without a mark the length passed is 0 and nothing is removed.
  caption.remove(static_cast<int>(caption.indexOf(u'&')), caption.contains(u'&') ? 1 : 0);
  DBGFrm->SelectColumnByTitle(caption);
}

void TfrmFormaMaestro::MostrarAyuda() {
  // Hooked to the application's hint: ObjectMouseEnter puts a control's tool tip there and
  // ObjectMouseLeave empties it again.
  PD->setText(Application().Hint());
}

void TfrmFormaMaestro::ObjectMouseEnter(QWidget* control) {
  Application().SetHint(control->toolTip());
}

void TfrmFormaMaestro::ObjectMouseLeave(QWidget*) {
  Application().SetHint(QString());
}

void TfrmFormaMaestro::Ayuda1Click() {
  brivel::BusyCursor busy;
  // CdsTemporal is shared with the report and group commands and the column sum, so it is closed
  // before its statement is changed and closed again after use.
  CdsTemporal->Close();
  CdsTemporal->SetCommandText(
      QStringLiteral(" select * from gn_progr  where upper (cod_prog) = upper(:P_COD_PROG) "));
  CdsTemporal->ParamByName(QStringLiteral("P_COD_PROG")).SetValue(gStNomProg);
  CdsTemporal->Open();
  const TField* help = CdsTemporal->FindField(QStringLiteral("rtf_help"));
  // The text is copied out before the dataset is closed. No matching row, or no such field, gives
  // an empty text.
  const QString rtfHelp = help && !CdsTemporal->IsEmpty() ? help->AsString() : QString();
  CdsTemporal->Close();
  brivel::OpenHelpDocument(rtfHelp);
}

void TfrmFormaMaestro::AcercadeBriveL1Click() {
  ImgBriveLClick();
}

void TfrmFormaMaestro::ImgBriveLClick() {
  TFrmGnAcerc about(this);
  about.PGn_Acercade(TituloForma(), gStNomProg, gStSvrVersion, gStSvrDate, gStVersionCliente,
                     gStFechaCliente);
  // Filled before it is shown, so the box never opens with empty labels.
  about.FormShow();
  brivel::Desktop().ShowModal(about);
  brivel::ResetCursor();
}

void TfrmFormaMaestro::SumatoriaColumnaClick() {
  TDataSet* ds = dtsFrm->DataSet();
  if (!ds || !ds->Active() || ds->IsEmpty()) return;
  // The field of the focused data edit, else the grid's selected one.
  auto* edit = dynamic_cast<TDBEdit*>(QApplication::focusWidget());
  // A focused edit wins over the grid even when it is bound to no field; the next line then ends
  // the command.
  TField* field = edit ? edit->Field() : DBGFrm->SelectedField();
  if (!field) return;
  auto* cds = dynamic_cast<SClientDataSet*>(ds);
  brivel::BusyCursor busy;
  // No text means there is nothing to show, and the command ends without a message.
  if (const std::optional<QString> text =
          brivel::ColumnSumText(*field, cds ? cds->CommandText() : QString(), *CdsTemporal))
    brivel::Desktop().ShowMessage(*text);
}

void TfrmFormaMaestro::zzz1Click() {
  brivel::IniciarCalculadora();
}

void TfrmFormaMaestro::MostrarAdmonTareas() {
  // Restoring comes first, because bringing a minimised window to the front does not open it.
  ShowWindow(gHdAdmon, SW_RESTORE);
  SetForegroundWindow(gHdAdmon);
}

void TfrmFormaMaestro::AppException(const std::exception* error) {
  brivel::ShowApplicationError(error, TituloForma(), HandleOf(this));
}

// Sets whether typing may start an edit. It runs after each open and each data change, so AutoEdit
// goes off on an empty dataset and comes back by itself once there is a record, provided the user
// may modify.
void TfrmFormaMaestro::ReglaDatosVacios() {
  // Without permission to modify, typing never starts an edit.
  dtsFrm->AutoEdit = gStPermModificar != kNo;
  TDataSet* ds = dtsFrm->DataSet();
  if (ds && ds->Active() && ds->IsEmpty()) {
    KNvgdrFrm->Button(TNavigateBtn::nbEdit)->setEnabled(false);
    dtsFrm->AutoEdit = false;
  }
}

// Applies the form's own rules and then calls the handler the dataset had before InstalarHooks
// replaced it.
void TfrmFormaMaestro::AfterOpenMaestro(TDataSet& dataSet) {
  ReglaDatosVacios();
  MostrarRegistros(dataSet);
  if (FAfterOpenAnterior) FAfterOpenAnterior(dataSet);
}

void TfrmFormaMaestro::MostrarRegistros(const TDataSet& dataSet) {
  // Also called when further rows arrive, so the figure follows the rows loaded so far.
  Panel4->setText(QStringLiteral("Registros: %1").arg(dataSet.RecordCount()));
}

// Asks before a record is deleted. The exception on Cancel keeps the dataset from going on with
// the delete, and the screen's own earlier handler runs only after the user has agreed.
void TfrmFormaMaestro::BeforeDeleteMaestro(TDataSet& dataSet) {
  if (brivel::Desktop().MessageBox(QStringLiteral("Eliminar Registro ?"), Application().Title(),
                                   brivel::MsgIcon::Question,
                                   brivel::MsgButtons::OkCancel) == brivel::MsgResult::Cancel)
    throw brivel::EAbort();
  if (FBeforeDeleteAnterior) FBeforeDeleteAnterior(dataSet);
}

void TfrmFormaMaestro::dtsFrmDataChange(TDataSource&, TField*) {
  ReglaDatosVacios();
}

// --- Keys and mouse ---

bool TfrmFormaMaestro::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ImgBrivel && event->type() == QEvent::MouseButtonRelease) {
    Application().Run([this] { ImgBriveLClick(); });
    return true;
  }
  if (watched == DBGFrm && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Either method returning true keeps the key from the grid. DBGFrmKeyPress is not asked about
    // a key that DBGFrmKeyDown has already stopped.
    return DBGFrmKeyDown(key) || DBGFrmKeyPress(key);
  }
  // Entering and leaving only set the hint; the event still goes on, so the control can draw its
  // hover state.
  if (auto* control = qobject_cast<QWidget*>(watched)) {
    if (event->type() == QEvent::Enter) ObjectMouseEnter(control);
    if (event->type() == QEvent::Leave) ObjectMouseLeave(control);
  }
  return TFrmCliAncestro::eventFilter(watched, event);
}

void TfrmFormaMaestro::keyPressEvent(QKeyEvent* event) {
  if (!FormKeyPress(event)) TFrmCliAncestro::keyPressEvent(event);
}

bool TfrmFormaMaestro::FormKeyPress(QKeyEvent* event) {
  if (event->key() != Qt::Key_Tab && event->key() != Qt::Key_Backtab) return false;
  // In the grid, Tab moves between cells, so the form leaves it alone there.
  if (qobject_cast<TBrivelDBgrid*>(QApplication::focusWidget())) return false;
  // The argument is true for moving forward: Tab gives true, Backtab or Shift with Tab gives false
  // and moves back.
  focusNextPrevChild(event->key() == Qt::Key_Tab && !(event->modifiers() & Qt::ShiftModifier));
  return true;
}

// Turns a typed letter into a capital for fields whose Tag is 1, so "a" arrives as "A". Only a to
// z are changed; "ñ" and accented letters pass as typed.
bool TfrmFormaMaestro::DBGFrmKeyPress(QKeyEvent* event) {
  const TField* field = DBGFrm->SelectedField();
  const QString text = event->text();
  if (!field || field->Tag != 1 || text.size() != 1 || text.at(0) < u'a' || text.at(0) > u'z') return false;
  QKeyEvent upper(event->type(), event->key(), event->modifiers(), text.toUpper());
  // The new event comes through eventFilter again, but "A" lies outside a to z, so it passes on to
  // the grid and is not sent a second time.
  QApplication::sendEvent(DBGFrm, &upper);
  return true;
}

// Keeps a user without the right to insert from adding a row by moving past the last one, with
// Down or with Tab in the last column. Other users and other keys are not affected.
bool TfrmFormaMaestro::DBGFrmKeyDown(QKeyEvent* event) {
  if (gStPermInsertar != kNo) return false;
  const bool lastColumn = DBGFrm->currentIndex().column() == DBGFrm->model()->columnCount() - 1;
  if (event->key() != Qt::Key_Down && !(event->key() == Qt::Key_Tab && lastColumn)) return false;
  TDataSet* ds = dtsFrm->DataSet();
  if (!ds || !ds->Active()) return false;
  // Tries the move to learn whether a next row exists. In a dataset of 3 rows, from row 3 Next
  // reaches Eof and the key is dropped; from row 2 it lands on row 3, Prior goes back, and the
  // grid makes the move itself.
  ds->Next();
  if (ds->Eof()) return true;  // no new row at the end of the data
  ds->Prior();
  return false;
}

// --- Close ---

void TfrmFormaMaestro::closeEvent(QCloseEvent* event) {
  Application().Run([this] { FormClose(); });
  TFrmCliAncestro::closeEvent(event);
}

// Saves the window and grid layout, offers to save changed colours, and tells the server that the
// program has ended. Each part has its own condition, so a form whose start was refused can still
// close.
void TfrmFormaMaestro::FormClose() {
  // The layout is kept per program and user, under the same pair that FormCreate uses to restore
  // it. Without a user there is nothing to file it under.
  if (!gStCodUsua.isEmpty()) brivel::GuardarPantalla(*this, DBGFrm, gStNomProg, gStCodUsua);
  if (FColoresCambiados && brivel::Desktop().MessageBox(
                               QStringLiteral("Desea Guardar La Nueva Configuración de Colores de La Grilla"),
                               Application().Title(), brivel::MsgIcon::Question,
                               brivel::MsgButtons::YesNo) == brivel::MsgResult::Yes) {
    rtl::IniFile textos(brivel::TextosIni());
    textos.WriteString(QStringLiteral("GRILLA"), QStringLiteral("ColorFilaA"),
                       TBrivelDBgrid::ColorToText(DBGFrm->ColorFilaA()));
    textos.WriteString(QStringLiteral("GRILLA"), QStringLiteral("ColorFilaB"),
                       TBrivelDBgrid::ColorToText(DBGFrm->ColorFilaB()));
    textos.WriteString(QStringLiteral("GRILLA"), QStringLiteral("ColorFoco"),
                       TBrivelDBgrid::ColorToText(DBGFrm->ColorFoco()));
    // Cleared only after saving, so answering No keeps the change marked and a later close asks
    // again.
    FColoresCambiados = false;
  }
  // Without a connection there is no server to tell, and trying the call would only delay the
  // close.
  if (!DCOMCnction->Connected()) return;
  try {
    QVariantList args{gStNomProg};
    DCOMCnction->Invoke(QStringLiteral("ActualizarSalidas"), args);
  } catch (const std::exception&) {
    // The server's bookkeeping of closed programs never blocks closing.
  }
}

void TfrmFormaMaestro::FormDestroy() {
  PLsGn_LiberarEstructura(Lista);
  // FRegistro is tested because this runs from the destructor, where the pointer cannot be assumed
  // to be set.
  if (FRegistro) FRegistro->Olvidar();
}

// --- Record operations, group delete and group update (their commands live in their subsystems) ---

void TfrmFormaMaestro::CrearOperaciones() {
  // Creates the record, group delete and group update objects and connects their commands. The
  // rights are read through functions at the time of use, since AplicarPermisos fills them only
  // after the sign-in.
  auto dataSet = [this] { return dtsFrm->DataSet(); };
  auto title = [this] { return TituloForma(); };
  auto user = [] { return gStCodUsua; };
  FRegistro =
      std::make_unique<brivel::TOperacionesRegistro>(brivel::RecordScreen{dataSet, DCOMCnction, user});
  FBorrado = std::make_unique<brivel::TBorradoEnGrupo>(brivel::GroupDeleteScreen{
      dataSet, DCOMCnction, CdsTemporal, title, user, [] { return gStPermBorrar; }});
  FActualizacion = std::make_unique<brivel::TActualizacionEnGrupo>(brivel::GroupUpdateScreen{
      dataSet, DCOMCnction, CdsTemporal, title, user, [] { return gStPermUpdRegistro; },
      [] { return gStPermUpdGeneral; }, [this] { return DBQbe1->SQLUpperCase(); }, &Lista});
  // Enables a button or menu action and connects it to a handler run through Application().Run. A
  // sender that is null or of another kind is passed over without an error.
  auto bind = [this](QObject* sender, void (TfrmFormaMaestro::*handler)()) {
    if (auto* button = qobject_cast<QToolButton*>(sender)) {
      button->setEnabled(true);
      connect(button, &QToolButton::clicked, this,
              [this, handler] { Application().Run([this, handler] { (this->*handler)(); }); });
    } else if (auto* item = qobject_cast<QAction*>(sender)) {
      item->setEnabled(true);
      connect(item, &QAction::triggered, this,
              [this, handler] { Application().Run([this, handler] { (this->*handler)(); }); });
    }
  };
  // The button and its menu entry are bound to the same handler, so both ways of copying do the
  // same; pasting is set up alike.
  bind(SpeedButton2, &TfrmFormaMaestro::SpeedButton2Click);
  bind(Copiar1, &TfrmFormaMaestro::SpeedButton2Click);
  bind(SpeedButton4, &TfrmFormaMaestro::SpeedButton4Click);
  bind(Pegar1, &TfrmFormaMaestro::SpeedButton4Click);
  bind(Cortar1, &TfrmFormaMaestro::SpbCortarClick);
  bind(LogRegistro1, &TfrmFormaMaestro::LogRegistro1Click);
  bind(LogGeneral1, &TfrmFormaMaestro::LogGeneral1Click);
  bind(LogRegistro2, &TfrmFormaMaestro::LogRegistro2Click);
  bind(LogGeneral2, &TfrmFormaMaestro::LogGeneral2Click);
}

void TfrmFormaMaestro::SpeedButton2Click() {
  FRegistro->Copiar();
}
void TfrmFormaMaestro::SpeedButton4Click() {
  FRegistro->Pegar();
}
void TfrmFormaMaestro::SpbCortarClick() {
  FRegistro->Cortar();
}
void TfrmFormaMaestro::BeforePostMaestro(TDataSet& dataSet) {
  FRegistro->BeforePostMaestro(dataSet);
}
void TfrmFormaMaestro::RegistrarBeforePost(TDataSet& dataSet) {
  FRegistro->RegistrarBeforePost(dataSet);
}
void TfrmFormaMaestro::GenerarSqlBorrado(QStringList& pStSql) {
  auto* cds = dynamic_cast<SClientDataSet*>(dtsFrm->DataSet());
  // Without a client dataset the generator gets an empty statement. The qualified name calls the
  // free function, not this method.
  brivel::GenerarSqlBorrado(cds ? cds->CommandText() : QString(), pStSql);
}
void TfrmFormaMaestro::DBGFrmDblClick() {
  // A double click on a row opens its detail view through the same swap as the toolbar button.
  SpeedButton1Click();
}
void TfrmFormaMaestro::LogRegistro1Click() {
  FBorrado->LogRegistro1Click();
}
void TfrmFormaMaestro::LogGeneral1Click() {
  FBorrado->LogGeneral1Click();
}
void TfrmFormaMaestro::LogRegistro2Click() {
  FActualizacion->LogRegistro2Click();
}
void TfrmFormaMaestro::LogGeneral2Click() {
  FActualizacion->LogGeneral2Click();
}
