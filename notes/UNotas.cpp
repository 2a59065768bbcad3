/*
 * Runs the notes window: it builds datasets and controls in code, opens the notes of a screen or
 * of one record, and shows them modally. The entry points share one path: bind the connection,
 * keep the caller's context in members, set the query, bind its parameters, open it and run the
 * window. From then on the dataset events drive the work. Moving to a note reopens its mail
 * details and files, posting numbers and stores it and may send its alert, and deleting removes
 * its files first. A handler stops an operation quietly by throwing ESilentRefusal, which the
 * window's exception filter swallows.
 */
#include "notes/UNotas.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "controls/BitmapResources.h"
#include "controls/Kdbcmcod.h"
#include "controls/KsFecha.h"
#include "controls/UKNavegador.h"
#include "data/USClientDataSet.h"
#include "data/USDataSource.h"
#include "notes/NoteAlertSending.h"
#include "notes/NoteFileList.h"
#include "notes/NoteQueries.h"
#include "platform/Application.h"
#include "platform/BusyCursor.h"
#include "platform/DesktopServices.h"
#include "platform/LibraryLoader.h"
#include "platform/db/TDCOMConnection.h"
#include "platform/dbctrls/TDBCheckBox.h"
#include "platform/dbctrls/TDBEdit.h"
#include "platform/dbctrls/TDBGrid.h"
#include "platform/dbctrls/TDBLookupComboBox.h"
#include "platform/dbctrls/TDBMemo.h"
#include "platform/dbctrls/TDBRadioGroup.h"
#include "rtl/DateTimeFormat.h"

using brivel::notes::ESilentRefusal;

namespace {

// PImprimirNota of the note-printing library: application window, remote server, user, command
// text of the notes query, alias, key text, key field name and screen name.
using TPImprimirNota = void (*)(HWND, TCustomRemoteServer*, const char16_t*, const char16_t*, const char16_t*,
                                const char16_t*, const char16_t*, const char16_t*);

constexpr int kClientWidth = 375;
constexpr int kClientHeight = 466;

// Field name and caption pairs, applied by NotasAfterOpen. A name the open query doesn't return is
// skipped there, so the queries need not all select the same fields.
const QString kNoteLabels[][2] = {
    {QStringLiteral("ALE_NOTA"), QStringLiteral("Alerta")},
    {QStringLiteral("FEC_ALER"), QStringLiteral("Fecha Alerta")},
    {QStringLiteral("CUM_ALER"), QStringLiteral("Cumplio Alerta")},
    {QStringLiteral("TEM_NOTA"), QStringLiteral("Tema Nota")},
    {QStringLiteral("PRI_ALER"), QStringLiteral("Prioridad Alerta")},
    {QStringLiteral("COR_ALER"), QStringLiteral("Correo Alerta")},
    {QStringLiteral("FEC_NOTA"), QStringLiteral("Fecha Nota")},
    {QStringLiteral("DES_NOT1"), QStringLiteral("Nota Uno")},
    {QStringLiteral("DES_NOT2"), QStringLiteral("Nota Dos")},
    {QStringLiteral("DES_NOT3"), QStringLiteral("Nota Tres")},
    {QStringLiteral("DES_NOT4"), QStringLiteral("Nota Cuatro")},
    {QStringLiteral("DES_NOT5"), QStringLiteral("Nota Cinco")},
};

// Works for a control class that has SetDataSource and SetDataField. The parent owns the control,
// and both names are read as Latin-1, so they must stay plain ASCII or Latin-1 literals.
template <class Control>
Control* MakeControl(QWidget* parent, const char* name, TDataSource* source, const char* field) {
  auto* control = new Control(parent);
  control->setObjectName(QString::fromLatin1(name));
  control->SetDataSource(source);
  control->SetDataField(QString::fromLatin1(field));
  return control;
}

TDBCheckBox* MakeCheckBox(QWidget* parent, const char* name, const QString& caption, TDataSource* source,
                          const char* field) {
  auto* box = MakeControl<TDBCheckBox>(parent, name, source, field);
  box->setText(caption);
  // The same "S" and "N" are compared as text in the note handlers, so other values here would
  // break the alert rules.
  box->ValueChecked = QStringLiteral("S");
  box->ValueUnchecked = QStringLiteral("N");
  return box;
}

// The picture of a priority, in item order: high, medium, low.
QIcon PriorityPicture(int index) {
  // `index` is not checked and must be 0 to 2. The caller loops over the three items of the
  // priority box, so a fourth item needs a fourth colour.
  static const QColor colours[] = {QColor(200, 40, 40), QColor(230, 170, 30), QColor(60, 150, 60)};
  QPixmap picture(16, 16);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(colours[index]);
  painter.setPen(colours[index].darker(140));
  painter.drawEllipse(QRectF(2.5, 2.5, 11, 11));
  return QIcon(picture);
}

// A new record counts as being edited too, which matters to the mail details: they are refused
// while a note is typed for the first time as well as while it is changed.
bool Editing(const TDataSet& ds) {
  return ds.State() == TDataSetState::dsEdit || ds.State() == TDataSetState::dsInsert;
}

// The owner deletes the dataset. `mainTable` is left empty for the datasets that only run queries
// and store nothing; those that are written to name their table.
SClientDataSet* MakeDataSet(QObject* owner, const QString& name, const QString& provider,
                            const QString& mainTable = QString()) {
  auto* ds = new SClientDataSet(owner);
  ds->SetName(name);
  ds->SetProviderName(provider);
  ds->SetSMainTable(mainTable);
  return ds;
}

// Binds text parameters, upper-cased as the note queries compare them.
void SetUpper(SClientDataSet& ds, const QString& name, const QString& value) {
  // The callers set the command text first, bind the parameters next and open last. Keep that
  // order, since a parameter is looked up by the name it has in the text.
  TParam& p = ds.ParamByName(name);
  p.SetDataType(TFieldType::ftString);
  p.SetValue(value.toUpper());
}

void SetInteger(SClientDataSet& ds, const QString& name, int value) {
  TParam& p = ds.ParamByName(name);
  p.SetDataType(TFieldType::ftInteger);
  p.SetValue(value);
}

// While the window is up, a silent refusal reaches no message box.
class SilentRefusalFilter final {
 public:
  SilentRefusalFilter() : previous_(Application().OnException) {
    // The handler holds its own copy of the previous one, so it can pass other exceptions on
    // without reaching back into this object.
    Application().OnException = [previous = previous_](const std::exception* error) {
      if (dynamic_cast<const ESilentRefusal*>(error)) return;
      if (previous) {
        previous(error);
        return;
      }
      // Without a previous handler the default treatment is wanted. This handler takes itself out
      // of OnException during the call, so that HandleException cannot come back to it and
      // recurse, and puts itself back afterwards.
      auto self = std::move(Application().OnException);
      Application().OnException = nullptr;
      Application().HandleException(error);
      Application().OnException = std::move(self);
    };
  }
  // Runs on normal and exceptional exit alike, so the application's handler is replaced only while
  // the window is shown.
  ~SilentRefusalFilter() { Application().OnException = std::move(previous_); }
  SilentRefusalFilter(const SilentRefusalFilter&) = delete;
  SilentRefusalFilter& operator=(const SilentRefusalFilter&) = delete;

