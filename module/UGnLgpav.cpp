/*
 * Builds and runs the interface log screen: a grid over the log data set, a read-only detail of
 * the current row, and the commands that work on them. The constructor creates the widgets and
 * command objects; FormCreate then opens the session through the base class, passes user and
 * company to the data module and fills the menu. Commands run inside Application().Run and mostly
 * delegate to their own objects. Documents reach VisualizarDocumento either from the current row
 * or from a history entry, using the service address kept in FURLHTTPRIO.
 */
#include "module/UGnLgpav.h"

#include <QAction>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "controls/UBrivelDBgrid.h"
#include "data/USClientDataSet.h"
#include "data/USDCOMConnection.h"
#include "data/USDataSource.h"
#include "docservice/MTOMClientLibrary.h"
#include "framework/TempDocumentName.h"
#include "framework/ToolbarFlow.h"
#include "module/DGnLgpav.h"
#include "module/DocumentCheckCommands.h"
#include "module/DocumentFetchMessages.h"
#include "module/DocumentFetchWindow.h"
#include "module/DocumentFolder.h"
#include "module/DocumentPreviewCommands.h"
#include "module/FailureSummaryCommands.h"
#include "module/HistoryCommands.h"
#include "module/LiveWatchCommands.h"
#include "module/RptGnLgpav.h"
#include "module/WorklistCommands.h"
#include "notes/KNotas.h"
#include "platform/Application.h"
#include "platform/BusyCursor.h"
#include "platform/DesktopServices.h"
#include "platform/dbctrls/TDBEdit.h"
#include "platform/dbctrls/TDBMemo.h"
#include "qbe/KDBQBE.h"
#include "rtl/Exceptions.h"
#include "rtl/NumberFormat.h"

// Set at the end of the constructor and cleared by the destructor; null while no screen exists.
TFrmGnLgpav* FrmGnLgpav = nullptr;

namespace {

// Detail edits: label, field, right-to-left.
struct DetailSpec {
  // Labels are UTF-8 and are converted with fromUtf8, since some carry accents. The field name
  // both binds the edit and forms its object name.
  const char* label;
  const char* field;
  bool rightToLeft;
};

// The order of the entries is the order of the rows in the form, here and in kPavik.
const DetailSpec kGenerales[] = {
    {"Secuencial", "RMT_LOGE", false},        {"Identificador Archivo", "ADJ_GUID", false},
    {"Codigo Retorno", "COD_RETO", false},    {"Archivo Original", "NOM_FILE", false},
    {"Identificación", "IDE_UPFL", false},    {"Usuario", "COD_USUA", false},
    {"Fecha Transacción", "FEC_TRAN", false},
};
const DetailSpec kPavik[] = {
    {"Radicado", "RAD_DOCU", false},
    {"Expediente", "EXP_DOCU", true},
    {"Identificador Documento", "IDE_DOCU", true},
    {"Tipo Documento", "TIP_DOCU", false},
    {"Serie Pavik", "SER_PAVI", false},
    {"SubSerie Pavik", "SUB_PAVI", false},
    {"Dependencia Pavik", "DEP_PAVI", false},
    {"Continente Pavik", "CON_PAVI", false},
    {"Pais Pavik", "PAI_PAVI", false},
    {"Dpto Pavik", "DTO_PAVI", false},
    {"Municipio Pavik", "MPI_PAVI", false},
};
const char* const kColumnas[] = {"ACT_USUA", "ACT_HORA", "ACT_ESTA", "COD_EMPR", "CAS_CONT", "ADJ_GUID",
                                 "RMT_LOGE", "COD_RETO", "MEN_RETO", "RAD_DOCU", "EXP_DOCU", "IDE_DOCU",
                                 "IDE_UPFL", "TIP_DOCU", "SER_PAVI", "SUB_PAVI", "DEP_PAVI", "CON_PAVI",
                                 "PAI_PAVI", "DTO_PAVI", "MPI_PAVI", "COD_USUA", "NOM_FILE"};
// Counts from the start of kColumnas: ACT_USUA to CAS_CONT are hidden and ADJ_GUID is the first
// one shown. Inserting a name among the first five, or moving one across that limit, changes which
// columns are visible unless this number follows.
constexpr int kColumnasOcultas = 5;

// For example, RAD_DOCU gives DBEdtRAD_DOCU.
QString EditName(const char* field) {
  return QStringLiteral("DBEdt") + QString::fromLatin1(field);
}

}  // namespace

