#pragma once
// The group delete of a master screen ("Borrado en Grupo"): "Log Registro" deletes the screen's
// records one by one through the dataset (the change log writes a row for each); "Log General"
// deletes them with one statement on the application server and writes a general log row.
// Questions and messages go through the desktop services, captioned with the screen's title.

#include <QString>
#include <functional>

class SClientDataSet;
class TDataSet;
class TDCOMConnection;

namespace brivel {

struct GroupDeleteScreen {
  std::function<TDataSet*()> dataSet;  // the screen's main dataset
  TDCOMConnection* connection = nullptr;
  SClientDataSet* scratch = nullptr;     // the form's CdsTemporal
  std::function<QString()> title;        // the screen's title
  std::function<QString()> user;         // the user code
  std::function<QString()> deleteRight;  // "S" or "N"
};

// Group operations never touch a read-only screen: raises "La consulta principal es de solo lectura.".
void VerificarModificable(const TDataSet* dataSet);

class TBorradoEnGrupo final {
 public:
  explicit TBorradoEnGrupo(GroupDeleteScreen screen) : s_(std::move(screen)) {}

  // Row by row: a failing deletion stops with its message; those before it stay deleted.
  void LogRegistro1Click();
  // One EjecutarSQL; a refusal raises "Error al borrar los Registros seleccionados: " + reason.
  void LogGeneral1Click();

 private:
  bool SinPermiso() const;
  GroupDeleteScreen s_;
};

}  // namespace brivel
