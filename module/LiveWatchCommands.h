#pragma once
// "En vivo" on the interface-log screen: while on, the log rows the integration service writes
// reach the grid as they come (the server's watch of the log provider, read on a thread of its
// own), added after the last rows without moving the current row, the selection or the scroll;
// a status panel counts the new rows and failures since the watch started. A failure whose cause
// was not seen in the last seven days is told by a desktop notification, once (it is a known
// cause after that); the status panel counts them and names the last, so a desktop without a
// notification service still shows them. When the stream ends, the
// reason is told and a reconnection offered; it resumes after the last row received.

#include <QObject>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "wire/brivel.pb.h"

class QAction;
class QLabel;
class TClientDataSet;

namespace brivel::wire {
class WatchCancel;
}

class LiveWatchCommands final : public QObject {
 public:
  // Known causes are those of the failures of the last kKnownDays.
  static constexpr int kKnownDays = 7;

  // `columns`: the provider's "SELECT columns FROM table" without condition; `company`: the
  // company chosen on the screen (0: every company of the session).
  LiveWatchCommands(QWidget* owner, TClientDataSet& dataSet, QString columns, std::function<int()> company);
  ~LiveWatchCommands() override;

  // The checkable "En vivo" action, for the toolbar and the tools menu.
  QAction* Accion() const { return FAccion; }
  // The status panel of the counts and notices (parented by the caller).
  QLabel* Estado() const { return FEstado; }
  // On: raises rtl::Exception when no query is open; off: ends the watch, saying nothing.
  void Activar(bool on);
  bool Activo() const { return FWorker.joinable(); }
  int NuevosRegistros() const { return FRegistros; }
  int NuevosFallos() const { return FFallos; }
  // Called after new rows were added to the dataset.
  std::function<void()> AlAgregar;

 private:
  void Iniciar();
  void Detener();
  void LeerCausasConocidas();
  // On the interface thread.
  void Recibir(const brivel::wire::WatchPacket& packet, int generation);
  void Terminado(const QString& reason);
  void NuevaCausa(const QString& cause);
  void MostrarEstado();

  QWidget* FOwner;
  TClientDataSet& FDataSet;
  QString FColumns;
  std::function<int()> FCompany;
  QAction* FAccion = nullptr;
  QLabel* FEstado = nullptr;
  std::thread FWorker;
  std::shared_ptr<brivel::wire::WatchCancel> FCancel;
  google::protobuf::RepeatedPtrField<brivel::wire::FieldDef> FFields;
  std::vector<brivel::wire::WatchMark> FMarks;  // after the last row received
  QSet<QString> FCausas;                        // causes of the last days and those seen since
  QString FUltimaCausa;                         // the last new cause
  int FCausasNuevas = 0;
  int FGeneracion = 0;  // packets of an earlier watch are left for the new one to send again
  int FRegistros = 0;
  int FFallos = 0;
};
