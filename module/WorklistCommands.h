#pragma once
// The commands of "Pendientes" on the interface-log screen: reading the worklist from the server
// (the log provider's scope, over the whole log), showing the rows of one cause on the grid
// through the QBE button's criteria and going back with "Todos".

#include <functional>

#include "module/QbeDrillDown.h"

class QWidget;
class TClientDataSet;
class TFrmPendientes;
class TKSDBQbe;

class WorklistCommands final {
 public:
  // `owner` parents the window; the QBE button is bound to `dataSet`; `company` is the company
  // chosen on the screen (0: every company of the session).
  WorklistCommands(QWidget* owner, TKSDBQbe& qbe, TClientDataSet& dataSet, std::function<int()> company);
  ~WorklistCommands();

  // Reads the worklist and shows the window (raised when it is already open).
  void Mostrar();
  // Sets the grid's query to the pending failures of cause number `cause` of the window.
  void FiltrarCausa(int cause);
  // Puts back the query current when the window opened.
  void Todos();

  TFrmPendientes* Ventana() const { return FVentana; }

 private:
  QWidget* FOwner;
  TClientDataSet& FDataSet;
  std::function<int()> FCompany;
  TFrmPendientes* FVentana = nullptr;  // owned by FOwner
  QbeDrillDown FFiltro;
};
