#pragma once
// What the dynamic-report windows share: the sources a working report reads (the company
// letterhead, the screen's data set and the values a design may ask for) and their buttons.

#include <QByteArray>
#include <QString>
#include <memory>

#include "reports/DynamicReportData.h"
#include "reports/ReportDataSetAdapter.h"

class QBoxLayout;
class QPushButton;
class QWidget;
class SClientDataSet;
class TDataSet;

namespace brivel::report {
class Report;
}

namespace brivel::reports {

class DynamicReportSources final {
 public:
  DynamicReportSources();
  ~DynamicReportSources();
  DynamicReportSources(const DynamicReportSources&) = delete;
  DynamicReportSources& operator=(const DynamicReportSources&) = delete;

  // Binds QryGnEmpre, QryDatos, the get-value handler and ValorEscrito to `report`.
  void Instalar(report::Report& report);
  // Loads `design` into `report` and binds the two data names again, which a load drops.
  void Cargar(report::Report& report, const QByteArray& design);

  // The letterhead record (CdsGnEmpre) behind QryGnEmpre.
  SClientDataSet& Empresa() { return *CdsGnEmpre; }
  // The screen's data set behind QryDatos; not owned.
  void SetDatos(TDataSet* dataSet) { QryDatos.SetDataSet(dataSet); }

  // Read by the handlers each time a report asks; must be set before it is prepared.
  DynamicReportValues Valores;

 private:
  void Enlazar(report::Report& report);

  std::unique_ptr<SClientDataSet> CdsGnEmpre;
  ReportDataSetAdapter QryDatos;
  ReportDataSetAdapter QryGnEmpre;
};

// A push button named `name` that does not become the default when it takes the focus.
QPushButton* NuevoBoton(QWidget* parent, const char* name, const QString& text);

// The right-aligned "&Aceptar" (BtnAceptar) and "&Cancelar" (BtnCancelar) row at the foot of
// `layout`, as the windows that pick stored designs end.
struct BotonesAceptar {
  QPushButton* aceptar = nullptr;
  QPushButton* cancelar = nullptr;
};
BotonesAceptar AgregarAceptarCancelar(QWidget* parent, QBoxLayout* layout);

}  // namespace brivel::reports