TFrmGnLgpav::TFrmGnLgpav(QWidget* parent) : TfrmFormaMaestro(parent) {
  // The form's components find the data module's datasets by name.
  if (!DtmGnLgpav) throw rtl::Exception(QStringLiteral("No existe el módulo de datos DtmGnLgpav"));
  setObjectName(QStringLiteral("FrmGnLgpav"));
  setWindowTitle(QStringLiteral("FrmGnLgpav"));
  QFont tahoma(QStringLiteral("Tahoma"));
  tahoma.setPointSize(8);
  setFont(tahoma);
  NotasBrivel->SetTituloForma(QStringLiteral("Log Interface Miravel/Pavik"));
  DCOMCnction->SetServerGUID(QStringLiteral("{7FEE1370-313A-4963-B17C-7FC81F64B205}"));
  DCOMCnction->SetServerName(QStringLiteral("KGnLgpav.KGnLgpavDmr"));
  DtmGnLgpav->SetConexion(DCOMCnction);
  dtsFrm->SetDataSet(DtmGnLgpav->SClntDtStGnLgpav);
  for (int i = 0; i < static_cast<int>(std::size(kColumnas)); ++i)
    DBGFrm->AddColumn(QString::fromLatin1(kColumnas[i]), i >= kColumnasOcultas);
  // The order of these calls matters. CrearComandos connects the history button made by
  // CrearDetalle and puts the action made by CrearVistaPrevia on a toolbar button, so it has to
  // come after both.
  CrearDetalle();
  CrearReporte();
  CrearVistaPrevia();
  CrearComandos();
  // Documents fetched by earlier sessions are kept for a day.
  brivel::RemoveOldDocuments();
  // Assigned last, so a constructor that raises does not leave the global pointing at a destroyed
  // form.
  FrmGnLgpav = this;
}

TFrmGnLgpav::~TFrmGnLgpav() {
  // Clears the global only if it still names this form; a second screen built later keeps its own
  // entry.
  if (FrmGnLgpav == this) FrmGnLgpav = nullptr;
}

void TFrmGnLgpav::CrearDetalle() {
  QWidget* area = ScBFrm->widget();
  auto* layout = new QHBoxLayout(area);
  layout->setContentsMargins(12, 12, 12, 12);
  layout->setSpacing(16);
  // Adds one read-only edit per entry of the half-open range from first to last. All of them share
  // dtsFrm, so they follow the current row of the grid.
  auto addEdits = [this](QFormLayout* form, QWidget* owner, const DetailSpec* first, const DetailSpec* last) {
    for (const DetailSpec* spec = first; spec != last; ++spec) {
      auto* edit = new TDBEdit(owner);
      edit->setObjectName(EditName(spec->field));
      edit->SetDataSource(dtsFrm);
      edit->SetDataField(QString::fromLatin1(spec->field));
      edit->SetReadOnly(true);
      if (spec->rightToLeft) edit->setAlignment(Qt::AlignRight);
      form->addRow(QString::fromUtf8(spec->label), edit);
    }
  };
  auto* general = new QFormLayout;
  addEdits(general, area, std::begin(kGenerales), std::end(kGenerales));
  auto* message = new TDBMemo(area);
  message->setObjectName(EditName("MEN_RETO"));
  message->SetDataSource(dtsFrm);
  message->SetDataField(QStringLiteral("MEN_RETO"));
  message->Data().SetReadOnly(true);
  message->setMinimumHeight(80);
  general->addRow(QStringLiteral("Mensaje Retorno"), message);
  // Only created here; CrearComandos connects it once the history action exists.
  SpdBttnHistorialDetalle = new QPushButton(QStringLiteral("Historial del documento"), area);
  SpdBttnHistorialDetalle->setObjectName(QStringLiteral("SpdBttnHistorialDetalle"));
  general->addRow(QString(), SpdBttnHistorialDetalle);
  auto* left = new QWidget(area);
  left->setLayout(general);
  // Stretch factors 3 and 2 give the general data three fifths of the width and the Pavik group
  // the rest.
  layout->addWidget(left, 3);

  GrpBxPavik = new QGroupBox(QStringLiteral("Información Pavik"), area);
  GrpBxPavik->setObjectName(QStringLiteral("GrpBxPavik"));
  auto* pavik = new QFormLayout(GrpBxPavik);
  addEdits(pavik, GrpBxPavik, std::begin(kPavik), std::end(kPavik));
  SpdBttnPreview = new QPushButton(QStringLiteral("Visualizar"), GrpBxPavik);
  SpdBttnPreview->setObjectName(QStringLiteral("SpdBttnPreview"));
  SpdBttnPreview->setFlat(true);
  SpdBttnPreview->setCursor(Qt::PointingHandCursor);
  SpdBttnPreview->setStyleSheet(QStringLiteral("QPushButton { color: #000080; font-weight: bold; }"));
  connect(SpdBttnPreview, &QPushButton::clicked, this,
          [this] { Application().Run([this] { SpdBttnPreviewClick(); }); });
  pavik->addRow(QString(), SpdBttnPreview);
  layout->addWidget(GrpBxPavik, 2);
}