 private:
  TApplication::ExceptionHandler previous_;
};

}  // namespace

// The datasets and data sources come first because BuildLayout hands them to the controls it
// creates.
TFrmNotas::TFrmNotas(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("FrmNotas"));
  BuildDataSets();
  BuildLayout();
}

// Left to the QObject base, the datasets and the controls would be deleted together as children of
// this window, with nothing to ensure that a control goes before the dataset it is linked to.
// Deleting the direct child widgets takes their nested controls along.
TFrmNotas::~TFrmNotas() {
  // The controls' links go before the datasets they follow.
  for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) delete child;
}

// Creates the datasets and sources as children of the window and hooks up the events that carry
// its rules. No query is opened here: the connection arrives later, through Bind.
void TFrmNotas::BuildDataSets() {
  qryGnNotas_ = MakeDataSet(this, QStringLiteral("QryGnNotas"), QStringLiteral("DtsPGnNotas"),
                            QStringLiteral("GN_NOTAS"));
  qryGnConot_ = MakeDataSet(this, QStringLiteral("QryGnConot"), QStringLiteral("DtsPGnConot"),
                            QStringLiteral("GN_CONOT"));
  qryGnNfile_ = MakeDataSet(this, QStringLiteral("QryGnNfile"), QStringLiteral("DtsPGnNfile"),
                            QStringLiteral("GN_NFILE"));
  qryExiste_ = MakeDataSet(this, QStringLiteral("QryExiste"), QStringLiteral("DtsPExiste"));
  qryTemporal_ = MakeDataSet(this, QStringLiteral("QryTemporal"), QStringLiteral("DtsPTemporal"));
  qryUsuarios_ = MakeDataSet(this, QStringLiteral("QryUsuarios"), QStringLiteral("DtsPGnUsuar"),
                             QStringLiteral("GN_USUAR"));
  qryUsuarios_->SetSQL({QStringLiteral("select cod_usua,nom_usua from gn_usuar")});
  qryValidar_ = MakeDataSet(this, QStringLiteral("QryValidar"), QStringLiteral("DtsPTemporal"));
  qryValidar_->SetSQL(brivel::notes::EmployeeQuery());
  qryBiEmple_ = MakeDataSet(this, QStringLiteral("QryBiEmple"), QStringLiteral("DtsPTemporal"));
  qryBiEmple_->SetSQL(brivel::notes::EmployeeMailQuery());

  dtsGnNotas_ = new SDataSource(this);
  dtsGnNotas_->setObjectName(QStringLiteral("DtsGnNotas"));
  dtsGnNotas_->SetDataSet(qryGnNotas_);
  dtsUsuarios_ = new SDataSource(this);
  dtsUsuarios_->setObjectName(QStringLiteral("DtsUsuarios"));
  dtsUsuarios_->SetDataSet(qryUsuarios_);
  dtsGnNfile_ = new SDataSource(this);
  dtsGnNfile_->setObjectName(QStringLiteral("DtsGnNfile"));
  dtsGnNfile_->SetDataSet(qryGnNfile_);

  // Notes are stored by the after-post handler, which then knows whether the server took them.
  qryGnNotas_->SetAutoApply(false);
  // Insert and cancel run the same routine as a scroll, because each changes which note is
  // current: a new note has no number yet, and a cancelled one gives way to the record that was
  // there before. Details and files must follow in both cases.
  qryGnNotas_->AfterOpen = [this](TDataSet&) { NotasAfterOpen(); };
  qryGnNotas_->AfterScroll = [this](TDataSet&) { NotasAfterScroll(); };
  qryGnNotas_->OnNewRecord = [this](TDataSet&) { NotasNewRecord(); };
  qryGnNotas_->AfterInsert = [this](TDataSet&) { NotasAfterScroll(); };
  qryGnNotas_->AfterEdit = [this](TDataSet&) { NotasAfterEdit(); };
  qryGnNotas_->BeforePost = [this](TDataSet&) { NotasBeforePost(); };
  qryGnNotas_->AfterPost = [this](TDataSet&) { NotasAfterPost(); };
  qryGnNotas_->BeforeDelete = [this](TDataSet&) { NotasBeforeDelete(); };
  qryGnNotas_->AfterDelete = [this](TDataSet&) { NotasAfterDelete(); };
  qryGnNotas_->AfterCancel = [this](TDataSet&) { NotasAfterScroll(); };

  // As with the notes, posting only changes the local data; ConotAfterPost sends it to the server.
  qryGnConot_->SetAutoApply(false);
  // Calculated, so it is filled by ConotCalcFields from the employee query and is not a column of
  // GN_CONOT.
  qryGnConot_->AddField(QStringLiteral("DtfNmbEmpleado"), TFieldType::ftString, 50, TFieldKind::fkCalculated)
      .SetDisplayLabel(QStringLiteral("Nombre Empleado"));
  qryGnConot_->BeforeInsert = [this](TDataSet&) { ConotRefuseWhileNoteEdited(); };
  qryGnConot_->BeforeEdit = [this](TDataSet&) { ConotRefuseWhileNoteEdited(); };
  qryGnConot_->OnNewRecord = [this](TDataSet&) { ConotNewRecord(); };
  qryGnConot_->OnCalcFields = [this](TDataSet&) { ConotCalcFields(); };
  qryGnConot_->AfterPost = [this](TDataSet&) { ConotAfterPost(); };
  // OpenMailDetails closes and reopens this dataset for each note, so the caption and the change
  // handler are set on the field again at each opening.
  qryGnConot_->AfterOpen = [this](TDataSet& ds) {
    if (TField* employee = ds.FindField(QStringLiteral("COD_EMPL"))) {
      employee->SetDisplayLabel(QStringLiteral("Identificación"));
      employee->OnChange = [this](TField&) { ConotCodEmplChange(); };
    }
  };

  // The file list knows nothing of the window; it reaches the user, the server time and the
  // storing of the note through these callbacks. They capture `this`, so the list must not outlive
  // the window.
  files_ = std::make_unique<brivel::notes::NoteFileList>(
      *qryGnNfile_,
      brivel::notes::NoteFileList::Context{[this] { return FUsuario; }, [this] { return ServerTime(); },
                                           [this] { SaveNoteForFile(); }});
}

