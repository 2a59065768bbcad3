#pragma once
// TFrmExcelex: the field-selection window of the spreadsheet and desktop-database exports. The
// available list offers the data set's visible fields the user type may see; the chosen ones, in
// the order of the second list, become the exporter's Campos.

#include <QDialog>
#include <QString>
#include <QStringList>

class QPushButton;
class TDataSet;
class TField;
class TKsListCodigo;
class TscExcelExport;
class TKAccessExport;

class TFrmExcelex : public QDialog {
  Q_OBJECT

 public:
  explicit TFrmExcelex(QWidget* owner = nullptr);
  ~TFrmExcelex() override;

  // Offers the fields, shows the window modally and on "&Aceptar" exports the chosen fields of
  // FDataset to the spreadsheet.
  void PStGn_CamposExp(TDataSet* FDataset, const QString& pStTipoUsuario);
  // The same for the desktop database.
  void AccessExport(TDataSet* FDataset, const QString& pStTipoUsuario);

  // Whether `field` is offered to `userType` ("C" and "D" never see the audit fields); `database`
  // also leaves out calculated and lookup fields.
  static bool Ofrecido(const TField& field, const QString& userType, bool database);

  TKsListCodigo* LstCdgDatos = nullptr;
  TKsListCodigo* LstCdgSeleccion = nullptr;
  QPushButton* SpBAgregar = nullptr;
  QPushButton* SpBAgregarTodos = nullptr;
  QPushButton* SpBQuitar = nullptr;
  QPushButton* SpBQuitarTodos = nullptr;
  QPushButton* BtnAceptar = nullptr;
  QPushButton* BtnCerrar = nullptr;
  TscExcelExport* scExcelExport1 = nullptr;
  TKAccessExport* KAccessExport1 = nullptr;
  QString FUsuario;

  // The codes (field names) of the chosen list, in order.
  QStringList Seleccionados() const;

 private:
  // Fills the available list; false when the user closed the window.
  bool Elegir(TDataSet* dataSet, const QString& userType, bool database, const QString& caption);
  static void Mover(TKsListCodigo* from, TKsListCodigo* to, bool all);
};
