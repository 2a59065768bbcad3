/*
 * Holds the data and values a working report reads, and builds the windows' common buttons.
 * Instalar binds a report to the two adapters and to Valores; Cargar brings in a stored design and
 * repeats only the data set binding, so the value handlers still depend on an earlier Instalar.
 */
#include "reports/DynamicReportWindow.h"

#include <QHBoxLayout>
#include <QPushButton>

#include "data/USClientDataSet.h"
#include "platform/report/ReportModel.h"

namespace brivel::reports {

// The company data set is named and wrapped but not opened here. QryDatos has no data set until
// SetDatos and reads as empty until then.
DynamicReportSources::DynamicReportSources() : CdsGnEmpre(std::make_unique<SClientDataSet>()) {
  CdsGnEmpre->SetName(QStringLiteral("CdsGnEmpre"));
  QryGnEmpre.SetDataSet(CdsGnEmpre.get());
}

// Defined here because unique_ptr needs the complete SClientDataSet type to delete it.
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

BotonesAceptar AgregarAceptarCancelar(QWidget* parent, QBoxLayout* layout) {
  BotonesAceptar botones;
  auto* row = new QHBoxLayout;
  botones.aceptar = new QPushButton(QStringLiteral("&Aceptar"), parent);
  botones.aceptar->setObjectName(QStringLiteral("BtnAceptar"));
  botones.cancelar = new QPushButton(QStringLiteral("&Cancelar"), parent);
  botones.cancelar->setObjectName(QStringLiteral("BtnCancelar"));
  // The stretch comes first and takes the spare width, which pushes both buttons to the right.
  row->addStretch();
  row->addWidget(botones.aceptar);
  row->addWidget(botones.cancelar);
  layout->addLayout(row);
  return botones;
}

}  // namespace brivel::reports
