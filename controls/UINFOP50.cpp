/*
 * Shows how far a long job has come while the job itself holds the UI thread. Inicializar sets the
 * total and the colour step, the caller then pairs a start call with an end call for each item,
 * and Finalizar closes the run. The start and end calls funnel into IniciarItem and TerminarItem,
 * which share the item's start time, the counter and the bar. Both pump the message queue, which
 * is when a click on the stop button gets through; the click merely clears a flag that the caller
 * has to poll.
 */
#include "controls/UINFOP50.h"

#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/Application.h"
#include "rtl/DateTimeFormat.h"
#include "rtl/Exceptions.h"
#include "rtl/NumberFormat.h"

namespace {

constexpr int kAzul = 0xFF0000;  // classic colour number of pure blue

QLabel* Caption(const QString& text, QWidget* owner) {
  return new QLabel(text, owner);
}

// An empty label that the run fills later; the object name makes it reachable through findChild.
QLabel* Value(const QString& name, QWidget* owner) {
  auto* label = new QLabel(owner);
  label->setObjectName(name);
  return label;
}

}  // namespace

TFrmInfoP50::TFrmInfoP50(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("FrmInfoP50"));
  setWindowTitle(QStringLiteral("Información del Proceso"));
  setModal(false);

  PSuperior = new QFrame(this);
  PSuperior->setObjectName(QStringLiteral("PSuperior"));
  auto* top = new QGridLayout(PSuperior);
  top->addWidget(Caption(QStringLiteral("Mensaje del Proceso:"), PSuperior), 0, 0);
  LNombreItemActual = Value(QStringLiteral("LNombreItemActual"), PSuperior);
  top->addWidget(LNombreItemActual, 1, 0);
  LItemActual = Value(QStringLiteral("LItemActual"), PSuperior);
  LItemActual->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  top->addWidget(LItemActual, 1, 1);
  LMensajeDelProceso = Value(QStringLiteral("LMensajeDelProceso"), PSuperior);
  top->addWidget(LMensajeDelProceso, 2, 0, 1, 2);
  top->addWidget(Caption(QStringLiteral("Ultimo Error:"), PSuperior), 3, 0);
  LUltimoError = Value(QStringLiteral("LUltimoError"), PSuperior);
  LUltimoError->setWordWrap(true);
  top->addWidget(LUltimoError, 4, 0, 1, 2);
  top->addWidget(Caption(QStringLiteral("Número de errores producidos:"), PSuperior), 5, 0);
  LNumeroDeErroresProducidos = Value(QStringLiteral("LNumeroDeErroresProducidos"), PSuperior);
  top->addWidget(LNumeroDeErroresProducidos, 5, 1);

  GEstadisticas = new QGroupBox(QStringLiteral(" Estadísticas "), this);
  GEstadisticas->setObjectName(QStringLiteral("GEstadisticas"));
  auto* stats = new QVBoxLayout(GEstadisticas);
  PTiempos = new QFrame(GEstadisticas);
  PTiempos->setObjectName(QStringLiteral("PTiempos"));
  auto* times = new QGridLayout(PTiempos);
  times->addWidget(Caption(QStringLiteral("Ultimo tiempo Registrado:"), PTiempos), 0, 0);
  LUltimoTiempo = Value(QStringLiteral("LUltimoTiempo"), PTiempos);
  times->addWidget(LUltimoTiempo, 0, 1);
  times->addWidget(Caption(QStringLiteral("Tiempo Transcurrido:"), PTiempos), 1, 0);
  LTiempoTranscurrido = Value(QStringLiteral("LTiempoTranscurrido"), PTiempos);
  times->addWidget(LTiempoTranscurrido, 1, 1);
  stats->addWidget(PTiempos);
  GBarraDeAvance = new QProgressBar(GEstadisticas);
  GBarraDeAvance->setObjectName(QStringLiteral("GBarraDeAvance"));
  GBarraDeAvance->setTextVisible(false);
  stats->addWidget(GBarraDeAvance);

  BtnDetenerProceso = new QPushButton(QStringLiteral("Detener Proceso"), this);
  BtnDetenerProceso->setObjectName(QStringLiteral("BtnDetenerProceso"));
  BtnSalir = new QPushButton(QStringLiteral("&Salir"), this);
  BtnSalir->setObjectName(QStringLiteral("BtnSalir"));
  BtnVerDetalles = new QPushButton(QStringLiteral("&Ver Detalles"), this);
  BtnVerDetalles->setObjectName(QStringLiteral("BtnVerDetalles"));
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(BtnVerDetalles);
  buttons->addStretch();
  buttons->addWidget(BtnDetenerProceso);
  buttons->addWidget(BtnSalir);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(PSuperior);
  layout->addWidget(GEstadisticas);
  layout->addLayout(buttons);

  connect(BtnDetenerProceso, &QPushButton::clicked, this, [this] { DetenerProceso(); });
  connect(BtnSalir, &QPushButton::clicked, this, [this] { close(); });
  connect(BtnVerDetalles, &QPushButton::clicked, this, [this] { CambiarDetalles(); });

  // The height is taken once the layout holds all the panels, because sizeHint depends on them.
  // AplicarColor needs the bar to exist already.
  resize(420, sizeHint().height());
  FAlturaForma = height();
  AplicarColor(FColorBarra);
}

