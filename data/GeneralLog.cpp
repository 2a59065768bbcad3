/*
 * Appends one row through a borrowed dataset and turns every failure into the returned text. The
 * dataset is opened on a query that yields columns but no rows, filled, posted locally and then
 * sent with an explicit ApplyUpdates. It ends closed, but keeps the provider, server and command
 * text set here.
 */
#include "data/GeneralLog.h"

#include "data/GroupStatements.h"
#include "data/USClientDataSet.h"
#include "platform/db/TDCOMConnection.h"
#include "rtl/Exceptions.h"
#include "rtl/Variants.h"

namespace brivel {

QString EscribirLogGeneral(SClientDataSet& scratch, TDCOMConnection& connection, const QString& usuario,
                           const QString& tipo, const QString& sentencia) {
  QString motivo;
  try {
    scratch.Close();
    scratch.SetProviderName(QStringLiteral("DtsPTemporal"));
    scratch.SetRemoteServer(&connection);
    scratch.SetCommandText(
        QStringLiteral("SELECT LOG_TIPO,LOG_USUA,LOG_FECH,LOG_TABL,LOG_REGI FROM GN_LOGBO WHERE 1 = 0"));
    const QDateTime hora = rtl::VarToDateTime(connection.Invoke(QStringLiteral("BuscarFechaServidor")));
    scratch.Open();
    scratch.Append();
    scratch.FieldByName(QStringLiteral("LOG_TIPO"))->SetAsString(tipo);
    scratch.FieldByName(QStringLiteral("LOG_USUA"))->SetAsString(usuario);
    scratch.FieldByName(QStringLiteral("LOG_FECH"))->SetAsDateTime(hora);
    scratch.FieldByName(QStringLiteral("LOG_TABL"))->SetAsString(TablaDeSentencia(sentencia, tipo));
    scratch.FieldByName(QStringLiteral("LOG_REGI"))->SetAsString(sentencia);
    // Auto-apply is off during Post so that the row is sent by the ApplyUpdates below, when the
    // handler that captures the reason is in place.
    const bool automatico = scratch.AutoApply();
    scratch.SetAutoApply(false);
    scratch.Post();
    scratch.SetAutoApply(automatico);
    auto onError = scratch.OnReconcileError;
    // The handler refers to the local motivo, so the previous one must be put back on both the
    // normal and the throwing path.
    scratch.OnReconcileError = [&motivo](TClientDataSet&, const EReconcileError& e, TUpdateKind,
                                         TReconcileAction& action) {
      motivo = e.Message();
      action = TReconcileAction::raCancel;
    };
    try {
      scratch.ApplyUpdates(-1);
    } catch (...) {
      scratch.OnReconcileError = onError;
      throw;
    }
    scratch.OnReconcileError = onError;
    if (scratch.ChangeCount() > 0) scratch.CancelUpdates();
  } catch (const rtl::Exception& e) {
    motivo = e.Message();
  } catch (const std::exception& e) {
    motivo = QString::fromUtf8(e.what());
  }
  // Errors while closing are swallowed, so the reason found above is still what the caller gets.
  try {
    if (scratch.State() != TDataSetState::dsBrowse && scratch.Active()) scratch.Cancel();
    scratch.Close();
  } catch (const std::exception&) {
  }
  return motivo;
}

}  // namespace brivel
