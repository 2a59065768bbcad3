#pragma once
// TFrmEditarWord: renames a stored word-processor merge definition and moves its paths, one
// definition at a time. Files on disk keep their place and names.
//
// Widgets by objectName: LblBanner1, LblBanner2, KLC, EdtNomRepo ("Nuevo Nombre Reporte"),
// LblDireDatos, SBFileData, EdtFileDatos, LblDirePlantilla, SBFilePlantilla, EdtFilePlantilla,
// BtnActualizar, BtnCancelar.

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class SClientDataSet;
class TDCOMConnection;
class TKsListCodigo;

class TFrmEditarWord final : public QDialog {
  Q_OBJECT

 public:
  // Binds CdsCWord ("DtsPCWord") to `connection`.
  TFrmEditarWord(QWidget* owner, TDCOMConnection* connection);
  ~TFrmEditarWord() override;

  // Empties the edits, labels and list.
  void Limpiar();
  // Opens the definitions of `programa` and lists them (NOM_CWOR, code RMT_CWOR).
  void CargarCombinaciones(const QString& programa);
  // A click on list item `index`: fills the name, folders and file names of its definition.
  void SeleccionarItem(int index);
  // "&Actualizar": asks, checks the three texts and stores them in the selected definition.
  void Actualizar();
  void ElegirDirectorioDatos();
  void ElegirDirectorioPlantilla();

  // False while the fields are being filled, so that filling is no change.
  bool gBoEnabled = true;

  SClientDataSet* CdsCWord = nullptr;
  TKsListCodigo* KLC = nullptr;

 private:
  void Cambio();
  void ElegirDirectorio(QLabel* label);

  TDCOMConnection* FConnection = nullptr;
  QLineEdit* EdtNomRepo = nullptr;
  QLabel* LblDireDatos = nullptr;
  QLineEdit* EdtFileDatos = nullptr;
  QLabel* LblDirePlantilla = nullptr;
  QLineEdit* EdtFilePlantilla = nullptr;
  QPushButton* BtnActualizar = nullptr;
};
