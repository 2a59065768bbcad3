#pragma once
// The commands of "Resumen de fallos" on the interface-log screen: summarising the failed rows of
// the current query, filtering the grid to one cause through the QBE button's criteria (so the
// saved-query and report commands work on the result) and going back with "Todos".

#include <QString>
#include <memory>

#include "module/QbeDrillDown.h"

class QWidget;
class TClientDataSet;
class TFrmResumenFallos;
class TKSDBQbe;

class FailureSummaryCommands final {
 public:
  // `owner` parents the window; the QBE button is bound to `dataSet`.
  FailureSummaryCommands(QWidget* owner, TKSDBQbe& qbe, TClientDataSet& dataSet);
  ~FailureSummaryCommands();

  // Summarises the dataset's rows and shows the window (raised when it is already open). When a
  // query has run since the last drill-down, "Todos" is off: the query now shown is the base.
  void Mostrar();
  // Filters the grid to the rows of cause number `cause` of the window's summary: the message and
  // return-code criteria of the QBE button are set, the others kept, and the query runs. Rows of
  // other causes that the cause's pattern catches are left out by a second query.
  void FiltrarCausa(int cause);
  // Puts back the criteria and the query the grid had before the first FiltrarCausa (the query
  // current when the window opened); after a company change, the criteria alone for the company
  // now chosen.
  void Todos();

  TFrmResumenFallos* Ventana() const { return FVentana; }

 private:
  QWidget* FOwner;
  TClientDataSet& FDataSet;
  TFrmResumenFallos* FVentana = nullptr;  // owned by FOwner
  QbeDrillDown FFiltro;
};