void TFrmGnLgpav::CrearReporte() {
  // The values are passed as functions, so each report reads the company, user and date format in
  // force when it is prepared, not those at construction, when the session is not open yet.
  FRptGnLgpav = std::make_unique<TRptGnLgpav>(
      DtmGnLgpav->SClntDtStGnLgpav, CdsGnEmpre,
      TRptGnLgpav::Valores{[] { return DtmGnLgpav->Empresa(); }, [] { return DtmGnLgpav->Usuario(); },
                           [] { return gStDateFormat; }});
  // The handler tells preview from print by its sender, so each passes itself.
  for (QToolButton* button : {spbPreview, spbReporte}) {
    button->setEnabled(true);
    connect(button, &QToolButton::clicked, this,
            [this, button] { Application().Run([this, button] { spbPreviewClick(button); }); });
  }
  // TRptGnLgpav chooses by object name: Imprimir3 previews and Imprimir1 prints. Renaming either
  // action would leave it without effect.
  for (QAction* item : {Imprimir3, Imprimir1}) {
    item->setEnabled(true);
    connect(item, &QAction::triggered, this,
            [this, item] { Application().Run([this, item] { spbPreviewClick(item); }); });
  }
  PrepararPgina1->setEnabled(true);
  connect(PrepararPgina1, &QAction::triggered, this,
          [this] { Application().Run([this] { FRptGnLgpav->PrepararPagina(this); }); });
}

void TFrmGnLgpav::CrearVistaPrevia() {
  // The pane receives a function for the document key, so it can ask for the row that is current
  // at that moment. Its open command goes through the same SpdBttnPreviewClick as the detail
  // button.
  FVistaPrevia = std::make_unique<DocumentPreviewCommands>(
      this, DocumentPreviewCommands::Piezas{
                Panel2, PnlGrdFrm, Tabla1, dtsFrm, [this] { return DocumentKeyOfRow(); },
                [this] { Application().Run([this] { SpdBttnPreviewClick(); }); }});
  SplVistaPrevia = FVistaPrevia->Splitter();
  PnlVistaPrevia = FVistaPrevia->Pane();
  MnuVistaPrevia = FVistaPrevia->Accion();
}