// A file row needs the note's number: a note still being typed is stored (and numbered) first.
void TFrmNotas::SaveNoteForFile() {
  if (!qryGnNotas_->Active()) return;
  const bool unnumbered = qryGnNotas_->FieldByName(QStringLiteral("RMT_NOTA"))->IsNull();
  // A note already numbered is not posted, even when it is being edited, because its files can
  // already refer to it. An inserted note, or an edited one without a number, is posted so that
  // NotasBeforePost numbers it and NotasAfterPost stores it.
  if (qryGnNotas_->Inserting() || (Editing(*qryGnNotas_) && unnumbered)) qryGnNotas_->Post();
  // The server refused the note (its reason was shown): no file for it.
  if (qryGnNotas_->ChangeCount() > 0 || qryGnNotas_->IsEmpty() ||
      qryGnNotas_->FieldByName(QStringLiteral("RMT_NOTA"))->IsNull())
    throw ESilentRefusal();
}

// Two views share one data source: the tabs show the current note as a form and the grid shows the
// notes as a table. Both lie in one stacked widget, and SpBCambiarClick turns from one to the
// other. The user and time labels in the status bar stay empty until FillStatusBar.
void TFrmNotas::BuildLayout() {
  setFixedSize(kClientWidth, kClientHeight);
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(4, 4, 4, 0);

  auto* top = new QHBoxLayout;
  auto* picture = new QLabel(this);
  picture->setObjectName(QStringLiteral("ImgNotas"));
  picture->setPixmap(brivel::LoadBitmapResource(QStringLiteral("NOTAS")));
  auto* title = new QLabel(QStringLiteral("Notas"), this);
  title->setObjectName(QStringLiteral("LblNotas"));
  dbnNotas_ = new TKNavegador(this);
  dbnNotas_->setObjectName(QStringLiteral("DBNNotas"));
  // NotasBeforeDelete asks the question itself, and a second one when there are files; with the
  // navigator's own question the user would be asked twice.
  dbnNotas_->ConfirmDelete = false;
  using B = TNavigateBtn;
  dbnNotas_->SetVisibleButtons(
      TKNavegador::Bit(B::nbFirst) | TKNavegador::Bit(B::nbPrior) | TKNavegador::Bit(B::nbNext) |
      TKNavegador::Bit(B::nbLast) | TKNavegador::Bit(B::nbInsert) | TKNavegador::Bit(B::nbDelete) |
      TKNavegador::Bit(B::nbEdit) | TKNavegador::Bit(B::nbPost) | TKNavegador::Bit(B::nbCancel));
  dbnNotas_->SetDataSource(dtsGnNotas_);
  auto* switchButton = new QToolButton(this);
  switchButton->setObjectName(QStringLiteral("SpBCambiar"));
  switchButton->setIcon(brivel::BitmapIcon(QStringLiteral("lista")));
  switchButton->setToolTip(QStringLiteral("Forma / Tabla"));
  connect(switchButton, &QToolButton::clicked, this, [this] { SpBCambiarClick(); });
  auto* printButton = new QToolButton(this);
  printButton->setObjectName(QStringLiteral("SpBImprimir"));
  printButton->setIcon(brivel::BitmapIcon(QStringLiteral("printer")));
  printButton->setToolTip(QStringLiteral("Imprimir"));
  connect(printButton, &QToolButton::clicked, this, [this] { SpBImprimirClick(); });
  top->addWidget(picture);
  top->addWidget(title);
  top->addWidget(dbnNotas_, 1);
  top->addWidget(switchButton);
  top->addWidget(printButton);
  root->addLayout(top);

  auto* subject = new QHBoxLayout;
  auto* subjectLabel = new QLabel(QStringLiteral("Tema"), this);
  subjectLabel->setObjectName(QStringLiteral("LblTema"));
  subject->addWidget(subjectLabel);
  subject->addWidget(MakeControl<TDBEdit>(this, "DBETema", dtsGnNotas_, "TEM_NOTA"), 1);
  root->addLayout(subject);

  views_ = new QStackedWidget(this);
  views_->setObjectName(QStringLiteral("PnlVistas"));
  pages_ = new QTabWidget(views_);
  pages_->setObjectName(QStringLiteral("PgCNotas"));
  pages_->tabBar()->setStyleSheet(
      QStringLiteral("QTabBar::tab { background: rgb(203, 219, 234); padding: 4px 6px 4px 6px; }"));
  pages_->addTab(BuildNotesTab(), QStringLiteral("Notas"));
  pages_->addTab(BuildTextTab(), QStringLiteral("Texto"));
  pages_->addTab(BuildFilesTab(), QStringLiteral("Archivos"));
  dbgNotas_ = new TDBGrid(views_);
  dbgNotas_->setObjectName(QStringLiteral("DBGNotas"));
  // The table is for looking and moving only; notes are edited in the tabs, where the alert
  // controls follow the rules.
  dbgNotas_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  std::vector<TColumn> columns;
  for (const char* name : {"TEM_NOTA", "ALE_NOTA", "FEC_ALER", "CUM_ALER", "PRI_ALER", "COR_ALER", "FEC_NOTA",
                           "DES_NOT1", "DES_NOT2", "DES_NOT3", "DES_NOT4", "DES_NOT5"})
    columns.push_back({QString::fromLatin1(name)});
  dbgNotas_->SetColumns(std::move(columns));
  dbgNotas_->SetDataSource(dtsGnNotas_);
  views_->addWidget(pages_);
  views_->addWidget(dbgNotas_);
  root->addWidget(views_, 1);

  auto* status = new QStatusBar(this);
  status->setObjectName(QStringLiteral("StbNotas"));
  status->setSizeGripEnabled(false);
  statusUser_ = new QLabel(status);
  statusUser_->setObjectName(QStringLiteral("StbUsuario"));
  statusTime_ = new QLabel(status);
  statusTime_->setObjectName(QStringLiteral("StbFecha"));
  status->addWidget(statusUser_, 1);
  status->addWidget(statusTime_, 1);
  root->addWidget(status);
}

