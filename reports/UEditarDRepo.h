#pragma once
// TFrmEditarDRepo: renames stored dynamic-report designs and reopens them in the designer. Changes
// stay cached in the window until "&Aceptar" applies them; "&Cancelar" or closing drops them.
//
// Widgets by objectName: DBGDRepo (the designs), EdtNomDrep ("Nuevo Nombre Reporte"), BtnDiseno,
// BtnAceptar, BtnCancelar.

#include <QDialog>
#include <memory>

#include "platform/report/ReportModel.h"
#include "reports/DynamicReportWindow.h"

class QLineEdit;
class QPushButton;
class SClientDataSet;
class TDataSet;
class TDCOMConnection;

namespace brivel::reports {
class DesignListGrid;
}

class TFrmEditarDRepo final : public QDialog {
  Q_OBJECT

 public:
  explicit TFrmEditarDRepo(QWidget* parent = nullptr);
  ~TFrmEditarDRepo() override;

  // Opens the program's designs for editing, binds QryDatos to the screen's data set `pCds` and
  // shows the window modally; the designs are closed again whatever happened.
  void EditarReporteDinamico(TDCOMConnection* pDCServidor, TDataSet* pCds, int pSmCodiEmpr,
                             const QString& pStNombProg, const QString& pStCodiUsua,
                             const QString& pNombreForma, const QString& pStTituloForma);

  // Button actions.
  void Diseno();
  void Aceptar();
  void Cancelar();

  SClientDataSet& Reportes() { return *CdsDRepo; }
  brivel::report::Report& frxRptDesign() { return FrxRptDesign; }

 private:
  void AbrirReportes(const QString& programa);
  void DespuesDeDesplazar();
  void AntesDeGuardar(TDataSet& dataSet);
  void NombreEditado(const QString& text);
  void SalirDelNombre();

  TDCOMConnection* FConnection = nullptr;
  QString gStCodiUsua;
  QString gStTituloForma;
  bool FCargando = false;
  std::unique_ptr<SClientDataSet> CdsDRepo;
  brivel::reports::DynamicReportSources FFuentes;
  brivel::report::Report FrxRptDesign;

  brivel::reports::DesignListGrid* DBGDRepo = nullptr;
  QLineEdit* EdtNomDrep = nullptr;
  QPushButton* BtnDiseno = nullptr;
};
