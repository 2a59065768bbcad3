#pragma once
// TFrmEliminarWord: picks stored word-processor merge definitions of a program to delete; the
// deletion removes each definition's template and data file too.
//
// Widgets by objectName: LblBanner1, LblBanner2, KLC (several may be highlighted), BtnAceptar,
// BtnCancelar.

#include <QDialog>

class SClientDataSet;
class TDCOMConnection;
class TKsListCodigo;

class TFrmEliminarWord final : public QDialog {
  Q_OBJECT

 public:
  // Binds CdsCWord ("DtsPCWord") to `connection`.
  TFrmEliminarWord(QWidget* owner, TDCOMConnection* connection);
  ~TFrmEliminarWord() override;

  // Opens the definitions of `programa` and lists them (NOM_CWOR, code RMT_CWOR) as returned.
  void CargarCombinaciones(const QString& programa);
  // "&Aceptar" (or a double-click): asks, remembers a Yes, closes with OK.
  void Aceptar();
  // "&Cancelar": forgets any confirmation, closes with Cancel.
  void Cancelar();
  // For each highlighted item in list order: deletes the template and data file that exist, then
  // the definition (applied at once). True iff a definition was deleted. Throws rtl::Exception when
  // a file cannot be removed; the definition then stays.
  bool EliminarSeleccionadas();

  // True once the user confirmed the deletion.
  bool gBoEliminoPlantilla = false;

  SClientDataSet* CdsCWord = nullptr;
  TKsListCodigo* KLC = nullptr;

 private:
  TDCOMConnection* FConnection = nullptr;
};
