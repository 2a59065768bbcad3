#pragma once
// The stored graphs of a program, to delete them ("FrmEliminarGrafica") or to rename them and
// change their kind and title ("FrmEditarGrafica"). Changes reach the server on "Aceptar".

#include <QDialog>
#include <memory>
#include <vector>

#include "GraphStore.h"

class QComboBox;
class QLineEdit;
class QTableWidget;

namespace vintaro {

class TFrmGraficasGuardadas final : public QDialog {
 public:
  enum class Modo { Eliminar, Editar };
  TFrmGraficasGuardadas(Modo modo, std::unique_ptr<GraphStore> store, QWidget* parent = nullptr);
  ~TFrmGraficasGuardadas() override;

  // Deletes the selected graphs after asking, or stores the edits; then closes. Raises on failure,
  // keeping the window open.
  void Aceptar();

 private:
  struct Row {
    StoredGraph graph;
    std::optional<GraphDefinition> definition;
    bool changed = false;
  };
  void Select(int row);
  void Edited();

  Modo modo_;
  std::unique_ptr<GraphStore> store_;
  std::vector<Row> rows_;
  QTableWidget* grid_ = nullptr;
  QLineEdit* nombre_ = nullptr;
  QComboBox* tipo_ = nullptr;
  QLineEdit* titulo_ = nullptr;
  bool loading_ = false;
};

}  // namespace vintaro