// Type and alternate user on top, the five short lines in the middle and the alert controls below.
// The page has no parent yet: adding it to the tab widget gives it one.
QWidget* TFrmNotas::BuildNotesTab() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("TbSNotas"));
  auto* layout = new QVBoxLayout(page);

  auto* kind = MakeControl<TDBRadioGroup>(page, "DBRGTipo", dtsGnNotas_, "TIP_ALER");
  kind->setTitle(QStringLiteral("  Tipo  "));
  kind->SetItems({QStringLiteral("Genérica"), QStringLiteral("Usuario")});
  kind->SetValues({QStringLiteral("G"), QStringLiteral("U")});
  auto* alternate = new QHBoxLayout;
  auto* alternateLabel = new QLabel(QStringLiteral("Usuario Alterno"), page);
  alternateLabel->setObjectName(QStringLiteral("LblUsuarioAlterno"));
  // The note stores the user's code from `cod_usua`, while the list shows the name from
  // `nom_usua`. The list comes from the users query, which RunModal reopens at each showing.
  dblcUsuAlte_ = MakeControl<TDBLookupComboBox>(page, "DBLCUsuAlte", dtsGnNotas_, "USU_ALTE");
  dblcUsuAlte_->SetListSource(dtsUsuarios_);
  dblcUsuAlte_->SetKeyField(QStringLiteral("cod_usua"));
  dblcUsuAlte_->SetListField(QStringLiteral("nom_usua"));
  dblcUsuAlte_->view()->setMinimumWidth(350);
  alternate->addWidget(alternateLabel);
  alternate->addWidget(dblcUsuAlte_, 1);
  auto* top = new QHBoxLayout;
  top->addWidget(kind);
  top->addLayout(alternate, 1);
  layout->addLayout(top);

  auto* lines = new QGroupBox(QStringLiteral(" Notas "), page);
  lines->setObjectName(QStringLiteral("GrBNotas"));
  auto* linesLayout = new QGridLayout(lines);
  for (int i = 1; i <= 5; ++i) {
    // For i = 3 the control is "DBENota3" on field "DES_NOT3". The byte arrays are named variables
    // so that the characters behind constData() live through the call below.
    const QByteArray name = QStringLiteral("DBENota%1").arg(i).toLatin1();
    const QByteArray field = QStringLiteral("DES_NOT%1").arg(i).toLatin1();
    linesLayout->addWidget(new QLabel(QStringLiteral("%1:").arg(i), lines), i - 1, 0);
    linesLayout->addWidget(MakeControl<TDBEdit>(lines, name.constData(), dtsGnNotas_, field.constData()),
                           i - 1, 1);
  }
  layout->addWidget(lines);

  auto* alert = new QGroupBox(page);
  alert->setObjectName(QStringLiteral("GrBAlertas"));
  auto* alertLayout = new QGridLayout(alert);
  dbcbAlertas_ = MakeCheckBox(alert, "DBCBAlertas", QStringLiteral("Alertas"), dtsGnNotas_, "ALE_NOTA");
  // Connected after the box's own handler, so the flag is stored when this runs.
  connect(dbcbAlertas_, &QCheckBox::clicked, this, [this] { DBCBAlertasClick(); });
  dbcbCorreo_ = MakeCheckBox(alert, "DBCBCorreo", QStringLiteral("Correo"), dtsGnNotas_, "COR_ALER");
  dbcbCumplida_ = MakeCheckBox(alert, "DBCBCumplida", QStringLiteral("Cumplida"), dtsGnNotas_, "CUM_ALER");
  dbcbMostrar_ = MakeCheckBox(alert, "DBCBMostrar", QStringLiteral("Mostrar "), dtsGnNotas_, "MOS_NOTA");
  dbeFecha_ = MakeControl<TDBEdit>(alert, "DBEFecha", dtsGnNotas_, "FEC_ALER");
  auto* picker = new TKsFecha(alert);
  picker->setObjectName(QStringLiteral("SpBFecha"));
  picker->SetDataSource(dtsGnNotas_);
  picker->SetDatField(QStringLiteral("FEC_ALER"));
  // Kept as a member so that EnableAlertControls can switch the picker together with the date
  // edit.
  spbFecha_ = picker;
  dbccPrioridad_ = new TDBCmbCodigoBox(alert);
  dbccPrioridad_->setObjectName(QStringLiteral("DBCCPrioridad"));
  dbccPrioridad_->SetItems({QStringLiteral("Alta"), QStringLiteral("Media"), QStringLiteral("Baja")});
  // Items and codes match by position, so "Media" is stored as "1". AleNotaChange stores that code
  // and DBCBAlertasClick selects that index as the default; reordering the list means changing
  // both, and the pictures too.
  dbccPrioridad_->SetCodigos({QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2")});
  for (int i = 0; i < dbccPrioridad_->count(); ++i) dbccPrioridad_->setItemIcon(i, PriorityPicture(i));
  dbccPrioridad_->SetDataSource(dtsGnNotas_);
  dbccPrioridad_->SetDataField(QStringLiteral("PRI_ALER"));
  alertLayout->addWidget(dbcbAlertas_, 0, 0);
  alertLayout->addWidget(dbcbCorreo_, 0, 1);
  alertLayout->addWidget(dbcbCumplida_, 0, 2);
  alertLayout->addWidget(dbcbMostrar_, 0, 3);
  alertLayout->addWidget(new QLabel(QStringLiteral("Fecha"), alert), 1, 0);
  alertLayout->addWidget(dbeFecha_, 1, 1, 1, 2);
  alertLayout->addWidget(spbFecha_, 1, 3);
  alertLayout->addWidget(new QLabel(QStringLiteral("Prioridad"), alert), 2, 0);
  alertLayout->addWidget(dbccPrioridad_, 2, 1, 1, 3);
  layout->addWidget(alert);
  layout->addStretch(1);
  // Comes after the alert controls are made, as it uses their pointers. They stay off until a note
  // with an alert becomes current.
  EnableAlertControls(false);
  return page;
}

QWidget* TFrmNotas::BuildTextTab() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("TbSTexto"));
  auto* layout = new QVBoxLayout(page);
  auto* memo = MakeControl<TDBMemo>(page, "DBMTexto", dtsGnNotas_, "LIT_NOTA");
  memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  layout->addWidget(memo);
  return page;
}