int TFrmInfoP50::Progreso() const {
  return GBarraDeAvance->value();
}

QColor TFrmInfoP50::ColorBarra() const {
  // Red sits in the low byte: 0x00FFFF gives (255, 255, 0), yellow, and kAzul gives (0, 0, 255).
  return QColor(FColorBarra & 0xFF, (FColorBarra >> 8) & 0xFF, (FColorBarra >> 16) & 0xFF);
}

// Minutes do not wrap into hours: 61250 ms reads 1m:1s:250ms and an hour reads 60m:0s:0ms.
QString TFrmInfoP50::FormatoUltimoTiempo(qint64 milliseconds) {
  const qint64 minutes = milliseconds / 60000;
  const qint64 seconds = milliseconds / 1000 % 60;
  const qint64 ms = milliseconds % 1000;
  return QStringLiteral("%1m:%2s:%3ms").arg(minutes).arg(seconds).arg(ms);
}

// Whole seconds only, the rest is cut off: 3907000 ms is 3907 s, so 1 h, 65 % 60 = 5 min and 7 s,
// shown as 1h:05m:07s.
QString TFrmInfoP50::FormatoTiempoTranscurrido(qint64 milliseconds) {
  const qint64 total = milliseconds / 1000;
  return QStringLiteral("%1h:%2m:%3s")
      .arg(total / 3600)
      .arg(total / 60 % 60, 2, 10, QLatin1Char('0'))
      .arg(total % 60, 2, 10, QLatin1Char('0'));
}

// Without pResetAll a further run keeps the error count, the overall start time and the state of
// the buttons, and a stop pressed earlier stays in force.
void TFrmInfoP50::Inicializar(int pCantidadDeRegistros, bool pResetAll) {
  // The colour step divides by half the total: a run needs at least one item.
  if (pCantidadDeRegistros < 1)
    throw rtl::Exception(QStringLiteral("El proceso no tiene elementos para procesar."));
  // Called for its side effects, to blank the item name and stamp the times. The number it sets is
  // put back to 0 just below, so the first named item becomes 1.
  IniciarItem(QString(), FItemActual + 1);
  FItemsAProcesar = pCantidadDeRegistros;
  FItemActual = 0;
  LItemActual->setText(QStringLiteral("0 de %1").arg(FItemsAProcesar));
  if (pResetAll) {
    FNumeroDeErroresProducidos = 0;
    LNumeroDeErroresProducidos->setText(QStringLiteral("0"));
    LUltimoError->clear();
    LUltimoTiempo->setText(QStringLiteral("00m:00s:00ms"));
    LTiempoTranscurrido->setText(QStringLiteral("0h:00m:00s"));
    BtnSalir->setEnabled(false);
    BtnDetenerProceso->setEnabled(true);
    // Undoes the start time stamped by the IniciarItem call above, so the overall clock begins
    // with the first real item.
    FHoraDeInicioTransAsignada = false;
    FContinuarProceso = true;
  }
  LMensajeDelProceso->clear();
  GBarraDeAvance->setMaximum(pCantidadDeRegistros);
  GBarraDeAvance->setValue(0);
  FColorRojo = 0;
  FColorVerde = 255;
  // Red climbs over the first half and green falls over the second. With 10 items the step is 255
  // / 5 = 51: item 5 brings red to 255 (yellow) and item 10 brings green to 0 (red).
  FPasosDeColor = 255.0 / (pCantidadDeRegistros / 2.0);
  AplicarColor(0x00FF00);
  show();
  Application().ProcessMessages();
}

void TFrmInfoP50::IniciarItem(const QString& name, int number) {
  LNombreItemActual->setText(name);
  FItemActual = number;
  LItemActual->setText(QStringLiteral("%1 de %2").arg(FItemActual).arg(FItemsAProcesar));
  const QDateTime now = rtl::Now();
  // Only the first item after a full reset sets the overall start; later ones move just their own
  // start time.
  if (!FHoraDeInicioTransAsignada) {
    FHoraDeInicioTrans = now;
    FHoraDeInicioTransAsignada = true;
  }
  FHoraDeInicioItem = now;
  Application().ProcessMessages();
}

void TFrmInfoP50::NombreItemActual(const QString& Value) {
  IniciarItem(Value, FItemActual + 1);
}

void TFrmInfoP50::NombreItemActual(const QString& Value, int pInRegActu) {
  IniciarItem(Value, pInRegActu);
}

void TFrmInfoP50::EmpleadoActual(const QString& pNombre, double pIdentificacion) {
  NombreItemActual(rtl::FormatFloat(QStringLiteral("0"), pIdentificacion) + QStringLiteral("   ") + pNombre);
}

void TFrmInfoP50::EmpleadoActual(const QString& pNombre, int pInRegActu, double pIdentificacion) {
  NombreItemActual(rtl::FormatFloat(QStringLiteral("0"), pIdentificacion) + QStringLiteral("   ") + pNombre,
                   pInRegActu);
}

