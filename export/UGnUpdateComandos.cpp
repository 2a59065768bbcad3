/*
 * Carries out the two group updates of a screen: one edits and posts every row through the data
 * set, the other runs a single UPDATE on the server and then writes a general log row. Both check
 * the user's right and the data set before the grid of new values appears, and ask for
 * confirmation after it. When the work succeeds they reopen the data set so the grid shows what
 * the server now holds.
 */
#include "export/UGnUpdateComandos.h"

#include "data/GeneralLog.h"
#include "data/GroupDelete.h"
#include "data/GroupExecution.h"
#include "data/GroupStatements.h"
#include "data/USClientDataSet.h"
#include "platform/BusyCursor.h"
#include "platform/DesktopServices.h"
#include "platform/db/TDCOMConnection.h"
#include "rtl/Exceptions.h"
#include "rtl/Variants.h"

namespace brivel {
namespace {

const QString kPregunta = QStringLiteral("Realmente Desea Actualizar Toda La Selección?");

QString MensajeDe(const std::exception& e) {
  if (const auto* own = dynamic_cast<const rtl::Exception*>(&e)) return own->Message();
  return QString::fromUtf8(e.what());
}

// The rows read again as the server now has them: a closed data set left the grid empty, its
// columns gone, and hid what the update did.
void MostrarDeNuevo(TDataSet& ds) {
  ds.Close();
  ds.Open();
}

}  // namespace

// Only the exact letter "N" refuses; any other value, an empty one included, lets the command go
// on. The warning is shown here, so callers just return.
bool TActualizacionEnGrupo::SinPermiso(const QString& letra) const {
  if (letra != QLatin1String("N")) return false;
  Desktop().MessageBox(QStringLiteral("Usuario No Tiene Permiso De Actualización en Grupo"), s_.title(),
                       MsgIcon::Warning, MsgButtons::Ok);
  return true;
}

void TActualizacionEnGrupo::LogRegistro2Click() {
  if (SinPermiso(s_.rightByRecord())) return;
  VerificarModificable(s_.dataSet());
  QString cambios;
  if (!FboGn_EstructurarCambios(*s_.campos, cambios, s_.upperCase())) return;
  if (Desktop().MessageBox(kPregunta, s_.title(), MsgIcon::Question, MsgButtons::OkCancel) != MsgResult::Ok)
    return;
  TDataSet* ds = s_.dataSet();
  if (!ds || !ds->Active()) return;
  QList<std::pair<QString, QString>> pares;
  for (const QString& par : cambios.split(u',', Qt::SkipEmptyParts)) {
    // Cut at the first "=", so a value may hold more of them: "NOTA=a=b" gives the field NOTA and
    // the value "a=b". An entry without a name before the sign is dropped.
    const qsizetype igual = par.indexOf(u'=');
    if (igual > 0) pares.append({par.left(igual).trimmed(), par.mid(igual + 1)});
  }
  BusyCursor busy;
  {
    TDisableControlsGuard quiet(*ds);
    ds->First();
    while (!ds->Eof()) {
      ds->Edit();
      try {
        for (const auto& [nombre, valor] : pares) ds->FieldByName(nombre)->SetAsString(valor);
        ds->Post();
      } catch (...) {
        // The failing row keeps its stored values; the rows before it stay updated.
        if (ds->State() == TDataSetState::dsEdit) ds->Cancel();
        throw;
      }
      ds->Next();
    }
  }
  MostrarDeNuevo(*ds);
}

void TActualizacionEnGrupo::LogGeneral2Click() {
  if (SinPermiso(s_.rightGeneral())) return;
  // A null data set or one of another class ends in the same exception, because the statement is
  // built from this class's command text.
  auto* cds = dynamic_cast<SClientDataSet*>(s_.dataSet());
  if (!cds) throw rtl::Exception(kUnicaTabla);
  VerificarModificable(cds);
  LeerTablaYCondicion(cds->CommandText());
  QString bloqueo;
  QString sentencia;
  if (!FboGn_EstructurarUpdate(*s_.campos, bloqueo, s_.upperCase(), s_.user(), sentencia, *cds)) return;
  if (Desktop().MessageBox(kPregunta, s_.title(), MsgIcon::Question, MsgButtons::OkCancel) != MsgResult::Ok)
    return;
  BusyCursor busy;
  // Counted before the UPDATE runs: the reopened data set may hold other rows, and the last check
  // needs the number the user saw.
  const int filas = FilasMostradas(cds);
  ResultadoDeGrupo resultado;
  QString motivoLog;
  try {
    const QVariant hora = s_.connection->Invoke(QStringLiteral("BuscarFechaServidor"));
    resultado = EjecutarEnGrupo(*s_.connection, sentencia.trimmed(), hora, filas);
    if (!resultado.aceptada)
      throw rtl::EDatabaseError(QStringLiteral("Error al actualizar los Registros seleccionados: ") + u'\r' +
                                resultado.motivo);
    // A log that could not be written comes back as text, kept until the rows are reloaded and
    // then shown as a warning.
    motivoLog = EscribirLogGeneral(*s_.scratch, *s_.connection, s_.user(), QStringLiteral("E"), sentencia);
  } catch (const std::exception& e) {
    cds->Close();
    throw rtl::EDatabaseError(QStringLiteral("No fue posible actualizar la selección: ") + u'\r' +
                              resultado.motivo + u'\r' + MensajeDe(e));
  }
  MostrarDeNuevo(*cds);
  if (!motivoLog.isEmpty())
    Desktop().MessageBox(
        QStringLiteral("Los registros se actualizaron, pero no fue posible escribir el log general: ") +
            u'\r' + motivoLog,
        s_.title(), MsgIcon::Warning, MsgButtons::Ok);
  VerificarFilasTocadas(resultado, filas);
}

}  // namespace brivel
