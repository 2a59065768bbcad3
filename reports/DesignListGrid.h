#pragma once
// The grid of stored designs in the delete and edit windows: one NOM_DREP column, whole-row
// selection, one row per record of the data set in record order. Choosing a row makes its record
// current.

#include <QList>
#include <QTableWidget>

class TDataSet;

namespace brivel::reports {

class DesignListGrid final : public QTableWidget {
  Q_OBJECT

 public:
  explicit DesignListGrid(QWidget* parent = nullptr);

  // Shows the rows of `dataSet` (not owned) and follows its current record from now on.
  void Cargar(TDataSet* dataSet);
  // Re-reads the name of the current record into its row.
  void RefrescarFila();
  // RMT_DREP of the highlighted rows, top to bottom.
  QList<int> NumerosSeleccionados() const;

 private:
  void MoverA(int row);
  TDataSet* dataSet_ = nullptr;
  bool loading_ = false;
};

}  // namespace brivel::reports
