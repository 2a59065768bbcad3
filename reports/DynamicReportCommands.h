#pragma once
// The dynamic-report and graph commands of a master form: its handlers forward here in one line.
// The object lives as long as the form; the outside libraries it loads stay loaded for that time.

#include <QString>
#include <functional>

#include "platform/LibraryLoader.h"

class QMenu;
class QWidget;
class SClientDataSet;
class TDataSet;
class TDCOMConnection;
class TFrmUDRepor;

namespace brivel::reports {

// What the commands need of the screen. Getters are read when a command runs.
struct DynamicReportScreen {
  QWidget* form = nullptr;                // parent of the windows; its objectName is the form name
  TDCOMConnection* connection = nullptr;  // the form's connection
  SClientDataSet* cdsTemporal = nullptr;  // the form's scratch data set (provider "DtsPTemporal")
  std::function<TDataSet*()> dataSet;     // the screen's data set
  std::function<QString()> programName;   // gStNomProg
  std::function<QString()> userCode;      // gStCodUsua
  std::function<QString()> formTitle;     // the screen's title (the notes button's form title)
  std::function<bool()> auditor;          // gBoAuditor
  std::function<int()> company;           // the current company (application tag) by default
  std::function<bool()> canDelete;        // the user may delete (gStPermBorrar)
  QMenu* reportsMenu = nullptr;           // tools item "&Reportes"
  QMenu* graphsMenu = nullptr;            // tools item "&Graficas"
};

class DynamicReportCommands final {
 public:
  explicit DynamicReportCommands(DynamicReportScreen screen);
  ~DynamicReportCommands();
  DynamicReportCommands(const DynamicReportCommands&) = delete;
  DynamicReportCommands& operator=(const DynamicReportCommands&) = delete;

  // Reports.
  void SpdBttnReportesClick();
  void ClickReporteDinamico(const QString& caption);
  void EliminarReportesDinamicos1Click();
  void EditarReporteDinamicos1Click();
  void CargarMenuReportes();

  // Graphs and the report manager (outside libraries).
  void SpdBttnGraphClick();
  void Eliminar2Click();
  void EditarGraficaDinamicaClick();
  void ClickGraficaDinamica(const QString& caption);
  void CargarMenuGraficas();
  void GenerarReportes1Click();

 private:
  int Company() const;
  QString FormName() const;
  TDataSet* ScreenDataSet() const;
  // IniciarReporteDinamico of `window` for this screen, over `dataSet`.
  void Iniciar(TFrmUDRepor& window, TDataSet* dataSet) const;
  // What the outside libraries read of the screen (see OutsideReportLibraries.h).
  void PublicarContexto() const;
  HMODULE Graficas();
  HMODULE Reportes();
  template <class Entry>
  Entry Lookup(HMODULE library, const char* name) const;

  DynamicReportScreen screen_;
  HMODULE vintaro_ = nullptr;
  HMODULE solmex_ = nullptr;
};

}  // namespace brivel::reports