void TFrmGnLgpav::CrearComandos() {
  FResumenFallos = std::make_unique<FailureSummaryCommands>(this, *DBQbe1, *DtmGnLgpav->SClntDtStGnLgpav);
  // Several rows may be chosen for "Verificar documentos".
  DBGFrm->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // The address is passed as a function because GetHTTPRIOServicesSettings can change it after a
  // company change; a copy taken here would still be the value from before any session.
  FVerificarDocumentos = std::make_unique<DocumentCheckCommands>(this, *DtmGnLgpav->SClntDtStGnLgpav, *DBGFrm,
                                                                 [this] { return FURLHTTPRIO; });
  MnuResumenFallos = new QAction(QStringLiteral("Resumen de fallos"), this);
  MnuResumenFallos->setObjectName(QStringLiteral("MnuResumenFallos"));
  connect(MnuResumenFallos, &QAction::triggered, this,
          [this] { Application().Run([this] { MnuResumenFallosClick(); }); });
  MnuVerificarDocumentos = new QAction(QStringLiteral("Verificar documentos"), this);
  MnuVerificarDocumentos->setObjectName(QStringLiteral("MnuVerificarDocumentos"));
  connect(MnuVerificarDocumentos, &QAction::triggered, this,
          [this] { Application().Run([this] { MnuVerificarDocumentosClick(); }); });
  FPendientes = std::make_unique<WorklistCommands>(this, *DBQbe1, *DtmGnLgpav->SClntDtStGnLgpav,
                                                   [] { return Application().Tag(); });
  MnuPendientes = new QAction(QStringLiteral("Pendientes"), this);
  MnuPendientes->setObjectName(QStringLiteral("MnuPendientes"));
  connect(MnuPendientes, &QAction::triggered, this,
          [this] { Application().Run([this] { MnuPendientesClick(); }); });
  // Makes a toolbar button that mirrors an action: setDefaultAction ties its click, text and
  // enabled state to the action, so menu and toolbar cannot drift apart.
  auto button = [this](const char* name, QAction* action, QStyle::StandardPixmap icon) {
    auto* b = new QToolButton(PnlMenu);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoRaise(true);
    b->setFixedSize(28, 28);
    b->setIconSize(QSize(22, 22));
    b->setDefaultAction(action);
    // The standard icon is only a fallback for actions that have none of their own.
    if (action->icon().isNull()) b->setIcon(style()->standardIcon(icon));
    b->setToolTip(action->text());
    FToolbar->Add(0, b);
    return b;
  };
  SpdBttnVistaPrevia = button("SpdBttnVistaPrevia", MnuVistaPrevia, QStyle::SP_FileDialogContentsView);
  SpdBttnResumenFallos = button("SpdBttnResumenFallos", MnuResumenFallos, QStyle::SP_FileDialogListView);
  SpdBttnPendientes = button("SpdBttnPendientes", MnuPendientes, QStyle::SP_MessageBoxWarning);
  // Builds the key from the history entry and not from the grid, since the entry asked for need
  // not be the current row. The address is the one in force at the click. Entries without complete
  // filing data do not get here, because their button is disabled.
  FHistorial =
      std::make_unique<HistoryCommands>(this, *DtmGnLgpav->SClntDtStGnLgpav, [this](const HistoryEntry& e) {
        brivel::docservice::DocumentKey key;
        key.url = FURLHTTPRIO;
        key.radicado = e.radicado;
        key.expediente = e.expediente;
        key.identificador = e.identificador;
        VisualizarDocumento(key, e.file);
      });
  MnuHistorial = new QAction(QStringLiteral("Historial del documento"), this);
  MnuHistorial->setObjectName(QStringLiteral("MnuHistorial"));
  connect(MnuHistorial, &QAction::triggered, this,
          [this] { Application().Run([this] { MnuHistorialClick(); }); });
  // The detail button triggers the action instead of calling the handler, so both take the same
  // path through Application().Run.
  connect(SpdBttnHistorialDetalle, &QPushButton::clicked, MnuHistorial, &QAction::trigger);
  SpdBttnHistorial = button("SpdBttnHistorial", MnuHistorial, QStyle::SP_FileDialogDetailedView);
  // With this policy Qt builds the grid's context menu from the actions added to the grid.
  DBGFrm->setContextMenuPolicy(Qt::ActionsContextMenu);
  DBGFrm->addAction(MnuHistorial);
  FEnVivo = std::make_unique<LiveWatchCommands>(
      this, *DtmGnLgpav->SClntDtStGnLgpav, TDtmGnLgpav::SqlGnLgpav(), [] { return Application().Tag(); });
  // Set on the action before its button is made, so the menu entry carries the icon too.
  FEnVivo->Accion()->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
  // Rows of the live watch arrive without a new query, so the count on the panel has to be
  // refreshed here.
  FEnVivo->AlAgregar = [this] {
    Panel4->setText(QStringLiteral("Registros: %1").arg(DtmGnLgpav->SClntDtStGnLgpav->RecordCount()));
  };
  SpdBttnEnVivo = button("SpdBttnEnVivo", FEnVivo->Accion(), QStyle::SP_MediaPlay);
  // The panel is looked up by name; if it is not found, the live status label is not placed. The
  // cast requires the panel's layout to be a QBoxLayout with at least two items, after which the
  // label goes.
  if (auto* status = findChild<QWidget*>(QStringLiteral("PnlEstado")))
    static_cast<QBoxLayout*>(status->layout())->insertWidget(2, FEnVivo->Estado());
}

