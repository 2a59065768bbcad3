#include "module/FailureSummaryCommands.h"

#include <QPushButton>
#include <QTableWidget>

#include "module/CauseCriteria.h"
#include "module/FailureSummary.h"
#include "module/UGnResumenFallos.h"
#include "platform/BusyCursor.h"
#include "platform/db/TClientDataSet.h"
#include "qbe/CriteriaText.h"
#include "qbe/KDBQBE.h"
#include "rtl/Exceptions.h"
#include "rtl/FormatSettings.h"

using brivel::failures::CauseStats;

FailureSummaryCommands::FailureSummaryCommands(QWidget* owner, TKSDBQbe& qbe, TClientDataSet& dataSet)
    : FOwner(owner), FQbe(qbe), FDataSet(dataSet) {}

FailureSummaryCommands::~FailureSummaryCommands() = default;

void FailureSummaryCommands::Mostrar() {
  if (!FDataSet.Active())
    throw rtl::Exception(QStringLiteral("No hay una consulta abierta para resumir sus fallos"));
  const brivel::BusyCursor busy;
  brivel::failures::FailureSummary summary = brivel::failures::SummarizeDataSet(FDataSet);
  if (!FVentana) {
    FVentana = new TFrmResumenFallos(FOwner);
    FVentana->setWindowFlag(Qt::Window);
    FVentana->OnFiltrarCausa = [this](int cause) { FiltrarCausa(cause); };
    FVentana->OnTodos = [this] { Todos(); };
  }
  // A query run since the drill-down is the one "Todos" would throw away: it is the base now.
  if (FAnterior && FDataSet.CommandText() != FAnterior->filtrada) FAnterior.reset();
  FVentana->Mostrar(summary);
  FVentana->MostrarEstado(
      FAnterior ? QStringLiteral("La grilla muestra una causa; \"Todos\" vuelve a la consulta") : QString());
  FVentana->BtnTodos->setEnabled(FAnterior.has_value());
  FVentana->show();
  FVentana->raise();
  FVentana->activateWindow();
}

TCampoQBE& FailureSummaryCommands::Campo(const char* field) const {
  const QString name = QString::fromLatin1(field);
  for (const auto& campo : FQbe.gArCampos) {
    const QString& c = campo->Campo;
    if (c.compare(name, Qt::CaseInsensitive) == 0 || c.endsWith(u'.' + name, Qt::CaseInsensitive))
      return *campo;
  }
  throw rtl::Exception(QStringLiteral("El campo %1 no está entre los criterios de la consulta").arg(name));
}

void FailureSummaryCommands::Consultar() {
  std::vector<brivel::qbe::CriteriaRow> rows;
  for (const auto& campo : FQbe.gArCampos)
    rows.push_back({campo->Campo, campo->Tipo, campo->Expresion, campo->FechaHora});
  brivel::qbe::CriteriaOptions options;
  options.clauswhere = (FQbe.CodEmpr().isEmpty() || FQbe.CodEmpr() == QLatin1String("0")) && FQbe.Tag() == 0;
  options.tabla = FQbe.GStTabEmpr;
  options.formatoSesion = FQbe.FormatoFecha();
  options.dateSeparator = rtl::ProcessFormatSettings().DateSeparator;
  FQbe.Kquery(brivel::qbe::BuildCriteriaText(rows, {}, options));
}

void FailureSummaryCommands::FiltrarCausa(int cause) {
  if (!FVentana || cause < 0 || cause >= static_cast<int>(FVentana->Resumen().causes.size())) return;
  const CauseStats stats = FVentana->Resumen().causes[static_cast<std::size_t>(cause)];
  if (!FQbe.Inicializo()) FQbe.Inicializar(false);
  TCampoQBE& mensaje = Campo("MEN_RETO");
  TCampoQBE& codigo = Campo("COD_RETO");
  if (!FAnterior)
    FAnterior = Anterior{mensaje.Expresion, codigo.Expresion, FDataSet.CommandText(), FQbe.CodEmpr(), {}};
  const brivel::BusyCursor busy;
  codigo.Expresion = QStringLiteral("<> 0");
  mensaje.Expresion = brivel::failures::CauseExpression(mensaje.Campo, stats, {});
  Consultar();
  // The pattern may catch messages of other causes: leave those out by name.
  const QSet<QString> others = brivel::failures::MessagesOfOtherCauses(FDataSet, stats.cause);
  if (!others.isEmpty()) {
    mensaje.Expresion = brivel::failures::CauseExpression(mensaje.Campo, stats, others);
    Consultar();
  }
  FAnterior->filtrada = FDataSet.CommandText();
  FVentana->BtnTodos->setEnabled(true);
  FDataSet.FetchAll();
  FVentana->MostrarEstado(QStringLiteral("La grilla muestra %1 registros de la causa «%2»")
                              .arg(FDataSet.RecordCount())
                              .arg(stats.cause));
}

void FailureSummaryCommands::Todos() {
  if (!FAnterior) return;
  const Anterior anterior = *FAnterior;
  FAnterior.reset();
  Campo("MEN_RETO").Expresion = anterior.expresionMensaje;
  Campo("COD_RETO").Expresion = anterior.expresionCodigo;
  const brivel::BusyCursor busy;
  if (anterior.codEmpr != FQbe.CodEmpr()) {
    Consultar();
  } else {
    FDataSet.Close();
    FDataSet.SetCommandText(anterior.commandText);
    FDataSet.Open();
  }
  if (FVentana) {
    FVentana->BtnTodos->setEnabled(false);
    FDataSet.FetchAll();
    FVentana->MostrarEstado(
        QStringLiteral("La grilla muestra toda la consulta (%1 registros)").arg(FDataSet.RecordCount()));
  }
}
