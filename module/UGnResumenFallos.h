#pragma once
// "Resumen de fallos": the failed transfers of the screen's query by cause, in a table (cause,
// count, share, return codes, first and last time, companies) sorted by count, a bar per cause and
// a line of failures per month. A double click on a cause asks the owner to filter the grid to it;
// "Todos" asks it to go back. The window does not touch the dataset itself.

#include <functional>

#include "module/DrillDownWindow.h"
#include "module/FailureSummary.h"

class QLabel;
class QTableWidget;
class QChartView;

class TFrmResumenFallos final : public TFrmDrillDown {
  Q_OBJECT

 public:
  explicit TFrmResumenFallos(QWidget* owner);

  // Shows `summary` in the table and the charts.
  void Mostrar(const brivel::failures::FailureSummary& summary);
  const brivel::failures::FailureSummary& Resumen() const { return FResumen; }

  std::function<void(int cause)> OnFiltrarCausa;  // index into Resumen().causes

  QTableWidget* TblCausas = nullptr;
  QChartView* ChrtCausas = nullptr;
  QChartView* ChrtMeses = nullptr;
  QLabel* LblTotales = nullptr;

 private:
  void LlenarTabla();
  void LlenarGraficas();

  brivel::failures::FailureSummary FResumen;
};