// Called from FormCreate and not from the constructor, because the preview pane is started for the
// user in gStCodUsua, known only once the session is open.
void TFrmGnLgpav::AgregarComandos() {
  Correo1->addSeparator();
  Correo1->addAction(MnuResumenFallos);
  Correo1->addAction(MnuVerificarDocumentos);
  Correo1->addAction(MnuPendientes);
  Correo1->addAction(MnuHistorial);
  Correo1->addAction(FEnVivo->Accion());
  FVistaPrevia->Iniciar(gStCodUsua);
}

void TFrmGnLgpav::MnuVistaPreviaClick(bool visible) {
  FVistaPrevia->MnuVistaPreviaClick(visible);
}

void TFrmGnLgpav::MnuResumenFallosClick() {
  FResumenFallos->Mostrar();
}

void TFrmGnLgpav::MnuPendientesClick() {
  FPendientes->Mostrar();
}

void TFrmGnLgpav::MnuHistorialClick() {
  FHistorial->Mostrar();
}

void TFrmGnLgpav::MnuVerificarDocumentosClick() {
  FVerificarDocumentos->Verificar();
}

void TFrmGnLgpav::spbPreviewClick(QObject* Sender) {
  FRptGnLgpav->spbPreviewClick(Sender, this);
}

void TFrmGnLgpav::FormCreate() {
  DBQbe1->SetDataset(DtmGnLgpav->SClntDtStGnLgpav);
  dtsFrm->SetDataSet(DtmGnLgpav->SClntDtStGnLgpav);
  gStNomProg = QStringLiteral("KGnLgpav");
  try {
    // The base class opens the session; gStCodUsua and gStCodEmpr are read only after it has
    // returned.
    TfrmFormaMaestro::FormCreate();
  } catch (const std::exception& error) {
    // Without a session the screen has nothing to show: it says why and ends the application, as
    // a refused access does, so the host knows the screen did not start.
    Application().HandleException(&error);
    Application().Terminate();
    return;
  }
  // The base class can also end the application without raising, for instance when access is
  // refused. Stopping here keeps user, company and menu from being set up for a session that does
  // not exist.
  if (Application().Terminated()) return;
  DtmGnLgpav->SetUsuario(gStCodUsua);
  DtmGnLgpav->SetEmpresa(rtl::StrToInt(gStCodEmpr));
  AgregarComandos();
}

// The service address is configured per company, so it is read again, after the base class has
// handled the change.
void TFrmGnLgpav::cmbEmpresaChange() {
  TfrmFormaMaestro::cmbEmpresaChange();
  GetHTTPRIOServicesSettings();
}

void TFrmGnLgpav::GetHTTPRIOServicesSettings() {
  SClientDataSet& webse = *DtmGnLgpav->SClntDtStGnWebse;
  // Closed first so that Open runs the query again with the new parameters.
  if (webse.Active()) webse.Close();
  webse.ParamByName(QStringLiteral("P_COD_EMPR")).SetValue(Application().Tag());
  webse.ParamByName(QStringLiteral("P_TIP_SERV")).SetValue(QStringLiteral("G"));
  webse.Open();
  if (!webse.IsEmpty()) FURLHTTPRIO = webse.FieldByName(QStringLiteral("WES_URLU"))->AsString().trimmed();
}

