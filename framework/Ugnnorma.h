#pragma once
// TfrmFormaMaestro: the master browse form (the start-up state it reads and writes is in
// framework/StartupState.h). On its first showing the form connects
// to the application server, logs in, checks the host's hand-shake, applies the user's
// permissions, fills the company selector and opens the screen's data. The unit's load
// initialises COM for the loading thread and its unload uninitialises it.
//
// A screen derived from it, in its own FormCreate and before calling this one, binds DBQbe1 and
// dtsFrm to its main client dataset and sets gStNomProg.

#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>

#include "export/UGnUpdate.h"
#include "framework/StartupState.h"
#include "framework/UCliAncestro.h"
#include "platform/WindowHandles.h"
#include "platform/db/TDataSet.h"

class QCloseEvent;
class QShowEvent;
class QKeyEvent;
class QLabel;
class QMenu;
class QAction;
class QMenuBar;
class QScrollArea;
class QToolButton;
class QLineEdit;
class QFrame;
class SClientDataSet;
class SDCOMConnection;
class SDataSource;
class TBrivelDBgrid;
class TKNavegador;
class TKsCmbCodigo;
class TKSDBQbe;
class TKNotas;
namespace brivel::qbe {
class StartupCriteria;
class MasterFormFilters;
}  // namespace brivel::qbe
namespace brivel::reports {
class DynamicReportCommands;
class WordMergeCommands;
}  // namespace brivel::reports
namespace brivel::exporting {
class ExportCommands;
}
class TDtmGnArbol;
namespace brivel {
class ToolbarFlow;
}
namespace brivel {
class TBorradoEnGrupo;
class TActualizacionEnGrupo;
class TOperacionesRegistro;
}  // namespace brivel
class TKDatasetLog;
class TDataSource;
class TField;
class TDBEdit;
class TDBRadioGroup;

class TfrmFormaMaestro : public TFrmCliAncestro {
  Q_OBJECT

 public:
  explicit TfrmFormaMaestro(QWidget* parent = nullptr);
  ~TfrmFormaMaestro() override;

  // Maximum height := Alto - 18, maximum width := Ancho - 2 (a result of 0 or less lifts the limit).
  void CambiarTamano(int Alto, int Ancho);
  // Maximum height := Alto - 18.
  void CambiarAltura(int Alto);

  // True once the first showing ran the start-up.
  bool StartupDone() const { return startupDone_; }

  // The call of the server's generic entry point on DCOMCnction (see TFrmCliAncestro).
  int ExecRemoteFunction(const QString& functionName, const QVariant& arguments, QVariant& results,
                         QString& error);

  bool TrazaActiva() const { return gBoTraza; }
  QVariant CasCont() const { return QVariant(); }
  void SetCasCont(const QVariant&) {}

  // The screen's title (the notes button's form title).
  QString TituloForma() const;
  // The base SQL of the filters: the command text after the last company change.
  const QString& SqlBase() const { return FSqlBase; }
  // Whether the grid colours changed since the form was shown.
  bool ColoresCambiados() const { return FColoresCambiados; }

