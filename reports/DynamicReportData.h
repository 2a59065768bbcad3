#pragma once
// What the dynamic-report windows share: the stored-design table GN_DREPO and its queries, the
// company letterhead record, the letterhead template every generation starts from, and the values
// and user function the designs may name.

#include <QString>
#include <QStringList>
#include <QVariant>

class SClientDataSet;
class TDCOMConnection;

namespace brivel::report {
class Report;
}

namespace brivel::reports {

// RUT_DREP of every design made here.
inline const QString kRutaPlantilla = QStringLiteral("PLANTILLA DINAMICA FASTREPORTS");
// User names of the data sets a design reads.
inline const QString kQryDatos = QStringLiteral("QryDatos");
inline const QString kQryGnEmpre = QStringLiteral("QryGnEmpre");

// The designs of one program (parameter FORDREP), as lines.
QStringList SqlReportesPrograma();
// The same query on one line, as the edit window sets it.
QString SqlReportesProgramaEdicion();
// MAXIMO = highest RMT_DREP of a program (parameter FORDREP).
QString SqlMaximoReporte();

// Points `dataSet` at `connection` and `provider` with the designs of `programa` and opens it.
void AbrirReportesPrograma(SClientDataSet& dataSet, TDCOMConnection* connection, const QString& provider,
                           const QString& programa, bool singleLine = false);
// Opens the letterhead record of `empresa`, or of the default company when it is 0.
void AbrirEmpresa(SClientDataSet& dataSet, TDCOMConnection* connection, int empresa);
// The highest stored number of `programa` plus one (1 for a program without designs).
int MaximoForma(TDCOMConnection* connection, const QString& programa);
// The server's date and time (BuscarFechaServidor).
QVariant FechaServidor(TDCOMConnection* connection);

// Builds frxRptInicial: the letterhead page, column header and master band every generated report
// starts from. Data sets are bound by the caller.
void ConstruirPlantillaInicial(report::Report& report);

// Who a design is run for.
struct DynamicReportValues {
  QString codigoUsuario;
  QString nombrePrograma;
  QString tituloForma;
};
// The get-value answers of dynamic reports; leaves `value` invalid for other names.
void DynamicReportGetValue(const DynamicReportValues& values, const QString& name, QVariant& value);
// Registers ValorEscrito and installs the get-value and user-function handlers reading `values`
// (which must outlive the report).
void InstalarEventosReporte(report::Report& report, const DynamicReportValues* values);

}  // namespace brivel::reports
