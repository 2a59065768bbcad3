#include "data/GroupExecution.h"

#include "platform/db/TDCOMConnection.h"
#include "platform/db/TDataSet.h"
#include "rtl/Exceptions.h"
#include "rtl/Variants.h"

namespace brivel {

int FilasMostradas(TDataSet* dataSet) {
  if (!dataSet || !dataSet->Active()) return 0;
  dataSet->FetchAll();
  return dataSet->RecordCount();
}

ResultadoDeGrupo EjecutarEnGrupo(TDCOMConnection& connection, const QString& sentencia, const QVariant& hora,
                                 int filas) {
  QVariantList args{rtl::VarArrayOf({sentencia, hora, filas}), QVariant(), QString()};
  ResultadoDeGrupo out;
  out.aceptada = rtl::VarToInt(connection.Invoke(QStringLiteral("EjecutarSQL"), args)) != 1;
  out.motivo = rtl::VarToStr(args.at(2));
  // A reply without a count can match no screen.
  out.tocadas = out.aceptada && !rtl::VarIsClear(args.at(1)) ? rtl::VarToInt(args.at(1)) : -1;
  return out;
}

void VerificarFilasTocadas(const ResultadoDeGrupo& resultado, int filas) {
  if (resultado.tocadas == filas) return;
  throw rtl::EDatabaseError(
      QStringLiteral("La operación en grupo alcanzó %1 registros, pero la pantalla muestra %2.")
          .arg(resultado.tocadas)
          .arg(filas));
}

}  // namespace brivel
