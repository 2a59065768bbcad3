#pragma once
// The base of the windows that drill down onto the screen's grid: the line under their table
// that says what the grid shows, "Todos" (off until a drill-down) and "Cerrar". The window only
// asks its owner; it does not touch the dataset.

#include <QDialog>
#include <functional>

class QLabel;
class QPushButton;
class QVBoxLayout;

class TFrmDrillDown : public QDialog {
  Q_OBJECT

 public:
  explicit TFrmDrillDown(QWidget* owner);

  // The line under the table: what the grid shows now.
  void MostrarEstado(const QString& text);

  std::function<void()> OnTodos;

  QLabel* LblEstado = nullptr;
  QPushButton* BtnTodos = nullptr;
  QPushButton* BtnCerrar = nullptr;

 protected:
  // Adds the status line and the buttons at the end of `layout`.
  void AgregarPie(QVBoxLayout* layout);
};
