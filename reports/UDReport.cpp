/*
 * Builds a column report from fields the user picks, previews it, opens it in the designer and
 * stores it as a numbered design of the program; it also runs designs stored earlier.
 * IniciarReporteDinamico must come first, since it sets the connection, names and data sources the
 * rest reads; then follow either CargarCampos and Mostrar, or AbrirReporteDinamico alone. Generar
 * rebuilds FrxRptDesign from the template in FrxRptInicial and the selected list, and FPrepared
 * holds the result the preview shows. Changing the design therefore calls for a new
 * PrepararReporte.
 */
#include "reports/UDReport.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "data/USClientDataSet.h"
#include "platform/Application.h"
#include "platform/BusyCursor.h"
#include "platform/DesktopServices.h"
#include "platform/db/TDCOMConnection.h"
#include "platform/report/ReportDesigner.h"
#include "platform/report/ReportPreview.h"
#include "platform/report/ReportRenderer.h"
#include "reports/CodeListBox.h"
#include "reports/DynamicReportWindow.h"
#include "rtl/Exceptions.h"

using brivel::reports::CodeListBox;
using brivel::reports::NuevoBoton;
using namespace brivel::report;

namespace {

// The error text in FormaQuickDesigner spells out the same limit, so the two must change together.
constexpr int kMaximoCampos = 13;
// Up to 9 fields stay in portrait; 10 to 13 turn the page to landscape.
constexpr int kCamposVertical = 9;
constexpr double kAltoCampo = 15.12;

// The comparison is exact, so the caller passes the name trimmed and in upper case.
bool EsCampoAuditoria(const QString& name) {
  return name == QLatin1String("COD_EMPR") || name == QLatin1String("ACT_USUA") ||
         name == QLatin1String("ACT_HORA") || name == QLatin1String("ACT_ESTA");
}

// Selected fields that are not returned to the available list.
bool EsCampoDescartable(const QString& code) {
  // Compared in exact case with the field name as the data set gives it. A field matched here
  // leaves both lists until CargarCampos fills them again.
  return code == QLatin1String("DtfNmbEmpleado") || code == QLatin1String("DtfApeEmpleado");
}

}  // namespace

TFrmUDRepor::TFrmUDRepor(QWidget* parent) : QDialog(parent), CdsDRepo(std::make_unique<SClientDataSet>()) {
  setObjectName(QStringLiteral("FrmUDRepor"));
  CdsDRepo->SetName(QStringLiteral("CdsDRepo"));
  BuildLayout();
  brivel::reports::ConstruirPlantillaInicial(FrxRptInicial);
  FrxRptDesign.name = QStringLiteral("frxRptDesign");
  FrxRptDesign.addPage()->setPaperSize(1);
  // Both reports share one set of sources. The values and data set may still be empty here,
  // because the handlers read them only when a report asks.
  for (Report* report : {&FrxRptInicial, &FrxRptDesign}) FFuentes.Instalar(*report);
  // Needs the buttons made by BuildLayout. Nothing has been generated yet, so preview, design and
  // save stay closed.
  HabilitarBotones(false);
}

TFrmUDRepor::~TFrmUDRepor() = default;

