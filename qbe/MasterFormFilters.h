#pragma once
// The master form's quick filters: applying a saved query from the filter button, the audit-date
// filter, and the criteria the host passes at start-up. Every filter starts again from the form's
// base SQL (the QBE button's base SQL with the company condition and an always-false criterion), so
// filters never accumulate. The form keeps one MasterFormFilters and forwards its handlers to it:
//
//   void TfrmFormaMaestro::TBtnFiltroClick() { FFiltros->TBtnFiltroClick(*PpFiltro); }
//   void TfrmFormaMaestro::SpFecFiltrClick() { FFiltros->SpFecFiltrClick(); }

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

#include "qbe/ConsultasGuardadas.h"
#include "qbe/StartupCriteria.h"

class QLineEdit;
class QMenu;
class QToolButton;
class QWidget;
class TClientDataSet;
class TDataSet;
class TKSDBQbe;

namespace brivel::qbe {

// Alias of the main table `mainTable` in the dataset's command text, upper-cased; empty when it
// has none.
QString AliasTablaPrincipal(const QString& commandText, const QString& mainTable);

// The head of a filtered statement taken from the base SQL, for the company code and alias; may
// take the WHERE out of `condition` so that it continues the head's WHERE clause.
QString SharedHead(const QString& base, const QString& company, const QString& alias, QString& condition);

// The condition and ordering a saved query gives on `dataSet` (whose fields type the values).
// Raises the dataset's field-not-found error for a column it does not have.
struct SavedFilter {
  QString where;  // "WHERE ..." or empty
  QString order;  // "ORDER BY ..." or empty
};
SavedFilter BuildSavedFilter(const KeyValues& criteria, const QStringList& order, const QString& alias,
                             const QString& company, const TDataSet& dataSet);

// One variable/value pair of a start-up criteria text "AND A = 1 AND B = 'X'". Takes the pair after
// the first AND; `cadena` keeps the rest from the next AND on, `more` becomes false at the last.
void HallarVariyValor(QString& cadena, bool& more, QString& value, QString& variable);

// The form's pieces the filters work on.
struct MasterFormPieces {
  QWidget* form = nullptr;              // its objectName names the saved-query folder ("T" + name)
  TClientDataSet* dataSet = nullptr;    // the main dataset
  QWidget* grid = nullptr;              // focused after a filter
  QWidget* filterPanel = nullptr;       // PnlFiltQbe: where the date panel rests while hidden
  QWidget* mainPanel = nullptr;         // where the date panel is shown
  QWidget* datePanel = nullptr;         // PnlFecFilt
  QToolButton* filterButton = nullptr;  // TBtnFiltro
  QWidget* dateButton = nullptr;        // SpFiltroFecha: opens and closes the date panel
  std::function<QString()> company;     // the current company code (the application's tag)
  std::function<QString()> baseSql;     // the command text after the last company change
};

class MasterFormFilters final : public QObject {
 public:
  explicit MasterFormFilters(MasterFormPieces pieces, QObject* parent = nullptr);

  // Start-up controls: the filter button's picture, and EdtFecIfil, EdtFecFfil and SpFecFiltr on the
  // date panel (hidden).
  void CrearControles();
  QLineEdit* EdtFecIfil() const { return FEdtFecIfil; }
  QLineEdit* EdtFecFfil() const { return FEdtFecFfil; }
  QToolButton* SpFecFiltr() const { return FSpFecFiltr; }

  // <install root>/Consultas/T<form name>.
  QString CarpetaConsultas() const;
  // Fills `menu` with the form's saved queries.
  void TBtnFiltroClick(QMenu& menu);
  // Binds every item of `menu` to MyPopupHandler.
  void PpFiltroPopup(QMenu& menu);
  // Applies the saved query named by the item's caption (its first "&" removed).
  void MyPopupHandler(const QString& caption);

  // Shows the date panel with the range it held when last closed (both dates today the first
  // time); closes it when it is open. Escape and a click outside it close it too,
  // Enter in a date runs the filter.
  void SpFiltroFechaClick();
  void CerrarPanelFecha();
  // Runs the audit-date filter: ACT_HORA from the initial day to the end of the final day.
  void SpFecFiltrClick();
  // Raises "Formato de Fecha no Válido" when the text is not a date; the focus is left alone.
  void EdtFecFiltExit(QLineEdit& edit);
  // Whether a typed character is accepted in a date edit: digits, the date separator, the
  // separators of the short-date format the edits show, and the editing keys.
  static bool EdtFecFiltKeyPress(QChar key);

  // Applies the host's criteria once, when they were judged to apply, after the QBE button is
  // initialised and the company chosen: returns true when it did.
  bool AplicarCriterioInicial(TKSDBQbe& qbe, const StartupCriteria& criteria, const QString& companyIni);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QString Alias() const;
  QString Company() const;
  // Moves the focus without checking the date edit it leaves (the caller reports the fault itself).
  void EnfocarSinAviso(QWidget* widget);
  void Reabrir(const QString& commandText, const std::function<void(TClientDataSet&)>& params);

  MasterFormPieces P;
  QLineEdit* FEdtFecIfil = nullptr;
  QLineEdit* FEdtFecFfil = nullptr;
  QToolButton* FSpFecFiltr = nullptr;
  bool FCriterioAplicado = false;
  bool FAvisando = false;         // a date message is on its way: focus changes meanwhile are not checked
  QObject* FClicFuera = nullptr;  // closes the date panel on a press outside it
  QString FUltimaInicial;         // the range the panel held when last closed
  QString FUltimaFinal;
};

}  // namespace brivel::qbe
