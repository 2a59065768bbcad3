#pragma once
// "Verificar documentos" on the interface-log screen: asks the integration service whether the
// document of each selected row (or of every row of the query when fewer than two are selected)
// can still be fetched, eight requests at a time off the interface thread, behind the progress
// window with its counter, errors and "Detener Proceso"; then shows the results window.

#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "docservice/DocumentService.h"

class QAbstractItemView;
class QWidget;
class TDataSet;
class TFrmVerificarDocumentos;
struct TResultadoVerificacion;

class DocumentCheckCommands final {
 public:
  // `url` gives the company's service address at the time of the check.
  DocumentCheckCommands(QWidget* owner, TDataSet& dataSet, QAbstractItemView& grid,
                        std::function<QString()> url);
  ~DocumentCheckCommands();

  // Runs the check and shows its results. Raises rtl::Exception when there is nothing to check.
  void Verificar();
  // Makes the row of `result` the dataset's current record; raises when it left the query.
  void IrAlRegistro(const TResultadoVerificacion& result);

  TFrmVerificarDocumentos* Ventana() const { return FVentana; }

 private:
  // The rows to check, and in `cuales` which rows they are, as the summary names them.
  std::vector<int> FilasElegidas(QString& cuales) const;

  QWidget* FOwner;
  TDataSet& FDataSet;
  QAbstractItemView& FGrid;
  std::function<QString()> FUrl;
  TFrmVerificarDocumentos* FVentana = nullptr;  // owned by FOwner
};