void TFrmUDRepor::BuildLayout() {
  auto* layout = new QVBoxLayout(this);
  auto* banner1 = new QLabel(QStringLiteral("Generación de "), this);
  banner1->setObjectName(QStringLiteral("LblBanner1"));
  auto* banner2 = new QLabel(QStringLiteral("Reportes Dinámicos"), this);
  banner2->setObjectName(QStringLiteral("LblBanner2"));
  QFont bannerFont = banner2->font();
  bannerFont.setBold(true);
  bannerFont.setPointSize(bannerFont.pointSize() + 4);
  banner1->setFont(bannerFont);
  banner2->setFont(bannerFont);
  layout->addWidget(banner1);
  layout->addWidget(banner2);

  auto* lists = new QGridLayout;
  lists->addWidget(new QLabel(QStringLiteral("Campos Disponibles"), this), 0, 0);
  lists->addWidget(new QLabel(QStringLiteral("Campos Seleccionados"), this), 0, 2);
  KLCDisp = new CodeListBox(this);
  KLCDisp->setObjectName(QStringLiteral("KLCDisp"));
  KLCSele = new CodeListBox(this);
  KLCSele->setObjectName(QStringLiteral("KLCSele"));
  lists->addWidget(KLCDisp, 1, 0);
  lists->addWidget(KLCSele, 1, 2);
  auto* arrows = new QVBoxLayout;
  const struct {
    const char* name;
    const char* text;
    bool toSelected;
    bool all;
  } moves[] = {{"SpdBttnSeleccionar", ">", true, false},
               {"SpdBttnSeleccionarTodos", ">>", true, true},
               {"SpdBttnDisponer", "<", false, false},
               {"SpdBttnDisponerTodos", "<<", false, true}};
  for (const auto& move : moves) {
    QPushButton* button = NuevoBoton(this, move.name, QString::fromLatin1(move.text));
    // Copied because the click handler outlives the `moves` array, which ends with this method.
    const bool toSelected = move.toSelected, all = move.all;
    connect(button, &QPushButton::clicked, this,
            [this, toSelected, all] { all ? MoverTodos(toSelected) : MoverSeleccionados(toSelected); });
    arrows->addWidget(button);
  }
  lists->addLayout(arrows, 1, 1);
  layout->addLayout(lists);
  // Moves whatever is selected in the list, not just the item under the mouse.
  connect(KLCDisp, &QListWidget::itemDoubleClicked, this, [this] { MoverSeleccionados(true); });
  connect(KLCSele, &QListWidget::itemDoubleClicked, this, [this] { MoverSeleccionados(false); });

  auto* nameRow = new QHBoxLayout;
  nameRow->addWidget(new QLabel(QStringLiteral("Nombre Reporte"), this));
  EdtNombre = new QLineEdit(this);
  EdtNombre->setObjectName(QStringLiteral("EdtNombre"));
  EdtNombre->setMaxLength(50);  // NOM_DREP
  nameRow->addWidget(EdtNombre, 1);
  layout->addLayout(nameRow);

  auto* buttons = new QHBoxLayout;
  QPushButton* generar = NuevoBoton(this, "BtnGenerar", QStringLiteral("&Generar"));
  BtnPreview = NuevoBoton(this, "BtnPreview", QStringLiteral("&Preview"));
  // Enter runs the preview, and does nothing while the button is disabled.
  BtnPreview->setDefault(true);
  BtnDiseno = NuevoBoton(this, "BtnDiseno", QStringLiteral("&Diseño"));
  BtnGuardar = NuevoBoton(this, "BtnGuardar", QStringLiteral("&Guardar"));
  BtnGuardar->setToolTip(QStringLiteral("Guardar en el Menú"));
  QPushButton* salir = NuevoBoton(this, "BtnSalir", QStringLiteral("&Salir"));
  connect(generar, &QPushButton::clicked, this, [this] { Ejecutar(&TFrmUDRepor::Generar); });
  connect(BtnPreview, &QPushButton::clicked, this, [this] { Ejecutar(&TFrmUDRepor::Preview); });
  connect(BtnDiseno, &QPushButton::clicked, this, [this] { Ejecutar(&TFrmUDRepor::Diseno); });
  connect(BtnGuardar, &QPushButton::clicked, this, [this] { Ejecutar(&TFrmUDRepor::Guardar); });
  connect(salir, &QPushButton::clicked, this, [this] { done(brivel::mrCancel); });
  for (QPushButton* b : {generar, BtnPreview, BtnDiseno, BtnGuardar, salir}) buttons->addWidget(b);
  layout->addLayout(buttons);
}

// Actions such as Generar and Guardar throw to refuse or to report a failure, so the buttons reach
// them through Application().Run and not directly from the signal.
void TFrmUDRepor::Ejecutar(void (TFrmUDRepor::*action)()) {
  Application().Run([this, action] { (this->*action)(); });
}

