#pragma once
// Small designs shared by the report tests.

#include "platform/report/MemoryDataSet.h"
#include "platform/report/ReportModel.h"

namespace brivel::test {

// Adds a 9-point memo of height 20 to the band.
report::Memo* AddMemo(report::Band& band, const QString& name, const QString& text, double left,
                      double width);

// A list report over "QryDatos" (COD_ITEM, NOM_ITEM): PageHeader1 with "Listado de prueba" and
// "Página: [PAGE#]", Header1 with "Codigo" and "Nombre" (Memo3, Memo4), MasterData1 with the code
// (data-bound Memo5) and the stretching name (Memo6), PageFooter1 with "Usuario: [gStCodUsua]".
void BuildListReport(report::Report& report, report::MemoryDataSet& rows);

// Rows R0001.. with names namePrefix + number.
report::MemoryDataSet Items(int count, const QString& namePrefix = "Articulo");

}  // namespace brivel::test
