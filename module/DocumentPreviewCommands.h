#pragma once
// The preview pane's commands on the interface-log screen: the pane in a splitter beside the grid
// and the detail area, the checkable "Vista previa del documento" item, the pane following the
// current row (quick moves ask only for the row they stop on), and the shown state kept per user.

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

#include "docservice/DocumentService.h"

class DocumentPreviewPane;
class QAction;
class QSplitter;
class QTimer;
class QWidget;
class TDataSource;
class TField;

class DocumentPreviewCommands final : public QObject {
 public:
  struct Piezas {
    QWidget* area = nullptr;       // holds `grilla` in its layout; the splitter takes its place
    QWidget* grilla = nullptr;     // the grid and detail panel
    QAction* despuesDe = nullptr;  // the menu item the pane's item follows
    TDataSource* source = nullptr;
    std::function<std::optional<brivel::docservice::DocumentKey>()> llave;  // of the current row
    std::function<void()> visualizar;                                       // "Visualizar"
  };

  // The pane, splitter and item belong to `form`; this object to its owner.
  DocumentPreviewCommands(QWidget* form, Piezas piezas);
  // Gives the source its own handler back.
  ~DocumentPreviewCommands() override;

  // After the start-up: the user's kept state, and the pane following the rows from now on.
  void Iniciar(const QString& usuario);
  // Shows or hides the pane and keeps the choice for the user.
  void MnuVistaPreviaClick(bool visible);
  // Asks the pane for the current row's document.
  void Actualizar();

  QSplitter* Splitter() const { return FSplitter; }
  DocumentPreviewPane* Pane() const { return FPane; }
  QAction* Accion() const { return FAccion; }

 private:
  Piezas P;
  QString FUsuario;
  std::function<void(TDataSource&, TField*)> FAnterior;  // the source's handler before Iniciar
  bool FSiguiendo = false;
  QSplitter* FSplitter = nullptr;
  DocumentPreviewPane* FPane = nullptr;
  QAction* FAccion = nullptr;
  QTimer* FPendiente = nullptr;
};