void TFrmUDRepor::IniciarReporteDinamico(TDCOMConnection* pDCServidor, int pSmCodiEmpr,
                                         const QString& pStNombProg, const QString& pStCodiUsua,
                                         const QString& pNombreForma, const QString& pStTituloForma,
                                         bool pBoUsuaAudi, TDataSet* pQr) {
  FConnection = pDCServidor;
  gSmCodiEmpr = pSmCodiEmpr;
  gStNombProg = pStNombProg;
  gStCodiUsua = pStCodiUsua;
  gStForma = pNombreForma;
  gStTituloForma = pStTituloForma;
  gBoUsuaAudi = pBoUsuaAudi;
  // Filled by position: user code, program name, screen title. The order must follow the fields of
  // DynamicReportValues.
  FFuentes.Valores = {gStCodiUsua, gStNombProg, gStTituloForma};
  CdsDRepo->SetRemoteServer(pDCServidor);
  CdsDRepo->SetProviderName(QStringLiteral("DtsPTemporal"));
  // The data set is not owned and is read on each prepare, so it must outlive the use of this
  // window.
  FFuentes.SetDatos(pQr);
  gBoCreoReporte = false;
  gBoGeneroReporte = false;
  brivel::reports::AbrirEmpresa(FFuentes.Empresa(), pDCServidor, gSmCodiEmpr);
  setWindowTitle(QStringLiteral("BriveL - ") + gStTituloForma);
}

// Needs gBoUsuaAudi from IniciarReporteDinamico. A null data set leaves both lists empty.
void TFrmUDRepor::CargarCampos(TDataSet* pDataset) {
  KLCDisp->Clear();
  KLCSele->Clear();
  if (!pDataset) return;
  for (const auto& field : pDataset->Fields()) {
    // Normalised for the tests only; the list keeps the field's own name as its code. A field
    // "act_usua" is tested as "ACT_USUA" and offered to auditors alone, while CAS_CONT is offered
    // to nobody.
    const QString name = field->FieldName().trimmed().toUpper();
    if (name == QLatin1String("CAS_CONT") || !field->Visible) continue;
    if (!gBoUsuaAudi && EsCampoAuditoria(name)) continue;
    KLCDisp->AddItem(field->DisplayLabel(), field->FieldName());
  }
}

void TFrmUDRepor::SeleccionarCampo(int pSmItem) {
  // Text and code are read by index, so the item must be added to the other list before it is
  // deleted from this one.
  KLCSele->AddItem(KLCDisp->Texto(pSmItem), KLCDisp->CodigoAt(pSmItem));
  KLCDisp->Delete(pSmItem);
}

void TFrmUDRepor::DisponerCampo(int pSmItem) {
  const QString code = KLCSele->CodigoAt(pSmItem);
  if (!EsCampoDescartable(code)) KLCDisp->AddItem(KLCSele->Texto(pSmItem), code);
  KLCSele->Delete(pSmItem);
}

void TFrmUDRepor::MoverSeleccionados(bool toSelected) {
  CodeListBox* from = toSelected ? KLCDisp : KLCSele;
  // After a move the same index holds the next item, so it is tested again.
  for (int i = 0; i < from->Count();) {
    if (!from->Selected(i)) {
      ++i;
      continue;
    }
    // Either call deletes item i, so Count drops by one and the loop ends although i stays where
    // it is.
    toSelected ? SeleccionarCampo(i) : DisponerCampo(i);
  }
}

// Ends because both helpers delete item 0 even when DisponerCampo does not hand the field back.
void TFrmUDRepor::MoverTodos(bool toSelected) {
  CodeListBox* from = toSelected ? KLCDisp : KLCSele;
  while (from->Count() > 0) toSelected ? SeleccionarCampo(0) : DisponerCampo(0);
}

void TFrmUDRepor::HabilitarBotones(bool enabled) {
  BtnPreview->setEnabled(enabled);
  BtnDiseno->setEnabled(enabled);
  BtnGuardar->setEnabled(enabled);
}

void TFrmUDRepor::Generar() {
  brivel::BusyCursor busy;
  // Also protects FormaQuickDesigner, which divides the page width by the number of fields.
  if (KLCSele->Count() == 0) throw rtl::Exception(QStringLiteral("No Ha Seleccionado ningún Campo."));
  FormaQuickDesigner();
  // Reached only when the design was built and prepared. If that throws, the flag and the buttons
  // keep their former state.
  gBoGeneroReporte = true;
  HabilitarBotones(true);
}

