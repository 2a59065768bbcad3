#pragma once
// Progress window of row-by-row processes that run on the UI thread: counter, statistics, a bar
// that turns from green through yellow to red, and a stop button the caller's loop polls through
// ContinuarProceso. Every update pumps the message queue, so the window repaints and the stop
// button's handler runs while the caller keeps the thread:
//
//   TFrmInfoP50 info;
//   info.Inicializar(rows, true);
//   for (...) { if (!info.ContinuarProceso()) break; info.NombreItemActual(name); ...;
//               info.ItemActualTerminado(); }
//   info.Finalizar();

#include <QColor>
#include <QDateTime>
#include <QDialog>
#include <QString>

class QFrame;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;

class TFrmInfoP50 : public QDialog {
  Q_OBJECT

 public:
  explicit TFrmInfoP50(QWidget* owner = nullptr);

  // Prepares a run of `pCantidadDeRegistros` items and shows the window. With `pResetAll` the
  // error count, times and buttons start over. Throws rtl::Exception when the count is below 1.
  void Inicializar(int pCantidadDeRegistros, bool pResetAll);
  // Starts the next item (counter + 1) named `Value`.
  void NombreItemActual(const QString& Value);
  // Starts item number `pInRegActu` named `Value`.
  void NombreItemActual(const QString& Value, int pInRegActu);
  // Starts the next item named by the identification (formatted "0"), three blanks and the name.
  void EmpleadoActual(const QString& pNombre, double pIdentificacion);
  void EmpleadoActual(const QString& pNombre, int pInRegActu, double pIdentificacion);
  // Sets the process message while the process may go on; ignored after a stop.
  void MensajeDelProceso(const QString& Value);
  // Records an error of the current item; an empty value clears the error line.
  void UltimoError(const QString& Value);
  // Ends the current item: times, progress + 1 and the bar colour.
  void ItemActualTerminado();
  // The same for an item that ran elsewhere (another thread) and took `milliseconds`: the window
  // saw only its end.
  void ItemActualTerminado(qint64 milliseconds);
  void EmpleadoActualTerminado();
  // Ends the current item with the progress set to `pInRegActu`.
  void EmpleadoActualTerminado(int pInRegActu);
  // Ends the run: "PROCESO TERMINADO", exit enabled, stop disabled, blue bar.
  void Finalizar();

  // True while the process may go on; false once "Detener Proceso" was pressed.
  bool ContinuarProceso() const { return FContinuarProceso; }
  int ItemActual() const { return FItemActual; }
  int ItemsAProcesar() const { return FItemsAProcesar; }
  int NumeroDeErroresProducidos() const { return FNumeroDeErroresProducidos; }
  int Progreso() const;
  bool VerDetalles() const { return FVerDetalles; }
  // The bar colour as the classic colour number: red + green x 256 (+ blue x 65536).
  int ColorDeBarra() const { return FColorBarra; }
  // The same colour as a QColor.
  QColor ColorBarra() const;

  // "Mm:Ss:MSms" without leading zeros, e.g. 0m:1s:250ms.
  static QString FormatoUltimoTiempo(qint64 milliseconds);
  // "Hh:MMm:SSs", e.g. 0h:05m:07s.
  static QString FormatoTiempoTranscurrido(qint64 milliseconds);

 private:
  void IniciarItem(const QString& name, int number);
  void TerminarItem(int progress, qint64 milliseconds);
  void AplicarColor(int colour);
  void DetenerProceso();
  void CambiarDetalles();
  void ActualizarTiempoTranscurrido();

  bool FContinuarProceso = true;
  int FItemActual = 0;
  int FItemsAProcesar = 0;
  bool FHoraDeInicioTransAsignada = false;
  QDateTime FHoraDeInicioTrans;
  QDateTime FHoraDeInicioItem;
  int FNumeroDeErroresProducidos = 0;
  bool FVerDetalles = true;
  int FAlturaForma = 0;
  double FColorRojo = 0;
  double FColorVerde = 255;
  double FPasosDeColor = 0;
  int FColorBarra = 0x00FF00;

  QGroupBox* GEstadisticas = nullptr;
  QFrame* PTiempos = nullptr;
  QLabel* LUltimoTiempo = nullptr;
  QLabel* LTiempoTranscurrido = nullptr;
  QProgressBar* GBarraDeAvance = nullptr;
  QFrame* PSuperior = nullptr;
  QLabel* LNombreItemActual = nullptr;
  QLabel* LItemActual = nullptr;
  QLabel* LMensajeDelProceso = nullptr;
  QLabel* LUltimoError = nullptr;
  QLabel* LNumeroDeErroresProducidos = nullptr;
  QPushButton* BtnDetenerProceso = nullptr;
  QPushButton* BtnSalir = nullptr;
  QPushButton* BtnVerDetalles = nullptr;
};