QWidget* TFrmNotas::BuildFilesTab() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("TbSArchivos"));
  auto* layout = new QVBoxLayout(page);
  auto* grid = new TDBGrid(page);
  grid->setObjectName(QStringLiteral("DBGArchivos"));
  grid->setEditTriggers(QAbstractItemView::AllEditTriggers);
  // The column order matters: the button handler below moves to column 1 and expects RUT_FILE
  // there.
  grid->SetColumns(
      {{QStringLiteral("DES_FILE"), QString(), 262}, {QStringLiteral("RUT_FILE"), QString(), 331}});
  grid->SetDataSource(dtsGnNfile_);
  connect(grid, &QTableView::doubleClicked, this, [this] { files_->OpenFile(); });
  auto* navigator = new TKNavegador(page);
  navigator->setObjectName(QStringLiteral("DBNArchivos"));
  using B = TNavigateBtn;
  navigator->SetVisibleButtons(TKNavegador::Bit(B::nbInsert) | TKNavegador::Bit(B::nbDelete) |
                               TKNavegador::Bit(B::nbEdit) | TKNavegador::Bit(B::nbPost) |
                               TKNavegador::Bit(B::nbCancel));
  navigator->SetDataSource(dtsGnNfile_);
  auto* choose = new QToolButton(page);
  choose->setObjectName(QStringLiteral("SpBElegirArchivo"));
  choose->setText(QStringLiteral("..."));
  choose->setToolTip(QStringLiteral("Archivo a Adicionar"));
  // The button is the ellipsis of the RUT_FILE column, whichever cell is current: it chooses that
  // column's file and makes it the current cell.
  connect(choose, &QToolButton::clicked, this, [this, grid] {
    // The current cell is moved only when there is one. With an empty grid the file is still asked
    // for, and ChooseFile gets the column name directly, so it doesn't depend on the selection.
    Application().Run([this, grid] {
      const QModelIndex current = grid->currentIndex();
      if (current.isValid()) grid->setCurrentIndex(grid->model()->index(current.row(), 1));
      files_->ChooseFile(QStringLiteral("RUT_FILE"));
    });
  });
  auto* open = new QPushButton(QStringLiteral("&Abrir"), page);
  open->setObjectName(QStringLiteral("BtnAbrir"));
  connect(open, &QPushButton::clicked, this, [this] { files_->OpenFile(); });
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(navigator, 1);
  bottom->addWidget(choose);
  bottom->addWidget(open);
  layout->addWidget(grid, 1);
  layout->addLayout(bottom);
  return page;
}

// --- Entry points ---

void TFrmNotas::Bind(TDCOMConnection* connection) {
  // The window keeps the pointer without owning it. ServerTime and ConotCalcFields test it for
  // null, so both can run before a connection is set.
  connection_ = connection;
  for (SClientDataSet* ds : {qryGnNotas_, qryGnConot_, qryGnNfile_, qryExiste_, qryTemporal_, qryUsuarios_,
                             qryValidar_, qryBiEmple_})
    ds->SetRemoteServer(connection);
}

void TFrmNotas::FillStatusBar() {
  statusUser_->setText(FUsuario);
  statusTime_->setText(rtl::DateTimeToStr(rtl::Now()));
}

// These members outlive the call that sets them: new notes take their defaults from the user,
// screen, field and key, questions use the title as caption, and printing passes most of them on.
void TFrmNotas::SetWindowState(const QString& user, const QString& form, const QString& field,
                               const QString& key, const QString& alias, const QString& title) {
  FUsuario = user;
  FNombreForma = form;
  FNombreCampo = field;
  FTemaCampo = key;
  FAliasName = alias;
  FTituloForma = title;
}

// Only closes the dataset and replaces its text. The caller still has to bind the parameters the
// new text names and then call Open.
void TFrmNotas::OpenNotes(const QStringList& lines) {
  qryGnNotas_->Close();
  qryGnNotas_->SetSQL({});
  qryGnNotas_->SetSQL(lines);
}

void TFrmNotas::PGenerarNotas(QObject*, TDCOMConnection* pDCServidor, const QString& pCodigoUsuario,
                              const QString& pNombreForma, const QString& pTituloForma,
                              const QString& pNombreCampo, const QString& pTituloCampo,
                              const QString& pTemaCampo) {
  Bind(pDCServidor);
  // FAliasName is passed back unchanged because this entry point receives no alias; the one last
  // given to PExistenNotas stays in force for printing.
  SetWindowState(pCodigoUsuario, pNombreForma, pNombreCampo, pTemaCampo, FAliasName, pTituloForma);
  FillStatusBar();
  // A field name means the notes of one record, and its absence those of the whole screen. The
  // choice fixes the query text, and the field and key parameters may be bound only in record
  // mode, where the text has them.
  const bool recordMode = !pNombreCampo.isEmpty();
  OpenNotes(brivel::notes::NotesListQuery(recordMode));
  SetUpper(*qryGnNotas_, QStringLiteral("P_FOR_NOTA"), pNombreForma);
  SetUpper(*qryGnNotas_, QStringLiteral("P_USU_NOTA"), pCodigoUsuario);
  if (recordMode) {
    SetUpper(*qryGnNotas_, QStringLiteral("P_CAM_NOTA"), pNombreCampo);
    SetUpper(*qryGnNotas_, QStringLiteral("P_CON_CAMP"), pTemaCampo);
  }
  qryGnNotas_->Open();
  // For title "Empleados", field title "Código" and key "15" the caption reads
  // "Empleados-Código-15".
  setWindowTitle(recordMode ? pTituloForma + '-' + pTituloCampo + '-' + pTemaCampo : pTituloForma);
  RunModal();
}

void TFrmNotas::PGenerarNotaUnica(QObject*, TDCOMConnection* pDCServidor, const QString& pCodigoUsuario,
                                  const QString& pNombreForma, const QString& pTituloForma,
                                  const QString& pNombreCampo, const QString& pTituloCampo,
                                  const QString& pTemaCampo, int pRmtNota) {
  Bind(pDCServidor);
  SetWindowState(pCodigoUsuario, pNombreForma, pNombreCampo, pTemaCampo, FAliasName, pTituloForma);
  FillStatusBar();
  using B = TNavigateBtn;
  // With a single note listed there is nowhere to move and nothing to add, so the buttons for
  // moving and inserting are left out.
  dbnNotas_->SetVisibleButtons(TKNavegador::Bit(B::nbDelete) | TKNavegador::Bit(B::nbEdit) |
                               TKNavegador::Bit(B::nbPost) | TKNavegador::Bit(B::nbCancel));
  OpenNotes(brivel::notes::SingleNoteQuery());
  SetUpper(*qryGnNotas_, QStringLiteral("P_FOR_NOTA"), pNombreForma);
  SetUpper(*qryGnNotas_, QStringLiteral("P_USU_NOTA"), pCodigoUsuario);
  // The number is bound as an integer, unlike the texts, which are upper-cased for the comparison.
  SetInteger(*qryGnNotas_, QStringLiteral("P_RMT_NOTA"), pRmtNota);
  qryGnNotas_->Open();
  setWindowTitle(pNombreCampo.isEmpty() ? pNombreForma
                                        : pNombreForma + '-' + pTituloCampo + '-' + pTemaCampo);
  RunModal();
}