void TFrmUDRepor::FormaQuickDesigner() {
  const int count = KLCSele->Count();
  if (count > kMaximoCampos)
    throw rtl::Exception(QStringLiteral(
        "Para un correcto diseño automático del reporte, solo se permite seleccionar un máximo de 13 campos. "
        "Durante el diseño del mismo podrá modificar la presentación y cantidad de campos."));
  const Orientation orientation = count > kCamposVertical ? Orientation::Landscape : Orientation::Portrait;

  // Every generation starts from the pristine template.
  FFuentes.Cargar(FrxRptDesign, FrxRptInicial.saveToBytes());
  // Named again because the loaded bytes were saved from the other report.
  FrxRptDesign.name = QStringLiteral("frxRptDesign");

  // The three objects are found by name, so ConstruirPlantillaInicial must keep these names.
  Page* page = FrxRptDesign.findPage(QStringLiteral("Page1"));
  Band* header = FrxRptDesign.findBand(QStringLiteral("Header1"));
  Band* master = FrxRptDesign.findBand(QStringLiteral("MasterData1"));
  if (!page || !header || !master)
    throw EReportError(
        QStringLiteral("La plantilla del reporte dinámico no tiene Page1, Header1 y MasterData1."));
  header->stretched = true;
  master->stretched = true;
  // The name under which FFuentes binds the screen's data set; the data memos below use the same
  // one.
  master->dataSet = brivel::reports::kQryDatos;
  page->orientation = orientation;

  // Measured after the orientation is set, so the columns divide the page as it will be printed.
  const double width = page->usableWidth();
  // With a usable width of 720 and 4 fields, each column is 180 wide and the third (i = 2) starts
  // at 360.
  const double columnWidth = width / count;
  for (int i = 0; i < count; ++i) {
    auto title = std::make_unique<Memo>();
    auto data = std::make_unique<Memo>();
    for (Memo* memo : {title.get(), data.get()}) {
      memo->stretch = StretchMode::MaxHeight;
      memo->vAlign = VAlign::Center;
      memo->font.family = QStringLiteral("Arial");
      memo->font.size = 8;
      memo->height = kAltoCampo;
      memo->width = columnWidth;
      memo->top = 0;
      memo->left = i * columnWidth;
    }
    // Each memo joins its band before the next round asks for a name, so uniqueName can see the
    // names already taken.
    title->name = FrxRptDesign.uniqueName(QStringLiteral("MemoTitulo"));
    title->hAlign = HAlign::Center;
    title->font.bold = true;
    title->text = KLCSele->Texto(i);
    // The band takes ownership, and `title` is null from here on.
    header->add(std::move(title));
    data->name = FrxRptDesign.uniqueName(QStringLiteral("MemoDato"));
    data->hAlign = HAlign::Block;
    data->dataSet = brivel::reports::kQryDatos;
    // The heading shows the display label, while the data is found by field name, put in upper
    // case here.
    data->dataField = KLCSele->CodigoAt(i).toUpper();
    master->add(std::move(data));
  }
  // Prepared at once, so a design that cannot be prepared fails inside Generar, before the buttons
  // are enabled.
  PrepararReporte();
}

// Must run after every change to FrxRptDesign. When prepare throws, the assignment does not happen
// and FPrepared keeps the earlier result.
void TFrmUDRepor::PrepararReporte() {
  FPrepared = ReportRenderer::prepare(FrxRptDesign);
}

void TFrmUDRepor::Preview() {
  // An existing result is shown as it is, so changes made to the data since the last prepare do
  // not appear.
  if (!FPrepared) PrepararReporte();
  ReportPreview preview(*FPrepared, Application().Title(), this);
  brivel::Desktop().ShowModal(preview);
}

void TFrmUDRepor::Diseno() {
  ReportDesigner::design(FrxRptDesign, this);
  // The designer works on FrxRptDesign itself, so the result is prepared again even when the user
  // changed nothing.
  PrepararReporte();
}

void TFrmUDRepor::Guardar() {
  GuardarReporte();
}

