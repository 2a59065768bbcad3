/*
 * Edits a program's stored report designs through one client data set, CdsDRepo, whose current row
 * drives the whole window. Moving or opening it refills the name edit and the design button;
 * typing puts the row in edit state, and leaving the edit posts it through AntesDeGuardar, which
 * checks and stamps it. Posted rows stay in the local cache until Aceptar sends them to the server
 * in one call. EditarReporteDinamico must run first, since it supplies the connection and user
 * that opening and stamping rely on.
 */
#include "reports/UEditarDRepo.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "data/USClientDataSet.h"
#include "platform/Application.h"
#include "platform/DesktopServices.h"
#include "platform/report/ReportDesigner.h"
#include "reports/DesignListGrid.h"
#include "reports/DynamicReportWindow.h"
#include "rtl/Exceptions.h"

using brivel::reports::NuevoBoton;

TFrmEditarDRepo::TFrmEditarDRepo(QWidget* parent)
    : QDialog(parent), CdsDRepo(std::make_unique<SClientDataSet>()) {
  setObjectName(QStringLiteral("FrmEditarDRepo"));
  setWindowTitle(QStringLiteral("Editar Reportes Dinámicos"));
  CdsDRepo->SetName(QStringLiteral("CdsDRepo"));
  // With automatic apply off, Post only fills the cache. ChangeCount, ApplyUpdates and
  // CancelUpdates in Aceptar and Cancelar depend on this.
  CdsDRepo->SetAutoApply(false);
  CdsDRepo->AfterScroll = [this](TDataSet&) { DespuesDeDesplazar(); };
  CdsDRepo->AfterOpen = [this](TDataSet&) { DespuesDeDesplazar(); };
  CdsDRepo->BeforePost = [this](TDataSet& dataSet) { AntesDeGuardar(dataSet); };
  FrxRptDesign.name = QStringLiteral("frxRptDesign");
  FFuentes.Instalar(FrxRptDesign);
  FrxRptDesign.onDesignerSave = [](brivel::report::Report&) {};  // stored when the designer closes

  auto* layout = new QVBoxLayout(this);
  DBGDRepo = new brivel::reports::DesignListGrid(this);
  DBGDRepo->setObjectName(QStringLiteral("DBGDRepo"));
  DBGDRepo->setSelectionMode(QAbstractItemView::SingleSelection);
  layout->addWidget(DBGDRepo, 1);
  auto* nameRow = new QHBoxLayout;
  nameRow->addWidget(new QLabel(QStringLiteral("Nuevo Nombre Reporte"), this));
  EdtNomDrep = new QLineEdit(this);
  EdtNomDrep->setObjectName(QStringLiteral("EdtNomDrep"));
  EdtNomDrep->setMaxLength(50);  // NOM_DREP
  nameRow->addWidget(EdtNomDrep, 1);
  layout->addLayout(nameRow);
  // Qt emits textEdited for typing but not for setText, so refilling the edit on a scroll does not
  // mark the row as changed.
  connect(EdtNomDrep, &QLineEdit::textEdited, this,
          [this](const QString& text) { Application().Run([this, &text] { NombreEditado(text); }); });
  // Return or loss of focus posts the name, which usually happens before a button's click is
  // handled. The button actions still call SalirDelNombre themselves where they need the row
  // posted.
  connect(EdtNomDrep, &QLineEdit::editingFinished, this,
          [this] { Application().Run([this] { SalirDelNombre(); }); });

  auto* buttons = new QHBoxLayout;
  BtnDiseno = NuevoBoton(this, "BtnDiseno", QStringLiteral("&Diseño"));
  QPushButton* aceptar = NuevoBoton(this, "BtnAceptar", QStringLiteral("&Aceptar"));
  QPushButton* cancelar = NuevoBoton(this, "BtnCancelar", QStringLiteral("&Cancelar"));
  connect(BtnDiseno, &QPushButton::clicked, this, [this] { Application().Run([this] { Diseno(); }); });
  connect(aceptar, &QPushButton::clicked, this, [this] { Application().Run([this] { Aceptar(); }); });
  connect(cancelar, &QPushButton::clicked, this, [this] { Application().Run([this] { Cancelar(); }); });
  buttons->addWidget(BtnDiseno);
  buttons->addStretch();
  buttons->addWidget(aceptar);
  buttons->addWidget(cancelar);
  layout->addLayout(buttons);
}

