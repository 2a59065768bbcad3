#pragma once
// The graph window over a screen's current rows: chart kind, category field (dates grouped by
// day, month or year), value fields with an aggregate, an optional series field and a title;
// drawn from the aggregates only. It stores the graph in GN_DGRAF, exports the chart as PNG or
// PDF and prints it through the desktop services.

#include <QDialog>
#include <QRectF>
#include <memory>
#include <optional>

#include "GraphAggregation.h"
#include "GraphDefinition.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPainter;
class TCustomRemoteServer;
class TDataSet;

class QChartView;

namespace vintaro {

class GraphStore;

class TFrmGrafica final : public QDialog {
 public:
  TFrmGrafica(TDataSet& dataSet, std::unique_ptr<GraphStore> store, QWidget* parent = nullptr);
  ~TFrmGrafica() override;

  // A new graph: nothing drawn until "Graficar".
  void Nueva();
  // Stored graph `number` drawn over the current rows. Raises, changing nothing, when it is gone or
  // names a field the data set lacks.
  void Abrir(int number);

  // The definition the controls hold; raises with the reason when it is incomplete.
  GraphDefinition Definicion() const;
  void Graficar();
  void Guardar();
  void ExportarPng();
  void ExportarPdf();
  void Imprimir();
  const GraphData& Datos() const { return data_; }
  QChartView* Vista() const { return view_; }

 private:
  void BuildLayout();
  void Show(const GraphDefinition& definition);
  void Draw(const GraphDefinition& definition);
  // Draws the chart over the whole of `page`, in the painter's coordinates.
  void PintarPagina(QPainter& painter, const QRectF& page);
  int FieldIndex(const QString& name) const;

  TDataSet& dataSet_;
  std::unique_ptr<GraphStore> store_;
  std::optional<int> number_;  // the stored graph shown, if any
  GraphData data_;
  QComboBox* tipo_ = nullptr;
  QComboBox* categoria_ = nullptr;
  QComboBox* agrupacion_ = nullptr;
  QListWidget* valores_ = nullptr;
  QComboBox* funcion_ = nullptr;
  QComboBox* serie_ = nullptr;
  QLineEdit* titulo_ = nullptr;
  QLineEdit* nombre_ = nullptr;
  QLabel* filas_ = nullptr;
  QChartView* view_ = nullptr;
  QStringList fields_;  // field names, parallel to the combos' items
};

}  // namespace vintaro