// Asks the document service whether it is available. Only an answer with code 0 counts as online;
// a null answer or an exception counts as offline, so nothing is raised to the caller.
void TFrmGnLgpav::IsServiceOnline() {
  try {
    FHTTPRIODBStoreNativeObject = std::make_unique<THTTPrioClientObject>();
    const std::unique_ptr<T_SALIDA> salida = FHTTPRIODBStoreNativeObject->IsServiceOnline(FURLHTTPRIO);
    FServiceOnline = salida && salida->CODIGO_SALIDA.Value() == 0;
  } catch (const std::exception&) {
    FServiceOnline = false;
  }
  // Reached after both an answer and a caught exception, so the client does not outlive the call.
  FHTTPRIODBStoreNativeObject.reset();
}

// Gives no key when there is no data set, it is closed or empty, or one of the three filing fields
// is null. A row with RAD_DOCU and EXP_DOCU but a null IDE_DOCU therefore gives nullopt, which
// callers have to check before using the key.
std::optional<brivel::docservice::DocumentKey> TFrmGnLgpav::DocumentKeyOfRow() const {
  TDataSet* ds = dtsFrm->DataSet();
  if (!ds || !ds->Active() || ds->IsEmpty()) return std::nullopt;
  for (const char* name : {"RAD_DOCU", "EXP_DOCU", "IDE_DOCU"})
    if (ds->FieldByName(QString::fromLatin1(name))->IsNull()) return std::nullopt;
  brivel::docservice::DocumentKey key;
  key.url = FURLHTTPRIO;
  key.radicado = ds->FieldByName(QStringLiteral("RAD_DOCU"))->AsFloat();
  key.expediente = ds->FieldByName(QStringLiteral("EXP_DOCU"))->AsString();
  key.identificador = ds->FieldByName(QStringLiteral("IDE_DOCU"))->AsString();
  return key;
}

void TFrmGnLgpav::SpdBttnPreviewClick() {
  const std::optional<brivel::docservice::DocumentKey> key = DocumentKeyOfRow();
  if (!key)
    throw rtl::Exception(QStringLiteral(
        "El registro no tiene radicado, expediente e identificador del documento: no hay documento "
        "para visualizar"));
  VisualizarDocumento(*key, dtsFrm->DataSet()->FieldByName(QStringLiteral("NOM_FILE"))->AsString());
}

// Fetches the document into a private file, then opens it with the desktop's program. Cancelling
// returns quietly; a failed fetch or a missing program raises with a message for the user.
void TFrmGnLgpav::VisualizarDocumento(const brivel::docservice::DocumentKey& key, const QString& storedName) {
  using brivel::docservice::FetchStatus;
  // The document goes to its private file as it arrives: only a whole one takes the name.
  const QString file = brivel::PrivateDocumentPath(storedName);
  const brivel::docservice::FetchedDocument document =
      DocumentFetchWindow::Fetch(this, brivel::docservice::CurrentDocumentService(), key,
                                 QStringLiteral("Obteniendo el documento %1 del servicio de documentos...")
                                     .arg(brivel::SafeTempFileName(storedName)),
                                 file);
  // Only kUnreachable and kOffline mark the service as offline. An error about the document itself
  // does not.
  FServiceOnline = document.status != FetchStatus::kUnreachable && document.status != FetchStatus::kOffline;
  if (document.status == FetchStatus::kCancelled) return;
  if (document.status != FetchStatus::kOk) throw rtl::Exception(brivel::FetchFailureMessage(document, key));
  // Recorded before the opening attempt: the file is complete by now and stays on disk even if no
  // program can show it.
  FUltimoDocumento = file;
  if (!brivel::Desktop().OpenDocument(file)) {
    // A name such as carta.pdf is reported as ".pdf", and one without a suffix as "sin extensión".
    // The message also gives the path, so the user can still reach the file.
    const QString suffix = QFileInfo(file).suffix();
    throw rtl::Exception(
        QStringLiteral("No hay un programa para abrir los archivos de tipo %1; el documento quedó en %2")
            .arg(suffix.isEmpty() ? QStringLiteral("sin extensión") : u'.' + suffix, file));
  }
}