// Answers without showing the window, by counting on the server. It also leaves its arguments in
// the members, as the other entry points do, and closes the notes dataset before returning.
bool TFrmNotas::PExistenNotas(QObject*, TDCOMConnection* pDCServidor, const QString& pCodigoUsuario,
                              const QString& pNombreForma, const QString& pNombreCampo,
                              const QString& pTemaCampo, const QString& pAliasName) {
  Bind(pDCServidor);
  SetWindowState(pCodigoUsuario, pNombreForma, pNombreCampo, pTemaCampo, pAliasName, FTituloForma);
  // The name is trimmed for this test, so one made only of spaces asks about the screen's notes.
  const bool recordMode = !pNombreCampo.trimmed().isEmpty();
  qryExiste_->Close();
  qryExiste_->SetSQL(brivel::notes::NotesExistQuery(recordMode));
  SetUpper(*qryExiste_, QStringLiteral("P_FOR_NOTA"), pNombreForma);
  SetUpper(*qryExiste_, QStringLiteral("P_USU_NOTA"), pCodigoUsuario);
  if (recordMode) {
    SetUpper(*qryExiste_, QStringLiteral("P_CAM_NOTA"), pNombreCampo);
    SetUpper(*qryExiste_, QStringLiteral("P_CON_CAMP"), pTemaCampo);
  }
  qryExiste_->Open();
  // A count comes back as one row even when there are no notes, so the field can be read without
  // testing for an empty result.
  const bool exist = qryExiste_->FieldByName(QStringLiteral("EXISTE"))->AsInteger() > 0;
  qryExiste_->Close();
  qryGnNotas_->Close();
  return exist;
}

QString TFrmNotas::PVerNota(QObject*, TDCOMConnection* pDCServidor, const QString& pCodUsua,
                            const QString& pStForNota, int pInRmtNota) {
  Bind(pDCServidor);
  FUsuario = pCodUsua;
  FNombreForma = pStForNota;
  // No field or key comes with this call. Values left from an earlier one would otherwise end up
  // in a note added here, through NotasNewRecord.
  FNombreCampo.clear();
  FTemaCampo.clear();
  FillStatusBar();
  OpenNotes(brivel::notes::ViewNoteQuery());
  // The query compares the upper-cased screen name, so the name is bound upper-cased too: as given,
  // a screen name with lower-case letters would never find its note.
  SetUpper(*qryGnNotas_, QStringLiteral("FOR_NOTA"), pStForNota);
  SetInteger(*qryGnNotas_, QStringLiteral("RMT_NOTA"), pInRmtNota);
  qryGnNotas_->Open();
  setWindowTitle(QStringLiteral("Nota"));
  RunModal();
  // The flag is cleared by RunModal and set once a note has been stored or deleted, so "S" tells
  // the caller that something changed while the window was up.
  return gBoModificado ? QStringLiteral("S") : QStringLiteral("N");
}

// On show the detail view comes first, the users are listed afresh and nothing is modified yet;
// the notes query closes with the window.
void TFrmNotas::RunModal() {
  views_->setCurrentWidget(pages_);
  qryUsuarios_->Close();
  qryUsuarios_->Open();
  gBoModificado = false;
  {
    // Declared before the closing guard and so destroyed after it: the filter is still in place
    // while the datasets close.
    SilentRefusalFilter filter;
    struct CloseNotes {
      TFrmNotas* form;
      ~CloseNotes() {
        // The dependent lists close before the notes they belong to. As a destructor this also
        // runs when ShowModal throws.
        form->files_->Close();
        form->qryGnConot_->Close();
        form->qryGnNotas_->Close();
      }
    } closeNotes{this};
    brivel::Desktop().ShowModal(*this);
  }
}

// Stamps edits and new mail details with the server's clock, so they don't depend on the
// workstation's. Without a connection the local time is used.
QDateTime TFrmNotas::ServerTime() const {
  if (!connection_) return rtl::Now();
  return connection_->Invoke(QStringLiteral("BuscarFechaServidor")).toDateTime();
}

// --- Notes ---

void TFrmNotas::NotasAfterOpen() {
  // Captions and the change handler belong to the field objects of the open query, so they are set
  // at each opening. The details are then loaded for the first note.
  for (const auto& [name, label] : kNoteLabels)
    if (TField* field = qryGnNotas_->FindField(name)) field->SetDisplayLabel(label);
  if (TField* flag = qryGnNotas_->FindField(QStringLiteral("ALE_NOTA")))
    flag->OnChange = [this](TField&) { AleNotaChange(); };
  NotasAfterScroll();
}

// The mail details and the files follow the current note.
void TFrmNotas::NotasAfterScroll() {
  if (!qryGnNotas_->Active()) return;
  const TField* number = qryGnNotas_->FieldByName(QStringLiteral("RMT_NOTA"));
  // An unnumbered note leaves the last number in FRMT_NOTA until NotasBeforePost gives it its own.
  // The member is what new mail details are stored under, and they cannot be added while the note
  // is still being typed.
  if (!number->IsNull()) FRMT_NOTA = number->AsInteger();
  OpenMailDetails();
  // The number goes as a variant and not as FRMT_NOTA, so that for a new note it is null and lists
  // no files, where the member would still list those of the previous note.
  files_->Open(qryGnNotas_->FieldByName(QStringLiteral("FOR_NOTA"))->Value(), number->Value());
  EnableAlertControls(qryGnNotas_->FieldByName(QStringLiteral("ALE_NOTA"))->AsString() == u"S");
}

void TFrmNotas::NotasNewRecord() {
  auto set = [this](const char* name, const QVariant& value) {
    qryGnNotas_->FieldByName(QString::fromLatin1(name))->SetValue(value);
  };
  // The order of the assignments matters. Storing ALE_NOTA "N" can run AleNotaChange, which sets
  // MOS_NOTA to "N", so MOS_NOTA is given its "S" afterwards. TEM_NOTA takes the key text as a
  // first subject that the user can change.
  const QDateTime now = rtl::Now();
  set("ALE_NOTA", QStringLiteral("N"));
  set("MOS_NOTA", QStringLiteral("S"));
  set("USU_NOTA", FUsuario);
  set("USU_ALTE", FUsuario);
  set("FOR_NOTA", FNombreForma);
  set("FEC_NOTA", now);
  set("TIP_ALER", QStringLiteral("U"));
  set("ACT_USUA", FUsuario);
  set("ACT_ESTA", QStringLiteral("A"));
  set("ACT_HORA", now);
  // In screen mode the field stays null, and null is how the screen's own notes are told from
  // those of a record.
  if (!FNombreCampo.isEmpty()) set("CAM_NOTA", FNombreCampo);
  if (!FTemaCampo.isEmpty()) {
    set("TEM_NOTA", FTemaCampo);
    set("CON_CAMP", FTemaCampo);
  }
}

