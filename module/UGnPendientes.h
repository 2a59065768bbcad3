#pragma once
// "Pendientes": the documents still not filed, by cause, in a table (cause, documents, attempts,
// oldest failure, last attempt) sorted by documents. A double click on a cause asks the owner to
// show its rows on the grid; "Todos" asks it to go back. The window does not touch the dataset.

#include <functional>
#include <vector>

#include "module/DrillDownWindow.h"
#include "module/Worklist.h"

class QLabel;
class QTableWidget;

class TFrmPendientes final : public TFrmDrillDown {
  Q_OBJECT

 public:
  explicit TFrmPendientes(QWidget* owner);

  void Mostrar(std::vector<brivel::worklist::PendingCause> causes);
  const std::vector<brivel::worklist::PendingCause>& Causas() const { return FCausas; }

  std::function<void(int cause)> OnFiltrarCausa;  // index into Causas()

  QTableWidget* TblPendientes = nullptr;
  QLabel* LblTotales = nullptr;

 private:
  std::vector<brivel::worklist::PendingCause> FCausas;
};
