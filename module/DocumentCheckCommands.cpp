#include "module/DocumentCheckCommands.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QItemSelectionModel>
#include <QSet>
#include <algorithm>

#include "controls/UINFOP50.h"
#include "module/DocumentCheckBatch.h"
#include "module/UGnVerificarDocumentos.h"
#include "platform/db/TDataSet.h"
#include "rtl/Exceptions.h"
#include "rtl/NumberFormat.h"

using brivel::docservice::CheckedDocument;
using brivel::docservice::CheckStatus;
using brivel::docservice::DocumentKey;

namespace {

// How long the loop waits for a check to end before it pumps the interface again.
constexpr int kEsperaMs = 15;

// Every status leaves a non-empty resultado, even when the service gives no text; Verificar relies
// on this, taking an empty one as not yet answered.
void Anotar(TResultadoVerificacion& r, const CheckedDocument& c) {
  switch (c.status) {
    case CheckStatus::kAvailable:
      r.clase = TResultadoVerificacion::kDisponible;
      r.resultado = QStringLiteral("Disponible");
      r.nombre = c.name;
      break;
    case CheckStatus::kNotFound:
      r.clase = TResultadoVerificacion::kNoEncontrado;
      r.resultado = c.text.isEmpty() ? QStringLiteral("No encontrado")
                                     : QStringLiteral("No encontrado: %1").arg(c.text);
      break;
    case CheckStatus::kFailed:
      r.clase = TResultadoVerificacion::kError;
      r.resultado = c.text.isEmpty() ? QStringLiteral("Error del servicio de documentos") : c.text;
      break;
    case CheckStatus::kCancelled:
      r.clase = TResultadoVerificacion::kSinVerificar;
      r.resultado = QStringLiteral("Sin verificar: el proceso se detuvo");
      break;
  }
}

}  // namespace

// The dataset and grid are used by later calls and must outlive this object. The url function is
// called on each Verificar, so a changed address takes effect at the next check.
DocumentCheckCommands::DocumentCheckCommands(QWidget* owner, TDataSet& dataSet, QAbstractItemView& grid,
                                             std::function<QString()> url)
    : FOwner(owner), FDataSet(dataSet), FGrid(grid), FUrl(std::move(url)) {}

DocumentCheckCommands::~DocumentCheckCommands() = default;

std::vector<int> DocumentCheckCommands::FilasElegidas(QString& cuales) const {
  std::vector<int> chosen;
  const int count = FDataSet.RecordCount();
  // With the detail view in place of the grid, the grid's selection is out of sight: the record
  // the user sees is the one checked.
  if (!FGrid.isVisible() && FDataSet.RecNo() >= 1) {
    chosen.push_back(FDataSet.RecNo() - 1);
    cuales = QStringLiteral("Registro actual");
    return chosen;
  }
  QSet<int> rows;
  if (QItemSelectionModel* selection = FGrid.selectionModel())
    for (const QModelIndex& index : selection->selectedIndexes()) rows.insert(index.row());
  if (rows.size() >= 2) {
    for (int r : rows)
      if (r >= 0 && r < count) chosen.push_back(r);
    std::sort(chosen.begin(), chosen.end());
    cuales = QStringLiteral("Registros seleccionados");
  } else {
    chosen.resize(static_cast<std::size_t>(count));
    for (int r = 0; r < count; ++r) chosen[static_cast<std::size_t>(r)] = r;
    cuales = QStringLiteral("Todos los registros de la consulta");
  }
  return chosen;
}

