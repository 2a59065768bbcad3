/*
 * Follows new log rows and appends them to the grid's dataset. Activar resets the counters, reads
 * the known causes and calls Iniciar, whose worker thread stays in WatchRecords and posts each
 * packet to the interface thread, where Recibir filters, counts and appends. Counters, marks and
 * widgets are touched only there, so they need no lock. FGeneracion ties posted calls to their
 * watch, so leftovers of a stopped one are ignored. Detener ends a watch on request; Terminado
 * handles one that ended by itself and offers to reconnect.
 */
#include "module/LiveWatchCommands.h"

#include <QAction>
#include <QDate>
#include <QLabel>
#include <QSignalBlocker>
#include <QWidget>
#include <condition_variable>
#include <mutex>

#include "module/DesktopNotice.h"
#include "module/FailureCause.h"
#include "module/WireValues.h"
#include "platform/Application.h"
#include "platform/DesktopServices.h"
#include "platform/db/TClientDataSet.h"
#include "rtl/Exceptions.h"
#include "wire/GrpcAppServer.h"
#include "wire/IAppServer.h"

using namespace brivel;
using brivel::wirevalues::IntOf;
using brivel::wirevalues::TextOf;

namespace {

// Compares names without regard to case and returns -1 when no field matches.
int FieldIndex(const google::protobuf::RepeatedPtrField<wire::FieldDef>& fields, const char* name) {
  for (int i = 0; i < fields.size(); ++i)
    if (QString::fromStdString(fields[i].name()).compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
      return i;
  return -1;
}

}  // namespace

LiveWatchCommands::LiveWatchCommands(QWidget* owner, TClientDataSet& dataSet, QString columns,
                                     std::function<int()> company)
    : QObject(owner),
      FOwner(owner),
      FDataSet(dataSet),
      FColumns(std::move(columns)),
      FCompany(std::move(company)) {
  FAccion = new QAction(QStringLiteral("En vivo"), this);
  FAccion->setObjectName(QStringLiteral("MnuEnVivo"));
  FAccion->setCheckable(true);
  FAccion->setToolTip(QStringLiteral("En vivo: mostrar las transferencias nuevas a medida que llegan"));
  // The first test ignores a toggle that already agrees with the watch. If Activar fails, the
  // check mark goes back to the real state, with signals blocked so that this handler does not run
  // again.
  connect(FAccion, &QAction::toggled, this, [this](bool on) {
    if (on == Activo()) return;
    if (!Application().Run([&] { Activar(on); })) {
      const QSignalBlocker quiet(FAccion);
      FAccion->setChecked(Activo());
    }
  });
  FEstado = new QLabel(owner);
  FEstado->setObjectName(QStringLiteral("PnlEnVivo"));
  FEstado->hide();
}

LiveWatchCommands::~LiveWatchCommands() {
  Detener();
}

void LiveWatchCommands::Activar(bool on) {
  if (!on) {
    Detener();
    FEstado->setText(FEstado->text() + QStringLiteral(" (detenido)"));
    return;
  }
  if (Activo()) return;
  if (!FDataSet.Active())
    throw rtl::Exception(QStringLiteral("Abra una consulta antes de seguir el registro en vivo"));
  // A fresh start forgets counts and marks. Reconnecting goes straight to Iniciar instead, so it
  // keeps both.
  FRegistros = FFallos = 0;
  FMarks.clear();
  FUltimaCausa.clear();
  FCausasNuevas = 0;
  // Must precede Iniciar, or causes already seen in the last kKnownDays days would be announced as
  // new.
  LeerCausasConocidas();
  Iniciar();
  MostrarEstado();
  FEstado->show();
  const QSignalBlocker quiet(FAccion);
  FAccion->setChecked(true);
}

void LiveWatchCommands::LeerCausasConocidas() {
  // The date is the program's own, never the user's text.
  const QString since = QDate::currentDate().addDays(-kKnownDays).toString(Qt::ISODate);
  wire::GetRecordsRequest request;
  request.set_provider(FDataSet.ProviderName().toStdString());
  request.set_command_text(
      QStringLiteral("SELECT MEN_RETO FROM GN_LGPAV WHERE COD_RETO <> 0 AND ACT_HORA >= '%1' "
                     "GROUP BY MEN_RETO")
          .arg(since)
          .toStdString());
  FCausas.clear();
  FDataSet.RemoteServer()->AppServer().GetRecords(request, [this](const wire::RecordPacket& packet) {
    for (const wire::Row& row : packet.rows())
      FCausas.insert(brivel::failures::NormalizeCause(TextOf(row, 0)));
  });
}

void LiveWatchCommands::Iniciar() {
  std::shared_ptr<wire::IAppServer> server =
      FDataSet.RemoteServer() ? FDataSet.RemoteServer()->WatchTransport() : nullptr;
  if (!server) throw rtl::Exception(QStringLiteral("Esta conexión no permite seguir el registro en vivo"));
  wire::WatchRequest request;
  request.set_provider(FDataSet.ProviderName().toStdString());
  request.set_command_text(FColumns.toStdString());
  // Empty on a fresh start; on a reconnection these marks tell the server where the last received
  // packet ended.
  for (const wire::WatchMark& mark : FMarks) *request.add_after() = mark;
  FCancel = std::make_shared<wire::WatchCancel>();
  const int generation = ++FGeneracion;
  // Until the first packet the server has no mark: rows written meanwhile would not be new.
  struct Start {
    std::mutex mutex;
    std::condition_variable done;
    bool started = false;
    void Set() {
      {
        std::lock_guard lock(mutex);
        started = true;
      }
      done.notify_all();
    }
  };
  // Shared with the worker because the wait below can time out: the worker may call Set after this
  // function has returned.
  auto start = std::make_shared<Start>();
  FWorker = std::thread([this, server, request, cancel = FCancel, generation, start] {
    QString reason;
    try {
      server->WatchRecords(
          request,
          [&](const wire::WatchPacket& packet) {
            start->Set();
            // Runs on the worker thread, so the packet is copied into a queued call and handled on
            // the interface thread.
            QMetaObject::invokeMethod(
                this, [this, packet, generation] { Recibir(packet, generation); }, Qt::QueuedConnection);
          },
          *cancel);
    } catch (const rtl::Exception& e) {
      reason = e.Message();
    } catch (const std::exception& e) {
      reason = QString::fromLocal8Bit(e.what());
    }
    // Also set when the watch ends without a packet, so that a failed start does not hold the
    // caller for the whole timeout.
    start->Set();
    // Detener cancelled this watch and is waiting to join it, so there is no ending to report.
    if (cancel->Cancelled()) return;
    QMetaObject::invokeMethod(
        this,
        [this, reason, generation] {
          if (generation == FGeneracion) Terminado(reason);
        },
        Qt::QueuedConnection);
  });
  std::unique_lock lock(start->mutex);
  // The predicate covers a packet that came before the wait began, as well as spurious wake-ups.
  start->done.wait_for(lock, std::chrono::milliseconds(wire::DefaultCallTimeoutMs()),
                       [&] { return start->started; });
}

void LiveWatchCommands::Detener() {
  if (!FWorker.joinable()) return;
  // Cancelling comes first, or join would wait for a watch that has no reason to end. The new
  // generation then makes packets still queued from this worker be dropped.
  FCancel->Cancel();
  FWorker.join();
  ++FGeneracion;
}

void LiveWatchCommands::Recibir(const wire::WatchPacket& packet, int generation) {
  if (generation != FGeneracion) return;
  // A packet without field definitions is read with the last ones received.
  if (packet.records().fields_size() > 0) FFields = packet.records().fields();
  // Taken before the empty-packet return, so a packet with marks alone still moves the resume
  // point.
  FMarks.assign(packet.marks().begin(), packet.marks().end());
  if (packet.records().rows_size() == 0) return;
  const int company = FCompany ? FCompany() : 0;
  const int empresa = FieldIndex(FFields, "COD_EMPR");
  const int codigo = FieldIndex(FFields, "COD_RETO");
  const int mensaje = FieldIndex(FFields, "MEN_RETO");
  google::protobuf::RepeatedPtrField<wire::Row> shown;
  for (const wire::Row& row : packet.records().rows()) {
    // Company 0 lets every row through. With company 3 and rows of companies 3, 5 and 3 with codes
    // 0, 7 and 7, FRegistros grows by 2 and FFallos by 1.
    if (company != 0 && IntOf(row, empresa) != company) continue;
    *shown.Add() = row;
    ++FRegistros;
    if (IntOf(row, codigo) == 0) continue;
    ++FFallos;
    const QString cause = brivel::failures::NormalizeCause(TextOf(row, mensaje));
    if (!FCausas.contains(cause)) NuevaCausa(cause);
  }
  Application().Run([&] {
    if (!FDataSet.Active() || shown.empty()) return;
    FDataSet.AppendFetched(FFields, shown);
    if (AlAgregar) AlAgregar();
  });
  MostrarEstado();
}

void LiveWatchCommands::NuevaCausa(const QString& cause) {
  // Told once: from now on it is a known cause.
  FCausas.insert(cause);
  FUltimaCausa = cause;
  ++FCausasNuevas;
  // Without a notification service the status panel, which names it too, is the notice.
  brivel::NotifyDesktop(QStringLiteral("Nueva causa de fallo"), cause);
}

void LiveWatchCommands::MostrarEstado() {
  QString text = QStringLiteral("En vivo: %1 registros nuevos, %2 fallos").arg(FRegistros).arg(FFallos);
  if (FCausasNuevas > 0)
    text +=
        QStringLiteral(" · causas de fallo nuevas: %1 (la última: %2)").arg(FCausasNuevas).arg(FUltimaCausa);
  FEstado->setText(text);
}

void LiveWatchCommands::Terminado(const QString& reason) {
  // Posting this call was the worker's last step, so the join is short. It is required before
  // Iniciar, because assigning to a std::thread that is still joinable terminates the program.
  if (FWorker.joinable()) FWorker.join();
  ++FGeneracion;
  {
    const QSignalBlocker quiet(FAccion);
    FAccion->setChecked(false);
  }
  FEstado->setText(FEstado->text() + QStringLiteral(" (detenido)"));
  MessageBoxRequest question;
  question.text = QStringLiteral("El seguimiento en vivo terminó: %1").arg(reason);
  question.informative = QStringLiteral("¿Desea reconectar? Seguirá desde la última transferencia recibida.");
  question.caption = QStringLiteral("En vivo");
  question.icon = MsgIcon::Question;
  question.buttons = MsgButtons::YesNo;
  if (Desktop().MessageBox(question) != MsgResult::Yes) return;
  // Calls Iniciar rather than Activar, so the marks, counts and known causes carry over. If it
  // throws, the action stays unchecked.
  Application().Run([this] {
    Iniciar();
    MostrarEstado();
    const QSignalBlocker quiet(FAccion);
    FAccion->setChecked(true);
  });
}
