/*
 * Puts the preview pane beside the grid and keeps it on the dataset's current record. The
 * constructor builds the widgets and the menu item; Iniciar then restores the user's choice and
 * chains a handler onto the data source. A change of record empties the pane and restarts a short
 * timer, and when that expires Actualizar asks the pane for the document.
 */
#include "module/DocumentPreviewCommands.h"

#include <QAction>
#include <QLayout>
#include <QMenu>
#include <QSplitter>
#include <QStyle>
#include <QTimer>

#include "module/DocumentPreviewPane.h"
#include "module/PreviewPaneSetting.h"
#include "platform/Application.h"
#include "platform/db/TDataSet.h"
#include "platform/db/TDataSource.h"

namespace {
// How long the current row must stay before the pane asks for its document.
constexpr int kPausaMs = 120;
}  // namespace

DocumentPreviewCommands::DocumentPreviewCommands(QWidget* form, Piezas piezas) : P(std::move(piezas)) {
  FSplitter = new QSplitter(Qt::Horizontal, P.area);
  FSplitter->setObjectName(QStringLiteral("SplVistaPrevia"));
  // Done while the grid is still in the layout, since addWidget below moves it into the splitter.
  // Deleting the returned item does not delete the grid.
  delete P.area->layout()->replaceWidget(P.grilla, FSplitter);  // the grid's old layout item is ours
  FSplitter->addWidget(P.grilla);
  FPane = new DocumentPreviewPane(FSplitter);
  FSplitter->addWidget(FPane);
  FSplitter->setStretchFactor(0, 3);
  FSplitter->setStretchFactor(1, 2);
  FPane->hide();
  FPane->OnVisualizar = [this] {
    if (P.visualizar) P.visualizar();
  };
  FPendiente = new QTimer(this);
  FPendiente->setSingleShot(true);
  FPendiente->setInterval(kPausaMs);
  connect(FPendiente, &QTimer::timeout, this, [this] { Actualizar(); });
  FAccion = new QAction(form->style()->standardIcon(QStyle::SP_FileDialogContentsView),
                        QStringLiteral("Vista previa del documento"), form);
  FAccion->setObjectName(QStringLiteral("MnuVistaPrevia"));
  FAccion->setCheckable(true);
  connect(FAccion, &QAction::toggled, this,
          [this](bool on) { Application().Run([this, on] { MnuVistaPreviaClick(on); }); });
  // The item goes before the action that follows `despuesDe`: at index 2 of 5 that is items[3].
  // When `despuesDe` is last, the null position appends. If its parent is not a menu, the item is
  // not inserted anywhere.
  if (auto* menu = P.despuesDe ? qobject_cast<QMenu*>(P.despuesDe->parent()) : nullptr) {
    const QList<QAction*> items = menu->actions();
    const qsizetype at = items.indexOf(P.despuesDe);
    menu->insertAction(at + 1 < items.size() ? items[at + 1] : nullptr, FAccion);
  }
}

DocumentPreviewCommands::~DocumentPreviewCommands() {
  // Without Iniciar, FAnterior is empty and restoring it would wipe the source's handler. The
  // source must outlive this object.
  if (FSiguiendo) P.source->OnDataChange = FAnterior;
}

// Call it once: a second call would store this object's own handler as FAnterior, which would then
// call itself without end.
void DocumentPreviewCommands::Iniciar(const QString& usuario) {
  FUsuario = usuario;
  {
    // Keeps setChecked from firing toggled, which would write the setting just read back to
    // storage.
    const QSignalBlocker quiet(FAccion);
    FAccion->setChecked(brivel::ReadPreviewPaneVisible(usuario));
  }
  FPane->setVisible(FAccion->isChecked());
  // The source's own handler (the master form's) runs first.
  FAnterior = P.source->OnDataChange;
  FSiguiendo = true;
  P.source->OnDataChange = [this](TDataSource& source, TField* field) {
    if (FAnterior) FAnterior(source, field);
    // A call that names a field leaves the pane alone; only one without a field counts as a change
    // of row.
    if (field || !FPane->isVisible()) return;
    // Cancels a running fetch and removes the previous document, so it does not stand beside the
    // new row during the pause. Moves 50 ms apart keep restarting the 120 ms timer, and only the
    // last row is asked for.
    FPane->MostrarMensaje(QString());
    FPendiente->start();
  };
  if (FPane->isVisible()) FPendiente->start();
}

void DocumentPreviewCommands::MnuVistaPreviaClick(bool visible) {
  FPane->setVisible(visible);
  brivel::WritePreviewPaneVisible(FUsuario, visible);
  if (visible)
    Actualizar();
  else
    FPane->MostrarMensaje(QString());
}

void DocumentPreviewCommands::Actualizar() {
  // The pane may have been hidden while the timer was running.
  if (!FPane->isVisible()) return;
  TDataSet* ds = P.source->DataSet();
  if (!ds || !ds->Active() || ds->IsEmpty()) {
    FPane->MostrarMensaje(QStringLiteral("No hay un registro seleccionado"));
    return;
  }
  FPane->MostrarDocumento(P.llave(), ds->FieldByName(QStringLiteral("NOM_FILE"))->AsString());
}
