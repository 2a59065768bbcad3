#pragma once
// A drill-down from a window onto the screen's grid through the QBE button's own criteria (so the
// saved-query and report commands work on the result), and the way back: the criteria and the
// query the grid had before the first drill-down.

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

class TClientDataSet;
class TFrmDrillDown;
class TKSDBQbe;
struct TCampoQBE;

class QbeDrillDown final {
 public:
  // The QBE button is bound to `dataSet`.
  QbeDrillDown(TKSDBQbe& qbe, TClientDataSet& dataSet);

  // The criterion of `field` (bare or qualified); raises rtl::Exception when the QBE has none.
  TCampoQBE& Campo(const char* field) const;
  // Before the first drill-down, remembers the criteria of `fields`, the command and the company;
  // later ones keep what the first remembered.
  void Recordar(const std::vector<const char*>& fields);
  // Runs the query of the QBE's criteria now set.
  void Consultar();
  // The command now on the grid is the drill-down's.
  void Filtrada();
  // When a query ran since the drill-down, it is the base now: the remembered one is dropped.
  void Revisar();
  bool Activo() const { return FAnterior.has_value(); }
  // Puts back the remembered criteria and query; after a company change, the criteria alone for
  // the company now chosen. Returns false when nothing was remembered.
  bool Todos();

  // Shows `ventana` (raised when already open) with "Todos" and the status line as the grid now
  // stands; a query run since the drill-down is the base now.
  void Presentar(TFrmDrillDown& ventana);
  // Todos(), then `ventana` says that the grid shows the whole query.
  void Todos(TFrmDrillDown* ventana);

 private:
  struct Anterior {
    std::vector<std::pair<QString, QString>> expresiones;  // field, criterion
    QString commandText;
    QString codEmpr;
    QString filtrada;
  };

  TKSDBQbe& FQbe;
  TClientDataSet& FDataSet;
  std::optional<Anterior> FAnterior;
};
