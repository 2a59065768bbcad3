/*
 * Lets the user pick Word merge definitions and deletes them in a second step that the caller
 * starts. CargarCombinaciones has to run first, since it opens CdsCWord and fills KLC with names
 * and codes. The buttons merely record the answer in gBoEliminoPlantilla and close the window.
 * EliminarSeleccionadas then reads the selection still held by the list, so window and data set
 * must stay alive until it returns.
 */
#include "reports/UEliminarWord.h"

#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "controls/KsLsCod.h"
#include "data/USClientDataSet.h"
#include "platform/Application.h"
#include "platform/DesktopServices.h"
#include "reports/DynamicReportWindow.h"
#include "reports/WordMergeData.h"
#include "reports/WordMergeWindow.h"
#include "rtl/Exceptions.h"

// The connection is kept as a plain pointer that this class does not delete; it must be valid
// whenever CargarCombinaciones is called.
TFrmEliminarWord::TFrmEliminarWord(QWidget* owner, TDCOMConnection* connection)
    : QDialog(owner), CdsCWord(new SClientDataSet(this)), FConnection(connection) {
  setObjectName(QStringLiteral("FrmEliminarWord"));
  setWindowTitle(QStringLiteral("Eliminar Reportes Dinámicos"));
  CdsCWord->SetName(QStringLiteral("CdsCWord"));
  auto* layout = new QVBoxLayout(this);
  brivel::reports::AgregarBanner(this, layout, QStringLiteral("Eliminar"),
                                 QStringLiteral("Combinación con Word"));
  setMinimumWidth(360);
  KLC = new TKsListCodigo(this);
  KLC->setObjectName(QStringLiteral("KLC"));
  KLC->setSelectionMode(QAbstractItemView::ExtendedSelection);
  layout->addWidget(KLC, 1);
  const auto [aceptar, cancelar] = brivel::reports::AgregarAceptarCancelar(this, layout);
  connect(aceptar, &QPushButton::clicked, this, [this] { Application().Run([this] { Aceptar(); }); });
  connect(KLC, &QListWidget::itemDoubleClicked, this, [this] { Application().Run([this] { Aceptar(); }); });
  connect(cancelar, &QPushButton::clicked, this, [this] { Cancelar(); });
}

TFrmEliminarWord::~TFrmEliminarWord() = default;

void TFrmEliminarWord::CargarCombinaciones(const QString& programa) {
  brivel::reports::AbrirCombinaciones(*CdsCWord, FConnection, programa);
  KLC->ClearItems();
  // Both fields are looked up once; their text follows the current record as Next moves the data
  // set.
  const TField* numero = CdsCWord->FieldByName(QStringLiteral("RMT_CWOR"));
  const TField* nombre = CdsCWord->FieldByName(QStringLiteral("NOM_CWOR"));
  for (CdsCWord->First(); !CdsCWord->Eof(); CdsCWord->Next())
    KLC->AddItem(nombre->AsString().trimmed(), numero->AsString().trimmed());
  CdsCWord->First();
}

void TFrmEliminarWord::Aceptar() {
  // Assigned for either answer, so a No replaces an earlier Yes. The window closes with OK both
  // ways, which is why a caller must test this flag besides the modal result.
  gBoEliminoPlantilla =
      brivel::Desktop().MessageBox(
          QStringLiteral("Esta Seguro Desea Eliminar los Reportes Dinámicos Seleccionados?"),
          Application().Title(), brivel::MsgIcon::Question,
          brivel::MsgButtons::YesNo) == brivel::MsgResult::Yes;
  done(brivel::mrOk);
}

void TFrmEliminarWord::Cancelar() {
  gBoEliminoPlantilla = false;
  done(brivel::mrCancel);
}

bool TFrmEliminarWord::EliminarSeleccionadas() {
  bool deleted = false;
  for (int i = 0; i < KLC->count(); ++i) {
    if (!KLC->item(i)->isSelected()) continue;
    // The code text stored by CargarCombinaciones is the key, so "12" looks for record 12 and
    // earlier deletions cannot shift the match.
    if (!CdsCWord->Locate(QStringLiteral("RMT_CWOR"), KLC->CodigoAt(i).toInt())) continue;
    // Files go before the record: when a removal throws, the record still holds both paths and the
    // deletion can be repeated. A file removed in the first try no longer exists then and is
    // passed over, as is an empty path.
    for (const char* column : {"RUT_PLAN", "RUT_DATA"}) {
      const QString path = CdsCWord->FieldByName(QLatin1String(column))->AsString().trimmed();
      QFile file(path);
      if (!path.isEmpty() && QFileInfo::exists(path) && !file.remove())
        throw rtl::EInOutError(
            QStringLiteral("No Fue Posible Eliminar el Archivo %1: %2").arg(path, file.errorString()));
    }
    CdsCWord->Delete();  // applied to the server at once
    deleted = true;
  }
  return deleted;
}
