#include "module/FailureSummaryCommands.h"

#include <QPushButton>
#include <QTableWidget>

#include "module/CauseCriteria.h"
#include "module/FailureSummary.h"
#include "module/UGnResumenFallos.h"
#include "platform/BusyCursor.h"
#include "platform/db/TClientDataSet.h"
#include "qbe/KDBQBE.h"
#include "rtl/Exceptions.h"

using brivel::failures::CauseStats;

FailureSummaryCommands::FailureSummaryCommands(QWidget* owner, TKSDBQbe& qbe, TClientDataSet& dataSet)
    : FOwner(owner), FDataSet(dataSet), FFiltro(qbe, dataSet) {}

FailureSummaryCommands::~FailureSummaryCommands() = default;

void FailureSummaryCommands::Mostrar() {
  if (!FDataSet.Active())
    throw rtl::Exception(QStringLiteral("No hay una consulta abierta para resumir sus fallos"));
  const brivel::BusyCursor busy;
  brivel::failures::FailureSummary summary = brivel::failures::SummarizeDataSet(FDataSet);
  // Created on first use and then refilled. The callbacks capture this object, so it must outlive
  // their use.
  if (!FVentana) {
    FVentana = new TFrmResumenFallos(FOwner);
    FVentana->setWindowFlag(Qt::Window);
    FVentana->OnFiltrarCausa = [this](int cause) { FiltrarCausa(cause); };
    FVentana->OnTodos = [this] { Todos(); };
  }
  FVentana->Mostrar(summary);
  FFiltro.Presentar(*FVentana);
}

void FailureSummaryCommands::FiltrarCausa(int cause) {
  if (!FVentana || cause < 0 || cause >= static_cast<int>(FVentana->Resumen().causes.size())) return;
  const CauseStats stats = FVentana->Resumen().causes[static_cast<std::size_t>(cause)];
  // Must precede the new expressions, or the criteria to go back to would already be overwritten.
  FFiltro.Recordar({"MEN_RETO", "COD_RETO"});
  TCampoQBE& mensaje = FFiltro.Campo("MEN_RETO");
  TCampoQBE& codigo = FFiltro.Campo("COD_RETO");
  const brivel::BusyCursor busy;
  codigo.Expresion = QStringLiteral("<> 0");
  mensaje.Expresion = brivel::failures::CauseExpression(mensaje.Campo, stats, {});
  FFiltro.Consultar();
  // The pattern may catch messages of other causes: leave those out by name.
  const QSet<QString> others = brivel::failures::MessagesOfOtherCauses(FDataSet, stats.cause);
  // For example, the cause "Timeout after <n> s" has the pattern "Timeout after % s", which also
  // matches "Timeout after many s", a cause of its own.
  if (!others.isEmpty()) {
    mensaje.Expresion = brivel::failures::CauseExpression(mensaje.Campo, stats, others);
    FFiltro.Consultar();
  }
  FFiltro.Filtrada();
  FVentana->BtnTodos->setEnabled(true);
  // Fetches the remaining rows first, so that RecordCount covers the whole result.
  FDataSet.FetchAll();
  FVentana->MostrarEstado(QStringLiteral("La grilla muestra %1 registros de la causa «%2»")
                              .arg(FDataSet.RecordCount())
                              .arg(stats.cause));
}

void FailureSummaryCommands::Todos() {
  FFiltro.Todos(FVentana);
}
