#pragma once
// TFrmGnLgpav: the interface-log screen, a master form over the data module's log dataset. Its
// detail area shows one log row; "Visualizar" fetches the row's document from the document
// service off the interface thread (behind a window with "Cancelar"), writes it into the user's
// private document folder and asks the desktop to open it. Every outcome that is not success is
// told in a message, and nothing is written or opened after one.
// REQUIRES: the data module exists when the form is created.

#include <QString>
#include <memory>
#include <optional>

#include "docservice/DocumentService.h"
#include "framework/Ugnnorma.h"

class DocumentCheckCommands;
class DocumentPreviewCommands;
class DocumentPreviewPane;
class FailureSummaryCommands;
class HistoryCommands;
class LiveWatchCommands;
class QAction;
class QGroupBox;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QToolButton;
class THTTPrioClientObject;
class TRptGnLgpav;
class WorklistCommands;

class TFrmGnLgpav : public TfrmFormaMaestro {
  Q_OBJECT

 public:
  explicit TFrmGnLgpav(QWidget* parent = nullptr);
  ~TFrmGnLgpav() override;

  void cmbEmpresaChange() override;
  // Reads the integration-service address of the current company (service type "G"); without
  // a settings row the address keeps its previous value.
  void GetHTTPRIOServicesSettings();
  // Asks the service at FURLHTTPRIO whether it answers with code 0.
  void IsServiceOnline();
  // "Visualizar": fetches, writes and opens the current row's document. Raises rtl::Exception with
  // the reason when the row has no filing data, the service does not answer or refuses, the
  // document is not there, it cannot be written or no program opens it; a cancelled fetch leaves
  // nothing behind and says nothing.
  void SpdBttnPreviewClick();
  // Fetches, writes and opens the document of `key` as "Visualizar" does; `storedName` is the
  // row's original file name.
  void VisualizarDocumento(const brivel::docservice::DocumentKey& key, const QString& storedName);
  // The filing data of the current row, or nullopt when a part is missing.
  std::optional<brivel::docservice::DocumentKey> DocumentKeyOfRow() const;
  // The printed log: spbPreview and Imprimir3 preview it, spbReporte and Imprimir1 print it on the
  // default printer without the dialog.
  void spbPreviewClick(QObject* Sender);
  TRptGnLgpav& frxRptGnLgpav() { return *FRptGnLgpav; }

  const QString& URLHTTPRIO() const { return FURLHTTPRIO; }
  bool ServiceOnline() const { return FServiceOnline; }
  // The file the last "Visualizar" wrote (empty before).
  const QString& UltimoDocumento() const { return FUltimoDocumento; }

  // The preview pane beside the grid and the detail area: shown or hidden, kept per user.
  void MnuVistaPreviaClick(bool visible);
  // "Resumen de fallos" and "Verificar documentos" (their commands live in their own units).
  void MnuResumenFallosClick();
  void MnuVerificarDocumentosClick();
  FailureSummaryCommands& ResumenFallos() { return *FResumenFallos; }
  // "En vivo" (its commands live in their own unit).
  LiveWatchCommands& EnVivo() { return *FEnVivo; }
  DocumentCheckCommands& VerificarDocumentos() { return *FVerificarDocumentos; }
  // "Pendientes" (its commands live in their own unit).
  void MnuPendientesClick();
  WorklistCommands& Pendientes() { return *FPendientes; }
  // "Historial del documento" of the current row (its commands live in their own unit).
  void MnuHistorialClick();
  HistoryCommands& Historial() { return *FHistorial; }

  QPushButton* SpdBttnPreview = nullptr;
  QGroupBox* GrpBxPavik = nullptr;
  QSplitter* SplVistaPrevia = nullptr;
  DocumentPreviewPane* PnlVistaPrevia = nullptr;
  QAction* MnuVistaPrevia = nullptr;
  QAction* MnuResumenFallos = nullptr;
  QAction* MnuVerificarDocumentos = nullptr;
  QAction* MnuPendientes = nullptr;
  QAction* MnuHistorial = nullptr;
  QPushButton* SpdBttnHistorialDetalle = nullptr;
  QToolButton* SpdBttnVistaPrevia = nullptr;
  QToolButton* SpdBttnResumenFallos = nullptr;
  QToolButton* SpdBttnEnVivo = nullptr;
  QToolButton* SpdBttnPendientes = nullptr;
  QToolButton* SpdBttnHistorial = nullptr;

 protected:
  void FormCreate() override;

 private:
  void CrearDetalle();
  void CrearReporte();
  void CrearVistaPrevia();
  void CrearComandos();
  // Tools-menu items and tool buttons of the screen's own commands, after the master start-up.
  void AgregarComandos();

  QString FURLHTTPRIO;
  bool FServiceOnline = false;
  std::unique_ptr<THTTPrioClientObject> FHTTPRIODBStoreNativeObject;
  QString FUltimoDocumento;
  std::unique_ptr<TRptGnLgpav> FRptGnLgpav;
  std::unique_ptr<FailureSummaryCommands> FResumenFallos;
  std::unique_ptr<DocumentCheckCommands> FVerificarDocumentos;
  std::unique_ptr<DocumentPreviewCommands> FVistaPrevia;
  std::unique_ptr<LiveWatchCommands> FEnVivo;
  std::unique_ptr<WorklistCommands> FPendientes;
  std::unique_ptr<HistoryCommands> FHistorial;
};

// The live screen, or nullptr outside a load.
extern TFrmGnLgpav* FrmGnLgpav;