TFrmEditarDRepo::~TFrmEditarDRepo() = default;

// The connection and user are stored before the designs open because AbrirReportes and
// AntesDeGuardar read them. ShowModal blocks until the window is done, so the data set stays open
// for as long as the user works.
void TFrmEditarDRepo::EditarReporteDinamico(TDCOMConnection* pDCServidor, TDataSet* pCds, int pSmCodiEmpr,
                                            const QString& pStNombProg, const QString& pStCodiUsua,
                                            const QString&, const QString& pStTituloForma) {
  FConnection = pDCServidor;
  gStCodiUsua = pStCodiUsua;
  gStTituloForma = pStTituloForma;
  FFuentes.Valores = {pStCodiUsua, pStNombProg, pStTituloForma};
  // Closing in a destructor also covers an exception from any later step, such as a failed open of
  // the company record.
  struct CloseAtEnd {
    SClientDataSet& dataSet;
    ~CloseAtEnd() { dataSet.Close(); }
  } closeAtEnd{*CdsDRepo};
  AbrirReportes(pStNombProg);
  FFuentes.SetDatos(pCds);
  brivel::reports::AbrirEmpresa(FFuentes.Empresa(), pDCServidor, pSmCodiEmpr);
  setWindowTitle(QStringLiteral("BriveL - ") + pStTituloForma);
  brivel::Desktop().ShowModal(*this);
}

// A failure of the first provider is absorbed and the second is tried; if that fails too, its
// exception reaches the caller. Visibility is set on both paths, so an earlier fallback does not
// keep the button hidden on the next opening.
void TFrmEditarDRepo::AbrirReportes(const QString& programa) {
  try {
    brivel::reports::AbrirReportesPrograma(*CdsDRepo, FConnection, QStringLiteral("DtsPDRepo"), programa,
                                           true);
    BtnDiseno->setVisible(true);
  } catch (const rtl::Exception&) {
    // Without the dedicated provider names can still change, designs cannot.
    brivel::reports::AbrirReportesPrograma(*CdsDRepo, FConnection, QStringLiteral("DtsPTemporal"), programa,
                                           true);
    BtnDiseno->setVisible(false);
  }
  DBGDRepo->Cargar(CdsDRepo.get());
  DespuesDeDesplazar();
}

// Without an open data set or a row, the edit is emptied and disabled. FindField is tested for
// null, so a result that lacks REP_PLAN just disables the design button, as does a null or
// zero-length design.
void TFrmEditarDRepo::DespuesDeDesplazar() {
  const bool hasRow = CdsDRepo->Active() && !CdsDRepo->IsEmpty();
  const TField* plan = hasRow ? CdsDRepo->FindField(QStringLiteral("REP_PLAN")) : nullptr;
  BtnDiseno->setEnabled(plan && !plan->IsNull() && !plan->AsBytes().isEmpty());
  // The flag makes NombreEditado ignore text that comes from the row itself.
  FCargando = true;
  EdtNomDrep->setText(hasRow ? CdsDRepo->FieldByName(QStringLiteral("NOM_DREP"))->AsString().trimmed()
                             : QString());
  EdtNomDrep->setEnabled(hasRow);
  FCargando = false;
}

// Runs before each Post. Throwing here stops the post, so a name of only blanks never enters the
// cache. The change mark, server time and user are written only for a row in dsEdit, not for an
// inserted one.
void TFrmEditarDRepo::AntesDeGuardar(TDataSet& dataSet) {
  const TField* name = dataSet.FieldByName(QStringLiteral("NOM_DREP"));
  if (name->IsNull() || name->AsString().trimmed().isEmpty())
    throw rtl::EDatabaseError(QStringLiteral("Nuevo Nombre del Reporte Inválido."));
  if (dataSet.State() == TDataSetState::dsEdit) {
    dataSet.FieldByName(QStringLiteral("ACT_ESTA"))->SetAsString(QStringLiteral("M"));
    dataSet.FieldByName(QStringLiteral("ACT_HORA"))->SetValue(brivel::reports::FechaServidor(FConnection));
    dataSet.FieldByName(QStringLiteral("ACT_USUA"))->SetAsString(gStCodiUsua);
  }
}

