// grid-first-paint [--settle MS] [--timeout MS] [--region X,Y,W,H] [--shot FILE.png] [--trace 1]
//   [--count 1] -- PROGRAM [ARG]...
// Starts the program on this X display and watches the screen, or only the region (a grid's
// cells, so that a dock or dialog painted later does not count). Prints the milliseconds from
// the program's start to the last frame that changed more than a sliver of what is watched (a
// blinking caret does not count), once it has kept still for the settle time; then ends the
// program. --shot keeps that frame, --trace prints every counted change, --count prints after the
// time how many changes were counted (a status bar counting up while a screen loads). The same watch times
// every program, so their figures compare.
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QRect>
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
  QString shot;
  QRect region;
  bool trace = false;
  bool count = false;
  while (!args.isEmpty() && args.first() != "--") {
    const QString option = args.takeFirst();
    const QString value = args.isEmpty() ? QString() : args.takeFirst();
    if (option == "--settle") {
      settleMs = value.toInt();
    } else if (option == "--timeout") {
      timeoutMs = value.toInt();
    } else if (option == "--shot") {
      shot = value;
    } else if (option == "--trace") {
      trace = value == "1";
    } else if (option == "--count") {
      count = value == "1";
    } else if (option == "--region") {
      const QStringList r = value.split(',');
      if (r.size() == 4) region = QRect(r[0].toInt(), r[1].toInt(), r[2].toInt(), r[3].toInt());
    }
  }
  if (args.size() < 2) {
    std::fprintf(
        stderr,
        "uso: grid-first-paint [--settle MS] [--timeout MS] [--shot ARCHIVO.png] -- PROGRAMA [ARG]...\n");
    return 2;
  }
  args.removeFirst();
  QScreen* screen = QGuiApplication::primaryScreen();
  const auto grab = [&] {
    QImage image = screen->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
    return region.isValid() ? image.copy(region) : image;
  };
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
  int changes = 0;
  while (clock.elapsed() < timeoutMs) {
    const qint64 at = clock.elapsed();
    QImage now = grab();
    if (const qint64 changed = Changed(last, now); changed > sliver) {
      if (trace)
        std::fprintf(stderr, "%lld ms: %lld px\n", static_cast<long long>(at),
                     static_cast<long long>(changed));
      lastChange = at;
      ++changes;
      last = std::move(now);
    }
    if (lastChange >= 0 && clock.elapsed() - lastChange >= settleMs) break;
    QCoreApplication::processEvents();
    if (program.state() == QProcess::NotRunning) break;
    QThread::msleep(5);
  }
  const bool ended = program.state() == QProcess::NotRunning;
  if (ended)
    std::fprintf(stderr, "grid-first-paint: %s terminó con el código %d\n", qPrintable(args.first()),
                 program.exitCode());
  program.terminate();
  if (!program.waitForFinished(5000)) {
    program.kill();
    program.waitForFinished();
  }
  if (lastChange < 0 || ended) {
    std::fprintf(stderr, "grid-first-paint: %s no mostró una pantalla estable\n", qPrintable(args.first()));
    return 1;
  }
  if (!shot.isEmpty()) last.save(shot);
  if (count)
    std::printf("%lld %d\n", static_cast<long long>(lastChange), changes);
  else
    std::printf("%lld\n", static_cast<long long>(lastChange));
  return 0;
}
