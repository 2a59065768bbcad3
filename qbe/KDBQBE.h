#pragma once
// TKSDBQbe: the query-by-example button of a master form. It analyses the bound dataset's base SQL
// once, builds the list of fields the user may filter on, opens the criteria dialog when clicked and
// rewrites the dataset's command text with the criteria, the company restriction and, for personnel
// queries, the joins to NM_CONTR and BI_EMPLE, then reopens the dataset.
//
// Every query starts again from the base SQL frozen by Inicializar (or the first click), so criteria
// never accumulate. Tag 0 means the base SQL has no WHERE clause; any other value that it has one.

#include <QHash>
#include <QString>
#include <QStringList>
#include <QToolButton>
#include <functional>

#include "qbe/CampoQBE.h"

class TClientDataSet;

class TKSDBQbe : public QToolButton {
  Q_OBJECT

 public:
  explicit TKSDBQbe(QWidget* owner = nullptr);
  ~TKSDBQbe() override;

  // The client dataset whose command text is rewritten (an SClientDataSet or a plain one).
  TClientDataSet* Dataset() const { return FDataSet; }
  void SetDataset(TClientDataSet* value);

  bool PermiteFiltro() const { return FPermiteFiltro; }
  void SetPermiteFiltro(bool value) { FPermiteFiltro = value; }
  const QString& FormatoFecha() const { return FFormatoFecha; }
  void SetFormatoFecha(const QString& value) { FFormatoFecha = value; }
  // Re-analyse the base SQL on every query and admit COD_EMPR as a criteria field.
  bool Refrescar() const { return FRefrescar; }
  void SetRefrescar(bool value) { FRefrescar = value; }
  // The dialog refuses an empty set of criteria.
  bool Restingir() const { return FRestringir; }
  void SetRestingir(bool value) { FRestringir = value; }
  bool PregTodo() const { return FPregTodo; }
  void SetPregTodo(bool value) { FPregTodo = value; }
  bool SQLUpperCase() const { return FSQLUpperCase; }
  void SetSQLUpperCase(bool value) { FSQLUpperCase = value; }
  const QStringList& ExcluirCampos() const { return FCamposExcluir; }
  void SetExcluirCampos(const QStringList& value) { FCamposExcluir = value; }
  // Fired after the command text is set and before the criteria are appended.
  std::function<void()> OnSetupParametros;
  // The owner form's click handler; Click runs it before the dialog opens.
  std::function<void()> OnClick;

  // Current company code as text; the owner form sets it whenever its company selector changes.
  const QString& CodEmpr() const { return FCodEmpr; }
  void SetCodEmpr(const QString& value) { FCodEmpr = value; }

  // The form that owns the button: the dialog is its child and its class names the saved-query
  // folder. Unless set, the nearest enclosing form of the system (else the top-level window).
  QWidget* OwnerForm() const;
  void SetOwnerForm(QWidget* form) { FOwnerForm = form; }

  int Tag() const { return FTag; }
  void SetTag(int value) { FTag = value; }

  // Builds the field list and freezes the dataset's current command text as the base SQL.
  void Inicializar(bool auditor);
  // Runs OnClick (the owner form's handler), then the criteria dialog, then the query it accepted.
  void Click();
  // Plain query: base SQL + company restriction + pStConsulta (which brings its own AND/WHERE).
  // Raises rtl::Exception with the failing text when the server refuses the SQL.
  void Kquery(const QString& pStConsulta);
  // Personnel query with the NM_CONTR / BI_EMPLE joins of the dialog's extra filters.
  void KqueryJoin(const QString& pStConsulta);
  // Reads the main-table qualifier, alias, join flags and (for joins) the select items from the
  // dataset's command text.
  void AnalizarSQL();
  // Rebuilds gArCampos from the dataset's fields.
  void ArmarCampos();
  // Appends to pJoin one personnel criterion on tabla.columna; nothing when valor is empty.
  static void AgregarCriterio(const QString& tabla, QString& pJoin, const QString& columna,
                              const QString& valor);

  // The criteria fields, owned here and shared with the dialog (which writes Expresion).
  TArCamposQBE gArCampos;
  int gSiCantCampos = 0;
  // Qualifier of the main table: its alias when it has one, else its name.
  QString GStTabEmpr;
  QString gStDriver;

  // State the dialog reads and writes back between runs.
  TFiltrosPersonal& FiltrosPersonal() { return FFiltros; }
  const TFiltrosPersonal& FiltrosPersonal() const { return FFiltros; }
  const QStringList& SQLOrig() const { return FSQLOrig; }
  const QStringList& Campos() const { return FCampos; }
  bool ExJoin() const { return FExJoin; }
  bool ExAlias() const { return FExAlias; }
  bool BoBiEmple() const { return FBoBiEmple; }
  bool BoNmContr() const { return FBoNmContr; }
  bool Inicializo() const { return FInicializo; }
  const QString& MensajeError() const { return FMensajeError; }

  // Replaces the dialog run by Click (tests script it; the default shows TKQBE modally). Returns
  // true when accepted, with the criteria text in `sql`.
  using TDialogoQBE = std::function<bool(TKSDBQbe& qbe, QString& sql, bool clauswhere)>;
  void SetDialogo(TDialogoQBE dialogo) { FDialogo = std::move(dialogo); }

 private:
  void OpenChecked();
  // The analysis of AnalizarSQL on the given text.
  void AnalizarTexto(const QString& text);
  // connector + the main table's company column + " = " + the code, upper-cased; empty for all companies.
  QString CondicionEmpresa(const QString& connector) const;
  bool HayCampoNroCont() const;
  bool EjecutarDialogo(bool clauswhere, QString& sql);
  // The expression a criterion on field number `index`, named `nombre`, refers to in a join's SQL.
  QString ExpresionDeCampo(int index, const QString& nombre) const;

  TClientDataSet* FDataSet = nullptr;
  QString FMensajeError;
  bool FRefrescar = false;
  bool FRestringir = false;
  bool FPregTodo = false;
  QStringList FSQLOrig;
  QStringList FCampos;
  // With a star in the select list the fields are matched by name, not position: the named items'
  // expressions by their output name (upper-cased), and the qualifiers of the stars ("" for *).
  QHash<QString, QString> FCamposPorNombre;
  QStringList FEstrellas;
  // The tables a star may bring fields from, in FROM order: qualifier and table name.
  QList<std::pair<QString, QString>> FTablasEstrella;
  // Column names (upper-cased) of a table, asked of the server once per table.
  mutable QHash<QString, QStringList> FColumnasTabla;
  const QStringList& ColumnasDe(const QString& tabla) const;
  bool FAuditor = false;
  bool FSQLUpperCase = false;
  bool FExJoin = false;
  bool FExAlias = false;
  bool FInicializo = false;
  QStringList FCamposExcluir;
  QString FFormatoFecha;
  bool FPermiteFiltro = false;
  bool FBoNmContr = false;
  bool FBoBiEmple = false;
  TFiltrosPersonal FFiltros;
  QString FStTabla;
  QString FCodEmpr;
  int FTag = 0;
  TDialogoQBE FDialogo;
  QWidget* FOwnerForm = nullptr;
};
