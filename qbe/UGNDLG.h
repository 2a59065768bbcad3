#pragma once
// TKQBE: the modal query-by-example dialog. One grid row per criteria field with a free-text
// criterion, operator templates, a date picker for date rows, an ordering list, the saved-query
// history and, for personnel data, the contract, employee and status filters. AsignarSQL turns the
// rows into the criteria text that the QBE button appends to its base SQL.

#include <QDialog>
#include <QString>
#include <QStringList>

#include "qbe/CampoQBE.h"
#include "qbe/CriteriaText.h"

class QAction;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QToolButton;
class TKsCmbCodigo;
class TKsFecha;
class TStringGrid;

class TKQBE : public QDialog {
  Q_OBJECT

 public:
  explicit TKQBE(QWidget* owner = nullptr);
  ~TKQBE() override;

  // The only entry point. Returns true when the user accepted; then `sql` has the criteria text
  // appended, each descriptor's Expresion holds its grid criterion and `filtros` the personnel
  // filters. `clauswhere`: the first criterion must open the WHERE clause.
  bool FboGn_LlamarQBE(bool biEmple, bool nmContr, const QString& formatoFecha, bool pregTodo,
                       bool restringir, QString& sql, bool clauswhere, int cantCampos, TArCamposQBE& campos,
                       TFiltrosPersonal& filtros, const QString& tabla, bool permiteFiltro);
  // Builds the criteria text from the grid and the ordering list, writing each row's criterion back
  // into its descriptor.
  void AsignarSQL(TArCamposQBE& nombres1, int clauswhere, QString& sql, int cantCampos);
  const QString& FormatoFechaQBE() const { return FStFormatoFecha; }

  // Saved queries.
  void SetupConsultas();
  void VisualizaConsulta(const QString& pStFileName);
  void GuardarExpresion(const QString& pStFileName);
  void GuardarOrdenamiento(const QString& pStFileName);
  bool BorraConsulta(const QString& pStFileName);
  QString CarpetaConsultas() const;
  int Consultas() const { return FConsultas; }

  // The operator templates: label and the text inserted, by position.
  static const QStringList& EtiquetasOperadores();
  static const QStringList& TextosOperadores();
  static const QStringList& FormatosFecha();

  // Components, under their objectNames.
  QTabWidget* PageControl1 = nullptr;
  QWidget* TabSheet1 = nullptr;  // "&General"
  QWidget* TabSheet2 = nullptr;  // "&Consultas"
  TStringGrid* StringGrid1 = nullptr;
  QLineEdit* Edit1 = nullptr;
  TKsCmbCodigo* KsCmbCodigo1 = nullptr;
  QToolButton* SpdBttnAceptar = nullptr;
  QToolButton* SpdBttnCancelar = nullptr;
  QToolButton* SpdBtnCriterio = nullptr;
  QToolButton* SpdBttnLimpiar = nullptr;
  QToolButton* SpBttnAyuda = nullptr;
  QListWidget* ListBoxO = nullptr;
  QGroupBox* RdGrpOrden = nullptr;
  QRadioButton* RdBttnAsc = nullptr;
  QRadioButton* RdBttnDesc = nullptr;
  QToolButton* SpbArriba = nullptr;
  QToolButton* SpdBttnBorrado = nullptr;
  QToolButton* SpbAbajo = nullptr;
  QListWidget* LstVwConsulta = nullptr;
  QToolButton* SpdBttnAnterior = nullptr;
  QToolButton* SpdBttnSiguiente = nullptr;
  QToolButton* SpdBttnBorraConsulta = nullptr;
  QToolButton* SpdBttnNueva = nullptr;
  TKsFecha* KsFchQBE = nullptr;
  QMenu* PppMnExpresiones = nullptr;
  QMenu* FormatoFecha1 = nullptr;
  QMenu* PpMnConsultas = nullptr;
  QAction* Renombrar1 = nullptr;
  QAction* Borrar1 = nullptr;
  // Page "&Consultas".
  QGroupBox* GrpBxFiltro = nullptr;
  QCheckBox* CBIndActiA = nullptr;
  QCheckBox* CBIndActiI = nullptr;
  QCheckBox* CBIndActiP = nullptr;
  QCheckBox* CBIndActiJ = nullptr;
  QCheckBox* CBIndActiB = nullptr;
  QTabWidget* PCFiltros = nullptr;
  QWidget* TbShtContratos = nullptr;
  QWidget* TbShtBiodata = nullptr;
  QCheckBox* CBAdicContr = nullptr;
  TStringGrid* SGAdicContr = nullptr;
  QCheckBox* CBAdicEmple = nullptr;
  TStringGrid* SGAdicEmple = nullptr;
  QToolButton* SpdBttnAceptar2 = nullptr;
  QToolButton* SpdBttnCancelar2 = nullptr;

  // Handlers (public so that the form's behaviour can be driven directly).
  void SpdBttnAceptarClick();
  void SpdBttnCancelarClick();
  void SpdBttnLimpiarClick();
  void SpdBtnCriterioClick();
  void RdGrpOrdenClick();
  void SpbArribaClick();
  void SpbAbajoClick();
  void SpdBttnBorradoClick();
  void KsCmbCodigo1Change(int index);
  void InsertarOperador(int index);
  void FormatoFechaClick(const QString& caption);
  void Edit1Change(const QString& text);
  void StringGrid1DblClick(int row, int column);
  void KsFchQBEClick();
  void LstVwConsultaClick();
  void LstVwConsultaEdited(QListWidgetItem* item);
  void SpdBttnNuevaClick();
  void NavegarConsulta(bool siguiente);
  void SpdBttnBorraConsultaClick();
  void CBAdicContrClick();
  void CBAdicEmpleClick();
  // The form's close check for an OK result: false keeps the dialog open; a criterion that
  // cannot be used raises its reason with its row selected.
  bool FormCloseQuery();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  // True while the user types a saved query's new name in the list.
  bool RenombrandoConsulta() const;
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  bool EjecutarQBE(TArCamposQBE& campos, int cantCampos, bool clauswhere, QString& sql);
  brivel::qbe::CriteriaOptions OpcionesCriterio(bool clauswhere) const;
  void VerificarCriterios();
  void BuildGeneralPage();
  void BuildFiltersPage();
  void ConfigurarPaginas(const TArCamposQBE& campos);
  void SetupPersonalGrid(TStringGrid* grid, const QStringList& labels);
  void ActivarFiltro(QCheckBox* box, TStringGrid* grid);
  void TryAccept();
  TStringGrid* GrillaActiva() const;
  void MarcarConsulta(QListWidgetItem* shown);
  QString OrdenSufijo() const;
  std::vector<QCheckBox*> CajasEstado() const;

  QString FStFormatoFecha;
  QString FStFormatoSesion;
  QString FNameOwner;
  int FConsultas = 0;
  bool FBoNmContr = false;
  bool FBoBiEmple = false;
  bool gBoPermiteFiltros = false;
  bool FRestringir = false;
  bool FConfirmar = true;
  TFiltrosPersonal FFiltros;
  QString gStTabla;
  TStringGrid* FUltimaGrilla = nullptr;
};
