// grid-first-paint [--settle MS] [--timeout MS] -- PROGRAM [ARG]...: starts the program on this
// X display and watches the whole screen. Prints the milliseconds from the program's start to
// the last frame that changed more than a sliver of the screen (a blinking caret does not count),
// once the screen has kept still for the settle time; then ends the program. The same watch
// times every program, so their figures compare.
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QThread>
#include <cstdio>

namespace {

// Pixels that differ between two grabs of the same size.
qint64 Changed(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return qint64(b.width()) * b.height();
  qint64 changed = 0;
  for (int y = 0; y < a.height(); ++y) {
    const auto* p = reinterpret_cast<const quint32*>(a.constScanLine(y));
    const auto* q = reinterpret_cast<const quint32*>(b.constScanLine(y));
    for (int x = 0; x < a.width(); ++x) changed += p[x] != q[x];
  }
  return changed;
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  QStringList args = app.arguments().mid(1);
  int settleMs = 3000, timeoutMs = 180000;
  while (!args.isEmpty() && args.first() != "--") {
    const QString option = args.takeFirst();
    const int value = args.isEmpty() ? 0 : args.takeFirst().toInt();
    if (option == "--settle")
      settleMs = value;
    else if (option == "--timeout")
      timeoutMs = value;
  }
  if (args.size() < 2) {
    std::fprintf(stderr, "uso: grid-first-paint [--settle MS] [--timeout MS] -- PROGRAMA [ARG]...\n");
    return 2;
  }
  args.removeFirst();
  QScreen* screen = QGuiApplication::primaryScreen();
  const auto grab = [&] { return screen->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32); };
  QImage last = grab();
  const qint64 sliver = qint64(last.width()) * last.height() / 500;

  QProcess program;
  program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  program.setStandardOutputFile(QProcess::nullDevice());
  QElapsedTimer clock;
  clock.start();
  program.start(args.first(), args.mid(1));
  if (!program.waitForStarted()) {
    std::fprintf(stderr, "grid-first-paint: no se pudo iniciar %s\n", qPrintable(args.first()));
    return 1;
  }
  qint64 lastChange = -1;
  while (clock.elapsed() < timeoutMs) {
    const qint64 at = clock.elapsed();
    QImage now = grab();
    if (Changed(last, now) > sliver) {
      lastChange = at;
      last = std::move(now);
    }
    if (lastChange >= 0 && clock.elapsed() - lastChange >= settleMs) break;
    if (program.state() == QProcess::NotRunning) break;
    QThread::msleep(5);
  }
  const bool ended = program.state() == QProcess::NotRunning;
  program.terminate();
  if (!program.waitForFinished(5000)) {
    program.kill();
    program.waitForFinished();
  }
  if (lastChange < 0 || ended) {
    std::fprintf(stderr, "grid-first-paint: %s no mostró una pantalla estable\n", qPrintable(args.first()));
    return 1;
  }
  std::printf("%lld\n", static_cast<long long>(lastChange));
  return 0;
}
