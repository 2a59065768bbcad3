#pragma once
// TFrmCrearWord: creates a word-processor merge definition of a screen. The user picks fields of
// the screen's data set; "&Generar" writes the screen's rows to a TAB-separated data file,
// "&Plantilla" opens the template in the word processor (creating an empty one first) and
// "&Guardar" stores the definition in GN_CWORD under the program name. Running a stored definition
// uses the same window, unshown, for its data file and the word processor.
//
// The data file the window generated stays on disk when the window closes unsaved: the user may
// still want it, and the next generation asks before overwriting it.
//
// Widgets by objectName: LblBanner1, LblBanner2, KLCDisp, KLCSele, SpdBttnSeleccionar,
// SpdBttnSeleccionarTodos, SpdBttnDisponer, SpdBttnDisponerTodos, EdtNomRepo, LblDireDatos,
// EdtFileDatos, SBFileData, LblDirePlantilla, EdtFilePlantilla, SBFilePlantilla, BtnGenerar,
// BtnPlantilla, BtnGuardar, BtnSalir.

#include <QDialog>
#include <QString>
#include <QStringList>

class QLabel;
class QLineEdit;
class QPushButton;
class SClientDataSet;
class TDataSet;
class TDCOMConnection;
class TKsListCodigo;

class TFrmCrearWord final : public QDialog {
  Q_OBJECT

 public:
  // Binds CdsCWord ("DtsPCWord") and CdsTemporal ("DtsPTemporal") to `connection`.
  TFrmCrearWord(QWidget* owner, TDCOMConnection* connection);
  ~TFrmCrearWord() override;

  // Fills the available list from gQrPrinc (invisible fields too; CAS_CONT never, the company and
  // audit columns only for auditors).
  void CargarCampos();
  // Writes the merge data file `pStArchivo`: a title line, then one line per row of gQrPrinc, each
  // value of the field named by code i under title i. Asks before replacing an existing file (No
  // keeps it untouched and returns normally). A stop in the progress window keeps the rows
  // written until then. Throws rtl::Exception on a failure, the file then is left as it was.
  void GenerarArchivoPlano(const QString& pStArchivo, const QStringList& pStlCodigos,
                           const QStringList& pStlTitulos);
  // Turns a stored CAM_GENE text into field names and their display labels. Throws rtl::Exception
  // naming a field that gQrPrinc does not have.
  void GenerarListas(QStringList& pStlCodigos, QStringList& pStlTitulos, const QString& pStListaCampos) const;
  // Creates an empty template at the path when none exists and opens it in the word processor;
  // shows the "not installed" box when no program can take it.
  void AbrirAplicacionWord(const QString& pStArchivoPlantilla);
  // The CAM_GENE text of the selected list: the trimmed field names joined by ",".
  QString ListaCamposGenerados() const;
  // The highest stored definition number of program `pStForma` plus one (1 for none).
  int MaximoForma(const QString& pStForma);

  // The window's showing: default folder and proposed name and file names, then modal; returns
  // the modal result.
  int Mostrar();
  // What the window does when shown: clears and sets the folder labels, proposes the number.
  void FormShow();

  // Button actions.
  void Generar();
  void Plantilla();
  void Guardar();
  void ElegirDirectorioDatos();
  void ElegirDirectorioPlantilla();

  // State set by the command that creates the window.
  int gSmCodiEmpr = 0;
  QString gStCodiUsua;
  QString gStNombProg;
  bool gBoUsuaAudi = false;
  QString gStForma;
  TDataSet* gQrPrinc = nullptr;
  bool gBoCreoReporte = false;
  bool gBoGeneroReporte = false;
  QString gStDirectorio;

  SClientDataSet* CdsCWord = nullptr;
  SClientDataSet* CdsTemporal = nullptr;

 private:
  void BuildLayout();
  void SeleccionarCampo(int pSmItem);
  void DisponerCampo(int pSmItem);
  void MoverSeleccionados(bool toSelected);
  void MoverTodos(bool toSelected);
  void GuardarReporte();
  void HabilitarBotones(bool enabled);
  void ElegirDirectorio(QLabel* label);
  QStringList TitulosSeleccionados() const;
  QString RutaDatos() const;
  QString RutaPlantilla() const;
  void Ejecutar(void (TFrmCrearWord::*action)());

  TDCOMConnection* FConnection = nullptr;
  TKsListCodigo* KLCDisp = nullptr;
  TKsListCodigo* KLCSele = nullptr;
  QLineEdit* EdtNomRepo = nullptr;
  QLabel* LblDireDatos = nullptr;
  QLineEdit* EdtFileDatos = nullptr;
  QLabel* LblDirePlantilla = nullptr;
  QLineEdit* EdtFilePlantilla = nullptr;
  QPushButton* BtnPlantilla = nullptr;
  QPushButton* BtnGuardar = nullptr;
};
