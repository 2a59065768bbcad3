#include "reports/DynamicReportWindow.h"

#include <QPushButton>

#include "data/USClientDataSet.h"
#include "platform/report/ReportModel.h"

namespace brivel::reports {

DynamicReportSources::DynamicReportSources() : CdsGnEmpre(std::make_unique<SClientDataSet>()) {
  CdsGnEmpre->SetName(QStringLiteral("CdsGnEmpre"));
  QryGnEmpre.SetDataSet(CdsGnEmpre.get());
}

DynamicReportSources::~DynamicReportSources() = default;

void DynamicReportSources::Instalar(report::Report& report) {
  Enlazar(report);
  InstalarEventosReporte(report, &Valores);
}

void DynamicReportSources::Cargar(report::Report& report, const QByteArray& design) {
  report.loadFromBytes(design);
  Enlazar(report);
}

void DynamicReportSources::Enlazar(report::Report& report) {
  report.addDataSet(kQryGnEmpre, &QryGnEmpre);
  report.addDataSet(kQryDatos, &QryDatos);
}

QPushButton* NuevoBoton(QWidget* parent, const char* name, const QString& text) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(QLatin1String(name));
  button->setAutoDefault(false);
  return button;
}

}  // namespace brivel::reports
