#include "data/GroupDelete.h"

#include "data/GeneralLog.h"
#include "data/GroupExecution.h"
#include "data/GroupStatements.h"
#include "data/USClientDataSet.h"
#include "platform/BusyCursor.h"
#include "platform/DesktopServices.h"
#include "platform/db/TDCOMConnection.h"
#include "rtl/Exceptions.h"
#include "rtl/Variants.h"

namespace brivel {

// A null dataset passes; LogGeneral1Click hands one over when the screen's dataset is not an
// SClientDataSet.
void VerificarModificable(const TDataSet* dataSet) {
  // A read-only screen changes nothing, whatever its menu offers.
  if (dataSet && dataSet->ReadOnly())
    throw rtl::Exception(QStringLiteral("La consulta principal es de solo lectura."));
}

bool TBorradoEnGrupo::SinPermiso() const {
  // Only "N" refuses; another value, even an empty one, lets the deletion go on.
  if (s_.deleteRight() != QLatin1String("N")) return false;
  Desktop().MessageBox(QStringLiteral("Usuario No Tiene Permiso De Borrado"), s_.title(), MsgIcon::Warning,
                       MsgButtons::Ok);
  return true;
}

void TBorradoEnGrupo::LogRegistro1Click() {
  if (SinPermiso()) return;
  VerificarModificable(s_.dataSet());
  if (Desktop().MessageBox(QStringLiteral("Realmente Desea Borrar Toda La Selección ?"), s_.title(),
                           MsgIcon::Question, MsgButtons::OkCancel) != MsgResult::Ok)
    return;
  TDataSet* ds = s_.dataSet();
  if (!ds || !ds->Active()) return;
  BusyCursor busy;
  ds->First();
  // The record count measures progress: falling from 5 to 4 continues the loop, staying at 5
  // raises.
  while (!ds->IsEmpty()) {
    const int antes = ds->RecordCount();
    ds->Delete();
    // A deletion the server kept back would otherwise be tried for ever.
    if (ds->RecordCount() >= antes)
      throw rtl::EDatabaseError(
          QStringLiteral("No fue posible borrar el registro actual; el borrado en grupo se detuvo."));
  }
}

void TBorradoEnGrupo::LogGeneral1Click() {
  if (SinPermiso()) return;
  auto* cds = dynamic_cast<SClientDataSet*>(s_.dataSet());
  if (!cds) throw rtl::Exception(kUnicaTabla);
  VerificarModificable(cds);
  QStringList lineas;
  GenerarSqlBorrado(cds->CommandText(), lineas);
  if (Desktop().MessageBox(QStringLiteral("Realmente Desea Borrar Toda La Selección?"), s_.title(),
                           MsgIcon::Question, MsgButtons::YesNo) != MsgResult::Yes)
    return;
  BusyCursor busy;
  const QString sentencia = lineas.join(u'\n').trimmed();
  const int filas = FilasMostradas(cds);
  const ResultadoDeGrupo resultado = EjecutarEnGrupo(*s_.connection, sentencia, QVariant(), filas);
  if (!resultado.aceptada)
    throw rtl::EDatabaseError(QStringLiteral("Error al borrar los Registros seleccionados: ") + u'\r' +
                              resultado.motivo);
  const QString motivo =
      EscribirLogGeneral(*s_.scratch, *s_.connection, s_.user(), QStringLiteral("D"), sentencia);
  cds->Close();
  if (!motivo.isEmpty())
    Desktop().MessageBox(
        QStringLiteral("Los registros se borraron, pero no fue posible escribir el log general: ") + u'\r' +
            motivo,
        s_.title(), MsgIcon::Warning, MsgButtons::Ok);
  VerificarFilasTocadas(resultado, filas);
}

}  // namespace brivel