// The first keystroke moves the row from dsBrowse to dsEdit and later ones find it there already,
// so Edit is called once per change. Text is stored as typed; blanks are trimmed only for the
// check and for display.
void TFrmEditarDRepo::NombreEditado(const QString& text) {
  if (FCargando || !CdsDRepo->Active() || CdsDRepo->IsEmpty()) return;
  if (CdsDRepo->State() == TDataSetState::dsBrowse) CdsDRepo->Edit();
  CdsDRepo->FieldByName(QStringLiteral("NOM_DREP"))->SetAsString(text);
}

// A row in browse state has nothing to post, so repeated calls do nothing.
void TFrmEditarDRepo::SalirDelNombre() {
  if (!CdsDRepo->Active() || CdsDRepo->State() == TDataSetState::dsBrowse) return;
  CdsDRepo->Post();
  DBGDRepo->RefrescarFila();
}

// The pending name is posted first, so an invalid one throws before the designer opens. The row
// then returns to edit state only after the designer has closed, and the design is written back
// whether or not it was altered.
void TFrmEditarDRepo::Diseno() {
  SalirDelNombre();
  TField* plan = CdsDRepo->FieldByName(QStringLiteral("REP_PLAN"));
  if (plan->IsNull()) return;
  FFuentes.Cargar(FrxRptDesign, plan->AsBytes());
  brivel::report::ReportDesigner::design(FrxRptDesign, this);
  CdsDRepo->Edit();
  plan->SetValue(FrxRptDesign.saveToBytes());
  CdsDRepo->Post();
}

void TFrmEditarDRepo::Aceptar() {
  // Posting first makes a name still being typed count in ChangeCount; otherwise the window could
  // close as if nothing had changed.
  SalirDelNombre();
  if (CdsDRepo->ChangeCount() == 0) {
    done(brivel::mrCancel);
    return;
  }
  const QString question = QStringLiteral(
      "Está Seguro que Desea Cambiar la Información del Reporte Dinámico?.\n"
      "Los cambios realizados al diseño serán irreversibles y solo podrán modificarse mediante la opción de "
      "Edición.");
  // Any answer but Yes leaves the window open with the changes still cached.
  if (brivel::Desktop().MessageBox(question, gStTituloForma, brivel::MsgIcon::Question,
                                   brivel::MsgButtons::YesNo) != brivel::MsgResult::Yes)
    return;
  // Refused rows are turned into an exception inside the try, so both kinds of failure get the
  // same prefix. With 2 refusals the user reads "Error durante la edición de reportes dinámicos:
  // el servidor rechazó 2 de los cambios." The window stays open because done is not reached.
  try {
    const int refused = CdsDRepo->ApplyUpdates(0);
    if (refused > 0)
      throw rtl::EDatabaseError(QStringLiteral("el servidor rechazó %1 de los cambios.").arg(refused));
  } catch (const std::exception& error) {
    throw rtl::Exception(QStringLiteral("Error durante la edición de reportes dinámicos: ") +
                         QString::fromUtf8(error.what()));
  }
  done(brivel::mrOk);
}

void TFrmEditarDRepo::Cancelar() {
  // The unposted edit is dropped first, so the count below covers posted changes only. Cancel,
  // unlike Post, does not require a valid name.
  if (CdsDRepo->Active() && CdsDRepo->State() != TDataSetState::dsBrowse) CdsDRepo->Cancel();
  if (CdsDRepo->ChangeCount() > 0) {
    const QString question = QStringLiteral(
        "Ésto realizará la cancelación de todos las actualizaciones realizadas e incluso las modificaciones "
        "realizadas a los diseños se perderán.\nDesea continuar?.");
    if (brivel::Desktop().MessageBox(question, gStTituloForma, brivel::MsgIcon::Question,
                                     brivel::MsgButtons::YesNo) == brivel::MsgResult::Yes)
      CdsDRepo->CancelUpdates();
  }
  done(brivel::mrCancel);
}
