#pragma once
// The report manager: every stored dynamic report (GN_DREPO) and graph (GN_DGRAF) the server lets
// the user read, with name, program, author and date, a search box, and commands to open,
// preview and delete them. Reports of the current screen's program run over its current rows;
// graphs open through the graph library.

#include <QDateTime>
#include <QDialog>
#include <vector>

class QLineEdit;
class QTableWidget;
class TClientDataSet;
class TCustomRemoteServer;
class TDataSet;

namespace solmex {

struct Design {
  bool graph = false;
  QString program;
  int number = 0;
  QString name;
  QString author;
  QDateTime changed;
};

// What the screen published for the outside libraries.
struct ScreenContext {
  TCustomRemoteServer* server = nullptr;
  TDataSet* dataSet = nullptr;
  QString program;
  QString user;
  QString title;
  bool canDelete = false;
  int company = 0;  // the screen's company; 0: the default company
  static ScreenContext Published();
};

class TFrmGestorReportes final : public QDialog {
 public:
  explicit TFrmGestorReportes(ScreenContext context, QWidget* parent = nullptr);
  ~TFrmGestorReportes() override;

  void Cargar();
  // Shows only the rows whose name, program or author contains `text` (without case).
  void Buscar(const QString& text);
  void Abrir();
  void VistaPrevia();
  void Eliminar();
  const std::vector<Design>& Designs() const { return designs_; }

 private:
  // The design of the selected row; raises when none is selected.
  const Design& Selected() const;
  QByteArray ReportPlan(const Design& design);
  void RequireOwnProgram(const Design& design) const;
  void OpenCompany(TClientDataSet& company) const;

  ScreenContext context_;
  std::vector<Design> designs_;
  QTableWidget* grid_ = nullptr;
  QLineEdit* search_ = nullptr;
};

}  // namespace solmex
