/*
 * Lists the dynamic-report designs of one program in a modal window and deletes the highlighted
 * ones. EliminarReporteDinamico opens the data set, fills the grid and waits in ShowModal; the
 * accept button runs Aceptar during that wait, and gBoElimino carries the outcome back to the
 * caller's flag. The data set is shared by both methods, so Aceptar relies on it still being open.
 */
#include "reports/UEliminarDRepo.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "data/USClientDataSet.h"
#include "platform/Application.h"
#include "platform/DesktopServices.h"
#include "reports/DesignListGrid.h"
#include "reports/DynamicReportWindow.h"
#include "reports/DynamicReportData.h"

TFrmEliminarDRepo::TFrmEliminarDRepo(QWidget* parent)
    : QDialog(parent), CdsDRepo(std::make_unique<SClientDataSet>()) {
  setObjectName(QStringLiteral("FrmEliminarDRepo"));
  setWindowTitle(QStringLiteral("Eliminar Reportes Dinámicos"));
  CdsDRepo->SetName(QStringLiteral("CdsDRepo"));
  auto* layout = new QVBoxLayout(this);
  DBGDRepo = new brivel::reports::DesignListGrid(this);
  DBGDRepo->setObjectName(QStringLiteral("DBGDRepo"));
  DBGDRepo->setSelectionMode(QAbstractItemView::ExtendedSelection);
  layout->addWidget(DBGDRepo, 1);
  const auto [aceptar, cancelar] = brivel::reports::AgregarAceptarCancelar(this, layout);
  connect(aceptar, &QPushButton::clicked, this, [this] { Application().Run([this] { Aceptar(); }); });
  connect(cancelar, &QPushButton::clicked, this, [this] { done(brivel::mrCancel); });
}

TFrmEliminarDRepo::~TFrmEliminarDRepo() = default;

void TFrmEliminarDRepo::EliminarReporteDinamico(TDCOMConnection* pDCServidor, int, const QString& pStNombProg,
                                                const QString&, const QString&, const QString& pStTituloForma,
                                                bool& pBoEliminoReporte) {
  gStTituloForma = pStTituloForma;
  // Cleared on each call because the same window can be shown again, and a deletion of an earlier
  // run must not be reported for this one.
  gBoElimino = false;
  brivel::reports::AbrirReportesPrograma(*CdsDRepo, pDCServidor, QStringLiteral("DtsPTemporal"), pStNombProg);
  DBGDRepo->Cargar(CdsDRepo.get());
  // Closes the data set on a normal return and also when ShowModal throws.
  struct CloseAtEnd {
    SClientDataSet& dataSet;
    ~CloseAtEnd() { dataSet.Close(); }
  } closeAtEnd{*CdsDRepo};
  brivel::Desktop().ShowModal(*this);
  pBoEliminoReporte = gBoElimino;
}

void TFrmEliminarDRepo::Aceptar() {
  // The window closes with OK whatever happens below, as the button's modal result says.
  struct CloseAtEnd {
    QDialog& dialog;
    ~CloseAtEnd() { dialog.done(brivel::mrOk); }
  } closeAtEnd{*this};
  // The numbers are copied out before the loop, which therefore does not depend on grid rows while
  // records disappear.
  const QList<int> numbers = DBGDRepo->NumerosSeleccionados();
  if (numbers.isEmpty()) return;
  if (brivel::Desktop().MessageBox(
          QStringLiteral("Esta Seguro Desea Eliminar los Reportes Dinámicos Seleccionados?"), gStTituloForma,
          brivel::MsgIcon::Question, brivel::MsgButtons::YesNo) != brivel::MsgResult::Yes)
    return;
  for (int number : numbers) {
    // A number without a record is skipped: with 3, 7 and 9 highlighted and 7 not found, 3 and 9
    // are still deleted.
    if (!CdsDRepo->Locate(QStringLiteral("RMT_DREP"), number)) continue;
    CdsDRepo->Delete();  // applied to the server at once
    // Set after each deletion, so a failure at the third design still leaves the two earlier ones
    // recorded.
    gBoElimino = true;
  }
}
