/*
 * Keeps the user informed while the UI thread is busy, with a window whose clock starts when it
 * appears. Showing it stamps the start time and starts a one-second timer; hiding it stops the
 * timer. The elapsed text comes from the progress window's formatter, so both windows read alike.
 * The row-wait hook ties one window's life to one wait.
 */
#include "controls/UGnEspera.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

#include "controls/UINFOP50.h"
#include "platform/Application.h"
#include "platform/db/TClientDataSet.h"
#include "rtl/DateTimeFormat.h"

void EsperarFilasConVentana() {
  // The window lives on the stack around the blocking call, so it goes away when the wait returns
  // and also when it throws.
  TClientDataSet::RowWait = [](TClientDataSet&, const std::function<void()>& wait) {
    TFrmEspera window(QApplication::activeWindow());
    window.Mostrar(QStringLiteral("Cargando los registros restantes, espere un momento por favor."));
    wait();
  };
}

TFrmEspera::TFrmEspera(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("FrmEspera"));
  setWindowTitle(QStringLiteral("Procesando"));
  setModal(false);
  // Minimise and maximise only: no close box while the work runs.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowMaximizeButtonHint);

  Label1 = new QLabel(QStringLiteral("Exportando a Excel, espere un momento por favor."), this);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setAlignment(Qt::AlignCenter);
  LblTimeEllapsed = new QLabel(QStringLiteral("0h:00m:00s"), this);
  LblTimeEllapsed->setObjectName(QStringLiteral("LblTimeEllapsed"));
  LblTimeEllapsed->setAlignment(Qt::AlignCenter);
  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
  ProgressBar1->setRange(0, 0);  // marquee
  ProgressBar1->setTextVisible(false);
  Timer1 = new QTimer(this);
  Timer1->setObjectName(QStringLiteral("Timer1"));
  Timer1->setInterval(1000);
  // Ticks are delivered only while the UI thread handles events; work that never pumps leaves the
  // label standing still.
  connect(Timer1, &QTimer::timeout, this, [this] {
    ActualizarTiempo();
    repaint();
    Application().ProcessMessages();
  });

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Label1);
  layout->addWidget(LblTimeEllapsed);
  layout->addWidget(ProgressBar1);
  resize(380, sizeHint().height());
}

void TFrmEspera::Mostrar(const QString& message) {
  Label1->setText(message);
  show();
}

void TFrmEspera::ActualizarTiempo() {
  LblTimeEllapsed->setText(TFrmInfoP50::FormatoTiempoTranscurrido(gDtHorInic.msecsTo(rtl::Now())));
}

bool TFrmEspera::TimerActivo() const {
  return Timer1->isActive();
}

// The clock restarts at each show. It is stamped after the first pump, so the time spent on that
// first painting is not counted.
void TFrmEspera::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  Application().ProcessMessages();
  gDtHorInic = rtl::Now();
  Timer1->start();
  ProgressBar1->setValue(ProgressBar1->value() + 1);
  Application().ProcessMessages();
}

void TFrmEspera::hideEvent(QHideEvent* event) {
  Timer1->stop();
  QDialog::hideEvent(event);
}