  // --- Handlers ---
  virtual void cmbEmpresaChange();
  void SpeedButton1Click();
  void SetupColumnaGrilla(QAction* item);
  void MostrarAyuda();
  void Ayuda1Click();
  void AcercadeBriveL1Click();
  void ImgBriveLClick();
  void SumatoriaColumnaClick();
  void zzz1Click();
  void Tabla1Click();
  void MostrarAdmonTareas();
  void AppException(const std::exception* error);
  // Record operations, group delete and group update (their commands live in their subsystems).
  void SpeedButton2Click();
  void SpeedButton4Click();
  void SpbCortarClick();
  void BeforePostMaestro(TDataSet& dataSet);
  void GenerarSqlBorrado(QStringList& pStSql);
  void DBGFrmDblClick();
  void LogRegistro1Click();
  void LogGeneral1Click();
  void LogRegistro2Click();
  void LogGeneral2Click();
  // Registers a dataset whose posts get ACT_HORA stamped with the server's time.
  void RegistrarBeforePost(TDataSet& dataSet);
  // The updatable fields of the screen's dataset, built at start-up.
  const std::vector<TArregloCampos>& CamposActualizables() const { return Lista; }
  void AfterOpenMaestro(TDataSet& dataSet);
  // The record count in the status bar, also while rows still arrive.
  void MostrarRegistros(const TDataSet& dataSet);
  void BeforeDeleteMaestro(TDataSet& dataSet);
  void dtsFrmDataChange(TDataSource& source, TField* field);
  void MostrarInfoBD(const QString& motor, const QString& baseDatos, const QString& servidor);
  // The query-by-example button's own click, before its dialog opens: the first one in the form's
  // life fills the tools menu's report, graph and Word submenus; then the grid is shown and focused.
  void DBQbe1Click();
  void QBE1Click();
  // Dynamic reports and graphs (their commands live with the reports subsystem).
  void SpdBttnReportesClick();
  void ClickReporteDinamico(QAction* item);
  void EliminarReportesDinamicos1Click();
  void EditarReporteDinamicos1Click();
  void CargarMenuReportes();
  void CargarMenuGraficas();
  void SpdBttnGraphClick();
  void Eliminar2Click();
  void EditarGraficaDinamicaClick();
  void GenerarReportes1Click();
  static int NumeroItemMenu(const QString& caption);
  // Word-processor merges (their commands live with the reports subsystem).
  void SpBAyudaClick();
  void ClickCombinacionWord(QAction* item);
  void EliminarCombinacionWord1Click();
  void EditarCombinacionWord1Click();
  void CargarMenuWord();
  // Exports and the mail library (their commands live with the export subsystem).
  void SpBExcelClick();
  void spAccessExportClick();
  void Texto1Click();
  void MnuIExportXMLClick();
  void SpdBttnCorreoClick();
  void Correo2Click();
  void ExpExcelOnCalcFields(TDataSet& dataSet);
  // The quick filters (saved queries, audit dates, the host's criteria).
  void TBtnFiltroClick();
  void PpFiltroPopup();
  void MyPopupHandler(QAction* item);
  void SpFiltroFechaClick();
  void SpFecFiltrClick();
  void EdtFecFiltExit(QLineEdit* edit);
  static bool EdtFecFiltKeyPress(QChar key);
  QString AliasTablaPrincipal() const;
  static void HallarVariyValor(QString& cadena, bool& more, QString& value, QString& variable);
  // The colour of the engine panel for an engine code.
  static QColor ColorMotor(const QString& motor, bool traza);

  // --- Components (named as in the form resource) ---
  QMenuBar* MMnFrm = nullptr;
  QWidget* GridPanel1 = nullptr;
  brivel::ToolbarFlow* FToolbar = nullptr;  // lays out and wraps GridPanel1's items
  QWidget* PnlMenu = nullptr;
  QWidget* PnlBriveL = nullptr;
  QLabel* ImgBrivel = nullptr;
  QToolButton* SpdBttnCorreo = nullptr;
  QToolButton* SpeedButton2 = nullptr;
  QToolButton* SpeedButton4 = nullptr;
  QToolButton* spbReporte = nullptr;
  QToolButton* spbPreview = nullptr;
  TKNavegador* KNvgdrFrm = nullptr;
  TKSDBQbe* DBQbe1 = nullptr;
  QToolButton* SpeedButton1 = nullptr;
  QToolButton* SpdBttnGraph = nullptr;
  TKNotas* NotasBrivel = nullptr;
  QToolButton* SpdBttnReportes = nullptr;
  QToolButton* SpBAyuda = nullptr;
  QToolButton* SpExportaExcel = nullptr;
  QToolButton* spAccessExport = nullptr;
  TKsCmbCodigo* cmbEmpresa = nullptr;
  QWidget* PnlFiltQbe = nullptr;
  QToolButton* TBtnFiltro = nullptr;
  QMenu* PpFiltro = nullptr;
  QToolButton* SpFiltroFecha = nullptr;
  QFrame* PnlFecFilt = nullptr;
  QToolButton* SBReglas = nullptr;
  QToolButton* SBReglasInactivo = nullptr;
  QWidget* PnlFrmPrncpal = nullptr;
  QWidget* Panel2 = nullptr;
  QFrame* PnlGrdFrm = nullptr;
  TBrivelDBgrid* DBGFrm = nullptr;
  QScrollArea* ScBFrm = nullptr;
  QFrame* pnlAuditor = nullptr;
  TDBEdit* EdtActUsua = nullptr;
  TDBEdit* EdtActHora = nullptr;
  TDBRadioGroup* RgActEsta = nullptr;
  QLabel* Panel4 = nullptr;
  QLabel* PD = nullptr;
  QLabel* pnlUsuario = nullptr;
  QLabel* pnlPrograma = nullptr;
  QLabel* pnlEmpresa = nullptr;
  QLabel* pnlMotor = nullptr;
  QMenu* PpMGrilla = nullptr;
  // Menu items.
  QAction* Imprimir3 = nullptr;
  QAction* PrepararPgina1 = nullptr;
  QAction* Imprimir1 = nullptr;
  QAction* GenerarReportes1 = nullptr;
  QAction* Cortar1 = nullptr;
  QAction* Copiar1 = nullptr;
  QAction* Pegar1 = nullptr;
  QAction* QBE1 = nullptr;
  QAction* Tabla1 = nullptr;
  QMenu* BorradoenGrupo1 = nullptr;
  QAction* LogRegistro1 = nullptr;
  QAction* LogGeneral1 = nullptr;
  QMenu* ActualizacionenGrupo1 = nullptr;
  QAction* LogRegistro2 = nullptr;
  QAction* LogGeneral2 = nullptr;
  QMenu* Exportar1 = nullptr;
  QAction* Texto1 = nullptr;
  QAction* MnuIExportXML = nullptr;
  QMenu* Correo1 = nullptr;
  // The tools menu's "&Reportes" and "&Graficas" submenus.
  QMenu* MnuReportes = nullptr;
  QMenu* MnuGraficas = nullptr;
  // The tools menu's "Combinacion con &Word" submenu.
  QMenu* MnuWord = nullptr;
  QMenu* Ayuda2 = nullptr;
  QAction* Ayuda1 = nullptr;
  QAction* N10 = nullptr;
  QAction* zzz1 = nullptr;
  QAction* AcercadeBriveL1 = nullptr;
  QAction* InfoBde = nullptr;
  // Non-visual components.
  SDataSource* dtsFrm = nullptr;
  SDCOMConnection* DCOMCnction = nullptr;
  SClientDataSet* CdsGnEmpre = nullptr;
  SDataSource* DtsGnEmpre = nullptr;
  SClientDataSet* CdsTemporal = nullptr;
  SClientDataSet* CdsGnUempr = nullptr;
  SClientDataSet* CdsTmpExpExcel = nullptr;
  // The organisation-tree data module a screen assigns for level names in its export query.
  TDtmGnArbol* DtmGnArbol = nullptr;
  TKDatasetLog* KDtstLgFrm = nullptr;

