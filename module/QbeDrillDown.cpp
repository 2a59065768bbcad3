#include "module/QbeDrillDown.h"

#include <QPushButton>

#include "module/DrillDownWindow.h"
#include "platform/BusyCursor.h"
#include "platform/db/TClientDataSet.h"
#include "qbe/CriteriaText.h"
#include "qbe/KDBQBE.h"
#include "rtl/Exceptions.h"
#include "rtl/FormatSettings.h"

QbeDrillDown::QbeDrillDown(TKSDBQbe& qbe, TClientDataSet& dataSet) : FQbe(qbe), FDataSet(dataSet) {}

// The first criterion that matches wins, ignoring case. For COD_RETO both "COD_RETO" and
// "T.COD_RETO" match, but "XCOD_RETO" does not, because the suffix must start at a dot.
TCampoQBE& QbeDrillDown::Campo(const char* field) const {
  const QString name = QString::fromLatin1(field);
  for (const auto& campo : FQbe.gArCampos) {
    const QString& c = campo->Campo;
    if (c.compare(name, Qt::CaseInsensitive) == 0 || c.endsWith(u'.' + name, Qt::CaseInsensitive))
      return *campo;
  }
  throw rtl::Exception(QStringLiteral("El campo %1 no está entre los criterios de la consulta").arg(name));
}

void QbeDrillDown::Recordar(const std::vector<const char*>& fields) {
  if (!FQbe.Inicializo()) FQbe.Inicializar(false);
  if (FAnterior) return;
  Anterior anterior{{}, FDataSet.CommandText(), FQbe.CodEmpr(), {}};
  for (const char* field : fields)
    anterior.expresiones.emplace_back(QString::fromLatin1(field), Campo(field).Expresion);
  // Stored only after every Campo lookup has succeeded, so an unknown field raises without leaving
  // a partial memory behind.
  FAnterior = std::move(anterior);
}

void QbeDrillDown::Consultar() {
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

void QbeDrillDown::Filtrada() {
  if (FAnterior) FAnterior->filtrada = FDataSet.CommandText();
}

void QbeDrillDown::Revisar() {
  if (FAnterior && FDataSet.CommandText() != FAnterior->filtrada) FAnterior.reset();
}

bool QbeDrillDown::Todos() {
  if (!FAnterior) return false;
  const Anterior anterior = *FAnterior;
  // Dropped before the query runs: if that raises, Activo is already false and a second call
  // returns false.
  FAnterior.reset();
  for (const auto& [field, expresion] : anterior.expresiones)
    Campo(field.toLatin1().constData()).Expresion = expresion;
  const brivel::BusyCursor busy;
  // The remembered command was built for the former company, so after a change the query is
  // rebuilt from the restored criteria.
  if (anterior.codEmpr != FQbe.CodEmpr()) {
    Consultar();
  } else {
    FDataSet.Close();
    FDataSet.SetCommandText(anterior.commandText);
    FDataSet.Open();
  }
  return true;
}

void QbeDrillDown::Presentar(TFrmDrillDown& ventana) {
  // Comes first so that the status line and the button both reflect a query run meanwhile.
  Revisar();
  ventana.MostrarEstado(
      Activo() ? QStringLiteral("La grilla muestra una causa; \"Todos\" vuelve a la consulta") : QString());
  ventana.BtnTodos->setEnabled(Activo());
  ventana.show();
  ventana.raise();
  ventana.activateWindow();
}

void QbeDrillDown::Todos(TFrmDrillDown* ventana) {
  if (!Todos() || !ventana) return;
  ventana->BtnTodos->setEnabled(false);
  FDataSet.FetchAll();  // the count is of the whole query, not of the rows arrived so far
  ventana->MostrarEstado(
      QStringLiteral("La grilla muestra toda la consulta (%1 registros)").arg(FDataSet.RecordCount()));
}
