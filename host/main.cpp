// bin/brivel: the host shell. Loads one module screen, embeds it and unloads it on close; with
// --screenshot it writes a PNG of the window once the screen is shown and exits.

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTextStream>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <functional>

#include "host/HostApplication.h"
#include "host/HostWindow.h"
#include "host/ModuleHost.h"
#include "host/QtTranslations.h"
#include "host/StartupProfile.h"
#include "host/StartupWatch.h"
#include "host/TaskAdministrator.h"
#include "platform/Application.h"
#include "platform/PumpedCall.h"
#include "platform/QtDesktopServices.h"
#include "rtl/Exceptions.h"

namespace {

void UseOffscreenWithoutDisplay() {
  if (qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) return;
  if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
}

bool WantsHelp(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (QLatin1String(argv[i]) == QLatin1String("--help") || QLatin1String(argv[i]) == QLatin1String("-h"))
      return true;
  return false;
}

// Lets the window system map the window (bounded: a display that never answers does not hold
// the start).
void WaitUntilExposed(QWidget& window) {
  QElapsedTimer waited;
  waited.start();
  while (window.windowHandle() && !window.windowHandle()->isExposed() && waited.elapsed() < 2000)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::ExcludeUserInputEvents, 20);
}

// Time for the screen's first showing (its start-up) to settle before the picture is taken.
constexpr int kScreenshotDelayMs = 700;

}  // namespace

int main(int argc, char** argv) {
  using namespace brivel::host;
  QTextStream err(stderr);
  if (WantsHelp(argc, argv)) {
    QTextStream(stdout) << HostUsage();
    return 0;
  }
  UseOffscreenWithoutDisplay();
  HostApplication app(argc, argv);
  if (!InstallQtSpanishTranslations())
    err << QStringLiteral(
               "Aviso: no se encontraron las traducciones de Qt al español en %1 "
               "(paquete qt6-translations-l10n)")
               .arg(QtTranslationsFolder())
        << Qt::endl;
  HostOptions options;
  try {
    options = ParseHostOptions(app.arguments());
  } catch (const rtl::Exception& error) {
    err << error.Message() << Qt::endl;
    return 2;
  }
  const bool screenshot = !options.screenshotFile.isEmpty();
  auto desktop =
      std::make_unique<RecordingDesktopServices>(std::make_unique<brivel::QtDesktopServices>(screenshot));
  const RecordingDesktopServices& shown = *desktop;
  brivel::SetDesktopServices(std::move(desktop));

  Application().SetTitle(QStringLiteral("BriveL"));
  HostWindow window;
  TaskAdministrator administrator(window);
  ModuleHost host(window.ClientArea(), administrator.Handle());
  window.OnClose = [&host] { host.Unload(); };
  Application().OnTerminate = [&window] { QTimer::singleShot(0, &window, [&window] { window.close(); }); };

  // The shell is on the screen before it loads the module, so the screen's start-up can paint
  // its first rows while it still fetches the rest.
  window.show();
  WaitUntilExposed(window);
  try {
    host.Load(options.modulePath, options.values);
  } catch (const std::exception& error) {
    Application().HandleException(&error);
    return 1;
  }

  bool written = false;
  // The picture waits for the screen's start-up: while it waits for the server the window
  // paints, but what it shows is not yet the screen.
  std::function<void()> shoot = [&] {
    if (brivel::PumpedCallsRunning() > 0) {
      QTimer::singleShot(100, &window, shoot);
      return;
    }
    const QString file = QFileInfo(options.screenshotFile).absoluteFilePath();
    QDir().mkpath(QFileInfo(file).absolutePath());
    written = window.grab().save(file, "PNG");
    window.close();
  };
  if (screenshot) QTimer::singleShot(kScreenshotDelayMs, &window, shoot);
  const int loopStatus = app.exec();
  host.Unload();
  if (Application().Terminated()) {
    // The screen ended the application during its start-up.
    err << StartupFailureLine(shown.LastError()) << Qt::endl;
    return kScreenDidNotStart;
  }
  if (screenshot && !written) {
    // Also when the screen ended the application before it could be pictured.
    err << QStringLiteral("No se pudo escribir la captura %1").arg(options.screenshotFile) << Qt::endl;
    return 1;
  }
  return loopStatus;
}