// Answering No skips the storing but still clears the selection and closes the buttons, as a
// successful save does. A failed save throws before that point, so the chosen fields and the
// design stay for another try.
void TFrmUDRepor::GuardarReporte() {
  const brivel::MsgResult answer =
      brivel::Desktop().MessageBox(QStringLiteral("Desea Guardar Este Diseño de Reporte?"), gStTituloForma,
                                   brivel::MsgIcon::Question, brivel::MsgButtons::YesNo);
  if (answer == brivel::MsgResult::Yes) {
    try {
      const QByteArray design = FrxRptDesign.saveToBytes();
      // Highest stored number plus one: with designs 1, 2 and 5 the new one becomes 6, and gaps
      // are not filled.
      const int numero = brivel::reports::MaximoForma(FConnection, gStNombProg);
      brivel::reports::AbrirReportesPrograma(*CdsDRepo, FConnection, QStringLiteral("DtsPTemporal"),
                                             gStNombProg);
      CdsDRepo->Append();
      CdsDRepo->FieldByName(QStringLiteral("ACT_USUA"))->SetAsString(gStCodiUsua);
      // The time comes from the server, so designs saved from different workstations carry the
      // same clock.
      CdsDRepo->FieldByName(QStringLiteral("ACT_HORA"))
          ->SetValue(brivel::reports::FechaServidor(FConnection));
      CdsDRepo->FieldByName(QStringLiteral("ACT_ESTA"))->SetAsString(QStringLiteral("A"));
      CdsDRepo->FieldByName(QStringLiteral("FOR_DREP"))->SetAsString(gStNombProg);
      CdsDRepo->FieldByName(QStringLiteral("RMT_DREP"))->SetAsInteger(numero);
      CdsDRepo->FieldByName(QStringLiteral("NOM_DREP"))->SetAsString(EdtNombre->text());
      CdsDRepo->FieldByName(QStringLiteral("RUT_DREP"))->SetAsString(brivel::reports::kRutaPlantilla);
      // The whole serialised design; AbrirReporteDinamico loads these bytes back.
      CdsDRepo->FieldByName(QStringLiteral("REP_PLAN"))->SetValue(design);
      CdsDRepo->Post();  // applied to the server at once
      // Set only once Post has returned without an exception.
      gBoCreoReporte = true;
    } catch (const std::exception& error) {
      gBoCreoReporte = false;
      // Nothing of a refused row stays behind for a later apply.
      if (CdsDRepo->Active()) {
        // Cancel drops a row still being entered, and CancelUpdates then drops changes already
        // posted locally. The Active test is needed because opening the data set may itself have
        // been what failed.
        if (CdsDRepo->State() != TDataSetState::dsBrowse) CdsDRepo->Cancel();
        CdsDRepo->CancelUpdates();
      }
      throw rtl::Exception(QStringLiteral("Error al guardar el Reporte Dinámico: ") +
                           QString::fromUtf8(error.what()));
    }
  }
  // The chosen fields go back to the available list, so another report can be built at once.
  MoverTodos(false);
  // With the selection empty, Generar has to succeed again before anything can be previewed or
  // stored.
  HabilitarBotones(false);
}

void TFrmUDRepor::ProponerNombre() {
  brivel::reports::AbrirReportesPrograma(*CdsDRepo, FConnection, QStringLiteral("DtsPTemporal"), gStNombProg);
  // Starts at the record count plus one and skips numbers in use: with designs 2 and 3 it tries 3,
  // finds it taken and proposes 4. The number serves the proposed name only; RMT_DREP is worked
  // out by MaximoForma when saving.
  int numero = CdsDRepo->RecordCount() + 1;
  while (CdsDRepo->Locate(QStringLiteral("RMT_DREP"), numero)) ++numero;
  EdtNombre->setText(QStringLiteral("Reporte Dinámico ") + QString::number(numero));
}

int TFrmUDRepor::Mostrar() {
  ProponerNombre();
  return brivel::Desktop().ShowModal(*this);
}

// Runs a stored design without showing this window. The inner block ends the busy cursor before
// the modal preview opens.
void TFrmUDRepor::AbrirReporteDinamico(int pInRmt) {
  {
    brivel::BusyCursor busy;
    brivel::reports::AbrirReportesPrograma(*CdsDRepo, FConnection, QStringLiteral("DtsPTemporal"),
                                           gStNombProg);
    // Locate also moves to the row that FieldByName reads next. A number no longer stored, or a
    // row without a design, ends the call silently.
    if (!CdsDRepo->Locate(QStringLiteral("RMT_DREP"), pInRmt)) return;
    const TField* plan = CdsDRepo->FieldByName(QStringLiteral("REP_PLAN"));
    if (plan->IsNull() || plan->AsBytes().isEmpty()) return;
    FFuentes.Cargar(FrxRptDesign, plan->AsBytes());
    PrepararReporte();
  }
  // FPrepared is set here, because the early returns above leave the whole method and a failed
  // prepare throws.
  ReportPreview preview(*FPrepared, Application().Title(), this);
  brivel::Desktop().ShowModal(preview);
}
