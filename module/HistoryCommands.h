#pragma once
// The commands of "Historial del documento" on the interface-log screen: reading every transfer
// of the current row's file identifier from the server (the log provider's scope), oldest first,
// and, per entry, moving the grid to its row or showing its document.

#include <QString>
#include <functional>
#include <vector>

#include "module/UGnHistorial.h"

class QWidget;
class TClientDataSet;

class HistoryCommands final {
 public:
  // `visualizar` shows an entry's document as "Visualizar" does for the current row.
  HistoryCommands(QWidget* owner, TClientDataSet& dataSet,
                  std::function<void(const HistoryEntry&)> visualizar);

  // The history of the current row's identifier in the window (raised when already open). Raises
  // rtl::Exception when there is no current row or it has no identifier.
  void Mostrar();
  // Makes the entry's row the grid's current one; raises rtl::Exception when the grid's query
  // does not hold it.
  void IrAlRegistro(int entry);
  void Visualizar(int entry);

  TFrmHistorial* Ventana() const { return FVentana; }

 private:
  std::vector<HistoryEntry> Leer(const QString& guid) const;

  QWidget* FOwner;
  TClientDataSet& FDataSet;
  std::function<void(const HistoryEntry&)> FVisualizar;
  TFrmHistorial* FVentana = nullptr;  // owned by FOwner
};