void TFrmNotas::NotasAfterEdit() {
  // "M" replaces the "A" that a new record gets, so the row shows that it was changed after being
  // added.
  qryGnNotas_->FieldByName(QStringLiteral("ACT_ESTA"))->SetValue(QStringLiteral("M"));
  qryGnNotas_->FieldByName(QStringLiteral("ACT_HORA"))->SetValue(ServerTime());
}

void TFrmNotas::AleNotaChange() {
  const TField* flag = qryGnNotas_->FieldByName(QStringLiteral("ALE_NOTA"));
  // A cleared flag is neither yes nor no, so the dependent fields keep their values.
  if (flag->IsNull()) return;
  auto set = [this](const char* name, const QVariant& value) {
    qryGnNotas_->FieldByName(QString::fromLatin1(name))->SetValue(value);
  };
  set("CUM_ALER", QStringLiteral("N"));
  set("COR_ALER", QStringLiteral("N"));
  // Switching the alert off clears its date and priority. Switching it on sets priority "1" but no
  // date, which the user must enter: NotasBeforePost refuses an alert without one.
  if (flag->AsString() == u"N") {
    set("FEC_ALER", QVariant());
    set("PRI_ALER", QVariant());
    set("MOS_NOTA", QStringLiteral("N"));
  } else {
    set("MOS_NOTA", QStringLiteral("S"));
    set("PRI_ALER", QStringLiteral("1"));
  }
}

void TFrmNotas::DBCBAlertasClick() {
  const bool checked = dbcbAlertas_->isChecked();
  EnableAlertControls(checked);
  // The change handler sets the fields; this sets the controls at once. Index 1 is "Media", the
  // same default as code "1", and -1 leaves the box without a selection.
  dbccPrioridad_->setCurrentIndex(checked ? 1 : -1);
}

void TFrmNotas::EnableAlertControls(bool enabled) {
  // The alert box itself is not in the list, as it must stay usable to switch the others on again.
  for (QWidget* w : std::initializer_list<QWidget*>{dbcbCumplida_, dbcbCorreo_, dbcbMostrar_, dbeFecha_,
                                                    spbFecha_, dbccPrioridad_})
    w->setEnabled(enabled);
  // The date edit shows by its colour whether it takes a date.
  QPalette palette = dbeFecha_->palette();
  palette.setColor(QPalette::Base,
                   dbeFecha_->style()->standardPalette().color(enabled ? QPalette::Base : QPalette::Button));
  dbeFecha_->setPalette(palette);
}

// An exception thrown here stops the post, leaving the note in editing with what the user typed.
// The checks come before the numbering, so a note that fails them costs no query and gets no
// number.
void TFrmNotas::NotasBeforePost() {
  TField* flag = qryGnNotas_->FieldByName(QStringLiteral("ALE_NOTA"));
  if (flag->AsString() == u"S") {
    if (qryGnNotas_->FieldByName(QStringLiteral("FEC_ALER"))->IsNull())
      throw rtl::EDatabaseError(QStringLiteral("No Existe Fecha de Control Para Cumplimiento de Alerta!!"));
    if (qryGnNotas_->FieldByName(QStringLiteral("PRI_ALER"))->IsNull())
      throw rtl::EDatabaseError(QStringLiteral("No Existe Prioridad de Alerta!!"));
  }
  if (qryGnNotas_->FieldByName(QStringLiteral("TEM_NOTA"))->IsNull())
    throw rtl::EDatabaseError(QStringLiteral("No Existe Tema/Objeto de NOTA/ALERTA!!!"));
  TField* number = qryGnNotas_->FieldByName(QStringLiteral("RMT_NOTA"));
  // Only a note without a number gets one, so editing keeps the number that files and mail details
  // refer to.
  if (number->IsNull()) {
    qryTemporal_->Close();
    qryTemporal_->SetSQL(brivel::notes::NextNumberQuery());
    TParam& form = qryTemporal_->ParamByName(QStringLiteral("P_FOR_NOTA"));
    form.SetDataType(TFieldType::ftString);
    form.SetValue(qryGnNotas_->FieldByName(QStringLiteral("FOR_NOTA"))->Value());
    qryTemporal_->Open();
    const TField* highest = qryTemporal_->FieldByName(QStringLiteral("RMT_NOTA"));
    // The first note of a screen gets 1, as the highest number is then null. With 7 as the
    // highest, the new one is 8.
    number->SetValue(highest->IsNull() ? 1 : highest->AsInteger() + 1);
    qryTemporal_->Close();
  }
  // From here on, new mail details are stored under this note.
  FRMT_NOTA = number->AsInteger();
}

// The note is stored first; only a note the server took is announced by mail.
void TFrmNotas::NotasAfterPost() {
  const int refused = qryGnNotas_->ApplyUpdates(-1);
  // Either sign of a refusal ends the handler: an error count, or a change still pending locally.
  // The window then isn't marked as modified, no mail goes out, and SaveNoteForFile finds the
  // pending change and stops too.
  if (refused > 0 || qryGnNotas_->ChangeCount() > 0) return;
  gBoModificado = true;
  if (qryGnNotas_->FieldByName(QStringLiteral("COR_ALER"))->AsString() == u"S") {
    brivel::BusyCursor busy;
    // Bound controls stay frozen while the mail is put together and sent, and are released at the
    // end of the block, before the details are reopened.
    TDisableControlsGuard frozen(*qryGnNotas_);
    SendAlertMail();
  }
  // A new note has its number only now, so its mail details and files are opened again under it.
  NotasAfterScroll();
}

void TFrmNotas::SendAlertMail() {
  brivel::notes::NoteAlertSource source;
  source.note = qryGnNotas_;
  // The numbering query has closed this dataset by now, so the mail can use it for its own lookups
  // in the users table.
  source.lookup = qryTemporal_;
  source.user = FUsuario;
  // The mail carries the item's text and not its code; without a selection the text is empty.
  source.priorityText = dbccPrioridad_->currentIndex() >= 0 ? dbccPrioridad_->currentText() : QString();
  source.files = files_->Files();
  source.caption = FTituloForma;
  // The result is not needed: failures are shown to the user there, and the note stays stored
  // whatever happens to the mail.
  brivel::notes::SendAlertOfNote(source);
}

void TFrmNotas::NotasBeforeDelete() {
  auto ask = [this](const QString& text) {
    return brivel::Desktop().MessageBox(text, FTituloForma, brivel::MsgIcon::Question,
                                        brivel::MsgButtons::YesNo) == brivel::MsgResult::Yes;
  };
  // Throwing from the before-delete event is what cancels the deletion; a plain return would let
  // it go on.
  if (!ask(QStringLiteral("Desea Eliminar el Registro?"))) throw ESilentRefusal();
  // The second question appears only when files are listed. Refusing it leaves both the note and
  // its files, as nothing has been removed yet.
  if (files_->Active() && qryGnNfile_->RecordCount() > 0) {
    if (!ask(QStringLiteral("La nota seleccionada contiene archivos asociados que serán eliminados.\nDesea "
                            "continuar?")))
      throw ESilentRefusal();
    // The files go first, while their note is still current. They are stored as deleted at once,
    // so a failure later on doesn't bring them back.
    files_->DeleteAll();
  }
}