void DocumentCheckCommands::Verificar() {
  if (!FDataSet.Active() || FDataSet.IsEmpty())
    throw rtl::Exception(QStringLiteral("No hay registros en la consulta para verificar sus documentos"));
  QString cuales;
  const std::vector<int> filas = FilasElegidas(cuales);
  auto field = [this](const char* name) { return FDataSet.FieldByName(QString::fromLatin1(name)); };
  TField* rad = field("RAD_DOCU");
  TField* exp = field("EXP_DOCU");
  TField* ide = field("IDE_DOCU");
  TField* sec = field("RMT_LOGE");
  TField* emp = field("COD_EMPR");
  const QString url = FUrl();

  std::vector<TResultadoVerificacion> resultados;
  std::vector<DocumentKey> keys;
  std::vector<int> enviado;  // result index of each key
  for (int row : filas) {
    const auto at = static_cast<std::size_t>(row);
    TResultadoVerificacion r;
    r.secuencial = FDataSet.ValueAt(at, *sec).toInt();
    r.empresa = FDataSet.ValueAt(at, *emp).toInt();
    const QVariant radicado = FDataSet.ValueAt(at, *rad);
    r.radicado = radicado.isNull() ? QString() : rtl::FloatToStr(radicado.toDouble());
    r.expediente = FDataSet.ValueAt(at, *exp).toString();
    r.identificador = FDataSet.ValueAt(at, *ide).toString();
    if (radicado.isNull() || FDataSet.ValueAt(at, *exp).isNull() || FDataSet.ValueAt(at, *ide).isNull()) {
      r.clase = TResultadoVerificacion::kNoEncontrado;
      r.resultado =
          QStringLiteral("Sin documento: el registro no tiene radicado, expediente e identificador");
    } else {
      keys.push_back({url, radicado.toDouble(), r.expediente, r.identificador});
      enviado.push_back(static_cast<int>(resultados.size()));
    }
    resultados.push_back(std::move(r));
  }

  int errores = 0;
  bool detenido = false;
  if (!keys.empty()) {
    TFrmInfoP50 info(FOwner);
    info.setObjectName(QStringLiteral("FrmInfoP50Verificar"));
    // The screen waits for the check (its rows and company must not change under it); the window
    // keeps repainting and "Detener Proceso" answers, since the requests run on other threads.
    info.setWindowModality(Qt::ApplicationModal);
    info.Inicializar(static_cast<int>(keys.size()), true);
    info.MensajeDelProceso(
        QStringLiteral("Verificando %1 documentos en el servicio de integración").arg(keys.size()));
    DocumentCheckBatch batch(brivel::docservice::CurrentDocumentService(), keys);
    auto collect = [&] {
      for (int i : batch.TakeFinished()) {
        TResultadoVerificacion& r =
            resultados[static_cast<std::size_t>(enviado[static_cast<std::size_t>(i)])];
        info.NombreItemActual(
            QStringLiteral("Radicado %1 (secuencial %2)").arg(r.radicado).arg(r.secuencial));
        Anotar(r, batch.Result(i));
        if (r.clase == TResultadoVerificacion::kError) {
          ++errores;
          info.UltimoError(r.resultado);
        }
        info.ItemActualTerminado(batch.ElapsedMs(i));
      }
    };
    while (!batch.Finished()) {
      // Closing the window stops the check as "Detener Proceso" does.
      if (!info.ContinuarProceso() || !info.isVisible()) {
        batch.Cancel();
        detenido = true;
        break;
      }
      batch.Wait(kEsperaMs);
      collect();
      QCoreApplication::processEvents();
    }
    if (!detenido) collect();
    // Checks that had not ended when the process stopped.
    for (std::size_t k = 0; k < keys.size(); ++k) {
      TResultadoVerificacion& r = resultados[static_cast<std::size_t>(enviado[k])];
      if (r.resultado.isEmpty()) Anotar(r, batch.Result(static_cast<int>(k)));
    }
    info.Finalizar();
    info.close();
  }

  int disponibles = 0, faltantes = 0, sinVerificar = 0;
  for (const TResultadoVerificacion& r : resultados) {
    disponibles += r.clase == TResultadoVerificacion::kDisponible;
    faltantes += r.clase == TResultadoVerificacion::kNoEncontrado;
    sinVerificar += r.clase == TResultadoVerificacion::kSinVerificar;
  }
  QString resumen = QStringLiteral("%1 (%2): %3 disponibles, %4 no encontrados, %5 errores")
                        .arg(cuales)
                        .arg(resultados.size())
                        .arg(disponibles)
                        .arg(faltantes)
                        .arg(errores);
  if (detenido) resumen += QStringLiteral(", %1 sin verificar (proceso detenido)").arg(sinVerificar);
  if (!FVentana) {
    FVentana = new TFrmVerificarDocumentos(FOwner);
    FVentana->OnIrAlRegistro = [this](const TResultadoVerificacion& r) { IrAlRegistro(r); };
  }
  FVentana->Mostrar(std::move(resultados), resumen);
  FVentana->show();
  FVentana->raise();
}

// Finds the record again by sequence number and company, not by row number, since the query may
// have been run anew since the check. Active is tested first, so Locate is not called on a closed
// dataset.
void DocumentCheckCommands::IrAlRegistro(const TResultadoVerificacion& result) {
  if (!FDataSet.Active() ||
      !FDataSet.Locate(QStringLiteral("RMT_LOGE;COD_EMPR"), QVariantList{result.secuencial, result.empresa}))
    throw rtl::Exception(
        QStringLiteral(
            "El registro con secuencial %1 de la empresa %2 ya no está en la consulta de la pantalla")
            .arg(result.secuencial)
            .arg(result.empresa));
  if (QWidget* window = FGrid.window()) window->activateWindow();
  FGrid.setFocus();
}