// Dropping the text after a stop keeps the "DETENIENDO" message on screen until Finalizar replaces
// it.
void TFrmInfoP50::MensajeDelProceso(const QString& Value) {
  if (!FContinuarProceso) return;
  LMensajeDelProceso->setText(Value);
  Application().ProcessMessages();
}

void TFrmInfoP50::UltimoError(const QString& Value) {
  if (Value.isEmpty()) {
    LUltimoError->clear();
  } else {
    // The prefix is whatever name is on display, so an error must be reported before the next item
    // is started. Clearing the line leaves the count as it is.
    LUltimoError->setText(LNombreItemActual->text() + QStringLiteral(": ") + Value);
    ++FNumeroDeErroresProducidos;
    LNumeroDeErroresProducidos->setText(QString::number(FNumeroDeErroresProducidos));
  }
  Application().ProcessMessages();
}

void TFrmInfoP50::ActualizarTiempoTranscurrido() {
  // Before the first item there is no start time to measure from, and the label keeps its reset
  // text.
  if (FHoraDeInicioTransAsignada)
    LTiempoTranscurrido->setText(FormatoTiempoTranscurrido(FHoraDeInicioTrans.msecsTo(rtl::Now())));
}

void TFrmInfoP50::TerminarItem(int progress, qint64 milliseconds) {
  LUltimoTiempo->setText(FormatoUltimoTiempo(milliseconds));
  ActualizarTiempoTranscurrido();
  // QProgressBar ignores a value above its maximum, so a larger count is capped to show a full
  // bar.
  GBarraDeAvance->setValue(std::min(progress, GBarraDeAvance->maximum()));
  // Each call moves the colour by one step, however far the progress jumped. The limits matter for
  // odd totals: with 3 items the step is 170, green goes from 255 to 85 at item 2 and would reach
  // -85 at item 3.
  if (static_cast<double>(progress) / GBarraDeAvance->maximum() <= 0.5)
    FColorRojo = std::min(255.0, FColorRojo + FPasosDeColor);
  else
    FColorVerde = std::max(0.0, FColorVerde - FPasosDeColor);
  // Packs the colour as ColorBarra unpacks it: 255 + 255 * 256 = 0x00FFFF, yellow at the halfway
  // point.
  AplicarColor(qRound(FColorRojo) + qRound(FColorVerde) * 256);
  Application().ProcessMessages();
}

// Measures from the latest IniciarItem, so an item must have been started first.
void TFrmInfoP50::ItemActualTerminado() {
  ItemActualTerminado(FHoraDeInicioItem.msecsTo(rtl::Now()));
}

void TFrmInfoP50::ItemActualTerminado(qint64 milliseconds) {
  TerminarItem(GBarraDeAvance->value() + 1, milliseconds);
}

void TFrmInfoP50::EmpleadoActualTerminado() {
  ItemActualTerminado();
}

void TFrmInfoP50::EmpleadoActualTerminado(int pInRegActu) {
  TerminarItem(pInRegActu, FHoraDeInicioItem.msecsTo(rtl::Now()));
}

// Writes the message label directly, since MensajeDelProceso would ignore the text after a stop.
// FContinuarProceso is left alone, so the caller can still tell a stopped run from a completed
// one.
void TFrmInfoP50::Finalizar() {
  ActualizarTiempoTranscurrido();
  LMensajeDelProceso->setText(QStringLiteral("PROCESO TERMINADO"));
  BtnSalir->setEnabled(true);
  BtnDetenerProceso->setEnabled(false);
  AplicarColor(kAzul);
  Application().ProcessMessages();
}

void TFrmInfoP50::AplicarColor(int colour) {
  // Stored first because ColorBarra, used for the palette, reads this field.
  FColorBarra = colour;
  QPalette palette = GBarraDeAvance->palette();
  palette.setColor(QPalette::Highlight, ColorBarra());
  GBarraDeAvance->setPalette(palette);
}

// Runs inside one of the window's own pumps, in the middle of the caller's loop. Nothing is
// interrupted: the current item goes on until the caller next checks ContinuarProceso.
void TFrmInfoP50::DetenerProceso() {
  LMensajeDelProceso->setText(QStringLiteral("DETENIENDO EL PROCESO..."));
  FContinuarProceso = false;
}

void TFrmInfoP50::CambiarDetalles() {
  FVerDetalles = !FVerDetalles;
  // The statistics group follows its time panel through the layout; the window moves by both.
  const int delta = PSuperior->height() + PTiempos->height();
  PSuperior->setVisible(FVerDetalles);
  PTiempos->setVisible(FVerDetalles);
  layout()->activate();  // the window's minimum follows the panels before it is resized
  // When hiding, the window shrinks by the measured panels but not below its new minimum: 300 high
  // with 170 of panels gives 130, or 150 if that is the minimum. Hidden widgets keep their last
  // size, so the same sum works when they are shown again.
  FAlturaForma = FVerDetalles ? height() + delta : std::max(height() - delta, minimumSizeHint().height());
  resize(width(), FAlturaForma);
  Application().ProcessMessages();
}
