#pragma once
// TFrmUDRepor: builds a column report over the rows a screen shows from fields the user picks,
// previews and designs it, and stores the design in GN_DREPO under the screen's program name.
// The same window runs a stored design again (AbrirReporteDinamico).
//
// Widgets by objectName: LblBanner1, LblBanner2, KLCDisp, KLCSele, SpdBttnSeleccionar,
// SpdBttnSeleccionarTodos, SpdBttnDisponer, SpdBttnDisponerTodos, EdtNombre, BtnGenerar,
// BtnPreview, BtnDiseno, BtnGuardar, BtnSalir.

#include <QDialog>
#include <memory>
#include <optional>

#include "platform/report/PreparedReport.h"
#include "platform/report/ReportModel.h"
#include "reports/DynamicReportWindow.h"

class QLineEdit;
class QPushButton;
class SClientDataSet;
class TDataSet;
class TDCOMConnection;

namespace brivel::reports {
class CodeListBox;
}

class TFrmUDRepor final : public QDialog {
  Q_OBJECT

 public:
  explicit TFrmUDRepor(QWidget* parent = nullptr);
  ~TFrmUDRepor() override;

  // Binds the window to the connection, the screen and the data set to report on, and opens the
  // company letterhead record.
  void IniciarReporteDinamico(TDCOMConnection* pDCServidor, int pSmCodiEmpr, const QString& pStNombProg,
                              const QString& pStCodiUsua, const QString& pNombreForma,
                              const QString& pStTituloForma, bool pBoUsuaAudi, TDataSet* pQr);
  // Offers the visible fields of `pDataset` (audit columns and the company only to auditors).
  void CargarCampos(TDataSet* pDataset);
  // Runs stored design `pInRmt` of the program: prepares and previews it. A missing number or an
  // empty design does nothing.
  void AbrirReporteDinamico(int pInRmt);
  // Proposes the name, then shows the window modally; returns its modal result.
  int Mostrar();

  // True once a design was stored.
  bool CreoReporte() const { return gBoCreoReporte; }
  // The report that is generated, previewed, designed and saved.
  brivel::report::Report& frxRptDesign() { return FrxRptDesign; }

  // Button actions, public so that the screen's tests and menus reach them.
  void Generar();
  void Preview();
  void Diseno();
  void Guardar();

 private:
  void BuildLayout();
  void SeleccionarCampo(int pSmItem);
  void DisponerCampo(int pSmItem);
  void MoverSeleccionados(bool toSelected);
  void MoverTodos(bool toSelected);
  void FormaQuickDesigner();
  void GuardarReporte();
  void ProponerNombre();
  void HabilitarBotones(bool enabled);
  void PrepararReporte();
  // Runs a button action, routing its error to the application's exception handler.
  void Ejecutar(void (TFrmUDRepor::*action)());

  TDCOMConnection* FConnection = nullptr;
  QString gStCodiUsua;
  QString gStNombProg;
  bool gBoUsuaAudi = false;
  int gSmCodiEmpr = 0;
  QString gStForma;
  QString gStTituloForma;
  bool gBoCreoReporte = false;
  bool gBoGeneroReporte = false;

  std::unique_ptr<SClientDataSet> CdsDRepo;
  brivel::reports::DynamicReportSources FFuentes;
  brivel::report::Report FrxRptInicial;
  brivel::report::Report FrxRptDesign;
  std::optional<brivel::report::PreparedReport> FPrepared;

  brivel::reports::CodeListBox* KLCDisp = nullptr;
  brivel::reports::CodeListBox* KLCSele = nullptr;
  QLineEdit* EdtNombre = nullptr;
  QPushButton* BtnPreview = nullptr;
  QPushButton* BtnDiseno = nullptr;
  QPushButton* BtnGuardar = nullptr;
};