 protected:
  // The start-up of the form's first showing; errors go to the application's exception hook.
  virtual void FormCreate();
  // Runs when the form closes: offers to keep changed grid colours, tells the server.
  virtual void FormClose();
  virtual void FormDestroy();

  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void CrearComponentes();
  void CrearBarra();
  void CrearArea();
  void CrearEstado();
  void CrearFiltros();
  void CrearReportes();
  void CrearExportaciones();
  void CrearOperaciones();
  void AsignarGlyphs();
  void IniciarParametros();
  void InstalarHooks();
  QVariantList IniciarSesion();
  bool ValidarAcceso(const QVariant& mensaje, const QVariant& denegado, const QVariant& ignorado);
  void AplicarPermisos();
  void AplicarPermisosControles(QWidget* parent, const QString& modificar, const QString& insertar,
                                const QString& borrar, const QString& consultar);
  void CargarEmpresas(const QString& codigos, const QString& nombres);
  void SeleccionarEmpresa();
  void AjustarFormatoFecha(const QString& formato);
  void ConfigurarQbe();
  void CrearPopupGrilla();
  void AgregarColumnasAuditoria();
  void ColoresEstado(bool otraEmpresa);
  void ElegirColor(QChar item);
  bool FormKeyPress(QKeyEvent* event);
  bool DBGFrmKeyPress(QKeyEvent* event);
  bool DBGFrmKeyDown(QKeyEvent* event);
  void ObjectMouseEnter(QWidget* control);
  void ObjectMouseLeave(QWidget* control);
  void ReglaDatosVacios();

  bool startupDone_ = false;
  QString gStSvrVersion;
  QString gStSvrDate;
  bool gBoTraza = false;
  bool gBoActivarSound = false;
  int gWrTamano = 50;
  QString gStMaquina;
  std::vector<TArregloCampos> Lista;
  bool Bandera = false;
  unsigned BtnNavigator = 0;
  int gSmCantHilos = 0;
  QString gStSqlExcel;
  QString FSqlBase;
  bool FColoresCambiados = false;
  TDataSetNotifyEvent FAfterOpenAnterior;
  TDataSetNotifyEvent FAfterCloseAnterior;
  TDataSetNotifyEvent FBeforeDeleteAnterior;
  std::unique_ptr<brivel::qbe::MasterFormFilters> FFiltros;
  std::unique_ptr<brivel::qbe::StartupCriteria> FCriterioInicial;  // the host's, judged at start-up
  std::unique_ptr<brivel::reports::DynamicReportCommands> FReportes;
  std::unique_ptr<brivel::reports::WordMergeCommands> FWord;
  std::unique_ptr<brivel::exporting::ExportCommands> FExportar;
  std::unique_ptr<brivel::TOperacionesRegistro> FRegistro;
  std::unique_ptr<brivel::TBorradoEnGrupo> FBorrado;
  std::unique_ptr<brivel::TActualizacionEnGrupo> FActualizacion;
};