void TFrmNotas::NotasAfterDelete() {
  qryGnNotas_->ApplyUpdates(-1);
  gBoModificado = true;
  // The deletion has made another note current, or none, so details, files and alert controls are
  // set for it.
  NotasAfterScroll();
}

// --- Mail details ---

void TFrmNotas::OpenMailDetails() {
  // Runs for each change of the current note. The dataset has no live link to the notes, so the
  // screen name and number are copied into its parameters each time and the query is reopened.
  qryGnConot_->Close();
  qryGnConot_->SetSQL(brivel::notes::MailDetailsQuery());
  TParam& form = qryGnConot_->ParamByName(QStringLiteral("FOR_NOTA"));
  form.SetDataType(TFieldType::ftString);
  form.SetValue(qryGnNotas_->FieldByName(QStringLiteral("FOR_NOTA"))->Value());
  TParam& number = qryGnConot_->ParamByName(QStringLiteral("RMT_NOTA"));
  number.SetDataType(TFieldType::ftInteger);
  number.SetValue(qryGnNotas_->FieldByName(QStringLiteral("RMT_NOTA"))->Value());
  qryGnConot_->Open();
}

void TFrmNotas::ConotRefuseWhileNoteEdited() {
  // Details need a stored, numbered note to belong to. Insert and edit are both refused, without a
  // message, until the note has been posted or cancelled.
  if (Editing(*qryGnNotas_)) throw ESilentRefusal();
}

void TFrmNotas::ConotNewRecord() {
  qryGnConot_->FieldByName(QStringLiteral("FOR_NOTA"))->SetValue(FNombreForma);
  qryGnConot_->FieldByName(QStringLiteral("ACT_USUA"))->SetValue(FUsuario);
  qryGnConot_->FieldByName(QStringLiteral("ACT_ESTA"))->SetValue(QStringLiteral("A"));
  qryGnConot_->FieldByName(QStringLiteral("ACT_HORA"))->SetValue(ServerTime());
  // Taken from the member that NotasAfterScroll and NotasBeforePost maintain, so the row goes with
  // the current note.
  qryGnConot_->FieldByName(QStringLiteral("RMT_NOTA"))->SetValue(FRMT_NOTA);
}

namespace {
// Runs the employee query for `employee`.
void OpenEmployee(SClientDataSet& validar, const QVariant& employee) {
  // Closed first so that the new parameter takes effect when it is opened. The command text was
  // set once in BuildDataSets and is not touched here.
  validar.Close();
  TParam& p = validar.ParamByName(QStringLiteral("P_COD_EMPL"));
  p.SetDataType(TFieldType::ftFloat);
  p.SetValue(employee);
  validar.Open();
}

QString EmployeeName(const TDataSet& validar) {
  // Surname first, then given name. Each part is trimmed, so padding from the table doesn't widen
  // the gap between them.
  return validar.FieldByName(QStringLiteral("ape_empl"))->AsString().trimmed() + ' ' +
         validar.FieldByName(QStringLiteral("nom_empl"))->AsString().trimmed();
}
}  // namespace

void TFrmNotas::ConotCodEmplChange() {
  const TField* employee = qryGnConot_->FieldByName(QStringLiteral("COD_EMPL"));
  // Clearing the employee leaves the company as it was.
  if (employee->IsNull()) return;
  OpenEmployee(*qryValidar_, employee->Value());
  // The employee's code may appear in more than one row, so the one with `ind_acti` "A" is looked
  // for and its company is taken. Without such a row the company stays unchanged.
  if (qryValidar_->Locate(QStringLiteral("cod_empl;ind_acti"),
                          QVariantList{employee->Value(), QStringLiteral("A")}))
    qryGnConot_->FieldByName(QStringLiteral("COD_EMPR"))
        ->SetValue(qryValidar_->FieldByName(QStringLiteral("cod_empr"))->Value());
}

void TFrmNotas::ConotCalcFields() {
  const TField* employee = qryGnConot_->FieldByName(QStringLiteral("COD_EMPL"));
  TField* name = qryGnConot_->FieldByName(QStringLiteral("DtfNmbEmpleado"));
  // Without an employee or a connection the name is left blank and no query is run.
  if (employee->IsNull() || !connection_) return;
  // The same dataset serves the change handler above, so neither may rely on the row the other
  // left. Calculating a row costs a query, so keep other work out of here.
  OpenEmployee(*qryValidar_, employee->Value());
  if (!qryValidar_->IsEmpty()) name->SetValue(EmployeeName(*qryValidar_));
}

void TFrmNotas::ConotAfterPost() {
  qryGnConot_->ApplyUpdates(-1);
  // Reopening reads the rows back from the server, so the list shows what is stored there.
  OpenMailDetails();
}

// --- Commands ---

void TFrmNotas::SpBCambiarClick() {
  // The cast gives both branches a common type, since neither widget class converts to the other.
  views_->setCurrentWidget(views_->currentWidget() == pages_ ? static_cast<QWidget*>(dbgNotas_) : pages_);
}

void TFrmNotas::SpBImprimirClick() {
  HMODULE library = LoadLibrary(QStringLiteral("Halvet.dll"));
  // Printing is optional: without the library, or without the function in it, the button does
  // nothing.
  if (!library) return;
  struct Release {
    HMODULE library;
    // Frees the library on each way out after a successful load, including the early return below
    // and an exception. It must stay loaded until `print` has returned.
    ~Release() { FreeLibrary(library); }
  } release{library};
  // The cast is not checked by the compiler or at run time, so TPImprimirNota has to match the
  // exported function argument by argument.
  auto print = reinterpret_cast<TPImprimirNota>(GetProcAddress(library, "PImprimirNota"));
  if (!print) return;
  // Held in a variable because `wide` returns a pointer into the string's own characters; a
  // temporary would be gone before the call. The other texts are members and live long enough.
  const QString command = qryGnNotas_->CommandText();
  auto wide = [](const QString& text) { return reinterpret_cast<const char16_t*>(text.utf16()); };
  print(Application().OwnerWindow(), qryGnNotas_->RemoteServer(), wide(FUsuario), wide(command),
        wide(FAliasName), wide(FTemaCampo), wide(FNombreCampo), wide(FNombreForma));
}
