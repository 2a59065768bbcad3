// The progress window driven the way a long loop drives it (counter, colours, errors, the stop
// button pressed while the loop pumps messages) and the wait window's clock.
#include <gtest/gtest.h>

#include <QGroupBox>
#include <QLabel>
#include <QMetaObject>
#include <QPushButton>

#include "controls/UGnEspera.h"
#include "controls/UINFOP50.h"
#include "rtl/Exceptions.h"

namespace {

// A missing label yields a marker text with its name, so the comparison fails readably instead of
// dereferencing null.
QString Text(const QWidget& w, const char* name) {
  auto* label = w.findChild<QLabel*>(QString::fromLatin1(name));
  return label ? label->text() : QStringLiteral("<missing %1>").arg(QString::fromLatin1(name));
}
// Gives null when no button has that name; the tests dereference the result directly, so they
// depend on the object names.
QPushButton* Button(const QWidget& w, const char* name) {
  return w.findChild<QPushButton*>(QString::fromLatin1(name));
}

}  // namespace

// With four items each finished one moves the bar a quarter. Red rises first (0, 128, 255) while
// green stays at 255, then green falls (128, 0), so item two gives yellow and item four pure red.
TEST(ProgressWindow, BarTurnsGreenYellowRedThenBlue) {
  TFrmInfoP50 info;
  info.Inicializar(4, true);
  EXPECT_EQ(info.windowTitle(), QStringLiteral("Información del Proceso"));
  EXPECT_EQ(info.ColorBarra(), QColor(0, 255, 0));
  const QColor after[] = {QColor(128, 255, 0), QColor(255, 255, 0), QColor(255, 128, 0), QColor(255, 0, 0)};
  for (const QColor& colour : after) {
    info.NombreItemActual(QStringLiteral("fila"));
    info.ItemActualTerminado();
    EXPECT_EQ(info.ColorBarra(), colour) << info.Progreso();
  }
  // The integer form keeps red in the low byte: pure red is 255 and pure blue is 0xFF0000.
  EXPECT_EQ(info.ColorDeBarra(), 255);
  info.Finalizar();
  EXPECT_EQ(info.ColorDeBarra(), 0xFF0000);
  EXPECT_EQ(info.ColorBarra(), QColor(0, 0, 255));
  EXPECT_EQ(Text(info, "LMensajeDelProceso"), QStringLiteral("PROCESO TERMINADO"));
  EXPECT_TRUE(Button(info, "BtnSalir")->isEnabled());
  EXPECT_FALSE(Button(info, "BtnDetenerProceso")->isEnabled());
}

// Calls without a number advance the counter by one and calls with a number set it, so 7 followed
// by an unnumbered call gives 8.
TEST(ProgressWindow, CounterByStepAndByNumber) {
  TFrmInfoP50 info;
  info.Inicializar(10, true);
  EXPECT_EQ(Text(info, "LItemActual"), QStringLiteral("0 de 10"));
  EXPECT_EQ(Text(info, "LTiempoTranscurrido"), QStringLiteral("0h:00m:00s"));
  // The initial text is zero-padded, unlike what FormatoUltimoTiempo(0) returns.
  EXPECT_EQ(Text(info, "LUltimoTiempo"), QStringLiteral("00m:00s:00ms"));
  EXPECT_FALSE(Button(info, "BtnSalir")->isEnabled());
  info.NombreItemActual(QStringLiteral("uno"));
  info.NombreItemActual(QStringLiteral("dos"));
  EXPECT_EQ(Text(info, "LItemActual"), QStringLiteral("2 de 10"));
  info.NombreItemActual(QStringLiteral("siete"), 7);
  EXPECT_EQ(Text(info, "LItemActual"), QStringLiteral("7 de 10"));
  // The number is shown without decimals, before the name and three spaces.
  info.EmpleadoActual(QStringLiteral("Ana Ruiz"), 80123456.0);
  EXPECT_EQ(Text(info, "LNombreItemActual"), QStringLiteral("80123456   Ana Ruiz"));
  EXPECT_EQ(Text(info, "LItemActual"), QStringLiteral("8 de 10"));
  // In this overload the second argument is the item number, so the counter goes back from 8 to 3.
  info.EmpleadoActual(QStringLiteral("Luis"), 3, 12.0);
  EXPECT_EQ(Text(info, "LItemActual"), QStringLiteral("3 de 10"));
  // Progress follows the number given here, even though the counter stands at 3.
  info.EmpleadoActualTerminado(6);
  EXPECT_EQ(info.Progreso(), 6);
  // Only the suffix is checked because the measured time varies between runs.
  EXPECT_TRUE(Text(info, "LUltimoTiempo").endsWith(QStringLiteral("ms")));

  // A second run without reset keeps the errors but restarts the counter.
  info.UltimoError(QStringLiteral("falla"));
  info.Inicializar(2, false);
  EXPECT_EQ(Text(info, "LItemActual"), QStringLiteral("0 de 2"));
  EXPECT_EQ(info.NumeroDeErroresProducidos(), 1);
  // A run of zero items is rejected with an exception.
  EXPECT_THROW(info.Inicializar(0, true), rtl::Exception);
}

