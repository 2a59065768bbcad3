#pragma once
// The group update of a master screen ("Actualizacion en Grupo"): "Log Registro" gives the typed
// values to every row through the screen's dataset (each post applied and logged by the change
// log); "Log General" runs one UPDATE on the application server and writes a general log row.

#include <QString>
#include <functional>
#include <vector>

#include "export/UGnUpdate.h"

class SClientDataSet;
class TDataSet;
class TDCOMConnection;

namespace brivel {

struct GroupUpdateScreen {
  std::function<TDataSet*()> dataSet;
  TDCOMConnection* connection = nullptr;
  SClientDataSet* scratch = nullptr;
  std::function<QString()> title;
  std::function<QString()> user;
  std::function<QString()> rightByRecord;  // "S" or "N"
  std::function<QString()> rightGeneral;   // "S" or "N"
  std::function<bool()> upperCase;         // the QBE button's upper-case setting
  const std::vector<TArregloCampos>* campos = nullptr;
};

class TActualizacionEnGrupo final {
 public:
  explicit TActualizacionEnGrupo(GroupUpdateScreen screen) : s_(std::move(screen)) {}

  void LogRegistro2Click();
  void LogGeneral2Click();

 private:
  bool SinPermiso(const QString& letra) const;
  GroupUpdateScreen s_;
};

}  // namespace brivel