TEST(ProgressWindow, ErrorsAreCountedAndClearedPerLine) {
  TFrmInfoP50 info;
  info.Inicializar(3, true);
  info.NombreItemActual(QStringLiteral("Contrato 7"));
  info.UltimoError(QStringLiteral("sin fecha"));
  // The error line is prefixed with the name of the current item.
  EXPECT_EQ(Text(info, "LUltimoError"), QStringLiteral("Contrato 7: sin fecha"));
  // An empty text clears the line but is not counted as an error, so the total stays at 1.
  info.UltimoError(QString());
  EXPECT_EQ(Text(info, "LUltimoError"), QString());
  EXPECT_EQ(info.NumeroDeErroresProducidos(), 1);
  EXPECT_EQ(Text(info, "LNumeroDeErroresProducidos"), QStringLiteral("1"));
}

TEST(ProgressWindow, StopPressedDuringItemThreeEndsTheLoopAfterIt) {
  TFrmInfoP50 info;
  info.Inicializar(10, true);
  int done = 0;
  // The stop flag is read only between items. The click queued at i = 3 lets that item finish,
  // done reaches 3, and the check before item 4 ends the loop.
  for (int i = 1; i <= 10 && info.ContinuarProceso(); ++i) {
    info.NombreItemActual(QStringLiteral("fila %1").arg(i));
    // The click waits in the queue like a user's; the window's own pumping delivers it.
    if (i == 3) QMetaObject::invokeMethod(Button(info, "BtnDetenerProceso"), "click", Qt::QueuedConnection);
    info.MensajeDelProceso(QStringLiteral("procesando %1").arg(i));
    ++done;
    info.ItemActualTerminado();
  }
  EXPECT_EQ(done, 3);
  EXPECT_FALSE(info.ContinuarProceso());
  EXPECT_EQ(Text(info, "LMensajeDelProceso"), QStringLiteral("DETENIENDO EL PROCESO..."));
  // Once stopping has begun, later messages no longer replace the stopping text.
  info.MensajeDelProceso(QStringLiteral("ignorado"));
  EXPECT_EQ(Text(info, "LMensajeDelProceso"), QStringLiteral("DETENIENDO EL PROCESO..."));
}

TEST(ProgressWindow, DetailsHideAndShowTheTopAndTimePanels) {
  TFrmInfoP50 info;
  info.Inicializar(1, true);
  const int full = info.height();
  // Asserted because the clicks below toggle the state, so the rest makes sense only if details
  // start out shown.
  ASSERT_TRUE(info.VerDetalles());
  Button(info, "BtnVerDetalles")->click();
  EXPECT_FALSE(info.VerDetalles());
  EXPECT_FALSE(info.findChild<QWidget*>(QStringLiteral("PSuperior"))->isVisible());
  EXPECT_FALSE(info.findChild<QWidget*>(QStringLiteral("PTiempos"))->isVisible());
  EXPECT_LT(info.height(), full);
  Button(info, "BtnVerDetalles")->click();
  // A child widget counts as visible only if its window is shown too, so this also depends on
  // Inicializar having shown the window.
  EXPECT_TRUE(info.findChild<QWidget*>(QStringLiteral("PSuperior"))->isVisible());
  EXPECT_GE(info.height(), full);
}

TEST(ProgressWindow, TimeTexts) {
  struct Case {
    qint64 ms;
    const char* last;
    const char* elapsed;
  };
  // The last-item format never rolls minutes into hours and does not pad: 3723004 ms is 62
  // minutes, 3 seconds and 4 ms. The elapsed format splits the same value into 1 h, 02 m and 03 s
  // and drops the milliseconds.
  const Case cases[] = {{0, "0m:0s:0ms", "0h:00m:00s"},
                        {61250, "1m:1s:250ms", "0h:01m:01s"},
                        {307000, "5m:7s:0ms", "0h:05m:07s"},
                        {3723004, "62m:3s:4ms", "1h:02m:03s"}};
  for (const Case& c : cases) {
    EXPECT_EQ(TFrmInfoP50::FormatoUltimoTiempo(c.ms), QString::fromLatin1(c.last));
    EXPECT_EQ(TFrmInfoP50::FormatoTiempoTranscurrido(c.ms), QString::fromLatin1(c.elapsed));
  }
}

// The clock is tied to visibility: it is idle after construction, Mostrar starts it and hiding the
// window stops it.
TEST(WaitWindow, ShowsTheMessageAndStartsItsClock) {
  TFrmEspera wait;
  EXPECT_EQ(wait.windowTitle(), QStringLiteral("Procesando"));
  EXPECT_EQ(wait.Label1->text(), QStringLiteral("Exportando a Excel, espere un momento por favor."));
  EXPECT_FALSE(wait.TimerActivo());
  wait.Mostrar(QStringLiteral("Exportando MS Access, espere por favor."));
  EXPECT_TRUE(wait.isVisible());
  EXPECT_TRUE(wait.TimerActivo());
  EXPECT_TRUE(wait.HoraDeInicio().isValid());
  EXPECT_EQ(wait.Label1->text(), QStringLiteral("Exportando MS Access, espere por favor."));
  // Called directly so the test need not wait for a timer tick; less than a second has to have
  // passed for the zero text.
  wait.ActualizarTiempo();
  EXPECT_EQ(wait.LblTimeEllapsed->text(), QStringLiteral("0h:00m:00s"));
  wait.hide();
  EXPECT_FALSE(wait.TimerActivo());
}
