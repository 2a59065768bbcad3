#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPointer>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>

#include "host/HostWindow.h"
#include "host/ModuleHost.h"
#include "host/TaskAdministrator.h"
#include "platform/Registry.h"
#include "rtl/Exceptions.h"
#include "tests/support/TimeBounds.h"

namespace {

using namespace brivel::host;

QString ModulePath() {
  return qEnvironmentVariable("BRIVEL_LIB_DIR") + QStringLiteral("/libKGnLgpav.so");
}

// The environment for a host program run by a test. Under the sanitizers its leak check is left
// off: gcc 12's leak checker crashes ("Tracer caught signal 11") reading a bogus dynamic-TLS range
// of a host started from this test process, though not of one started from a shell; the host's
// leaks are checked where the demo test starts it.
QProcessEnvironment HostEnvironment(const QString& config) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
  if (brivel::testing::kSanitized)
    env.insert(QStringLiteral("ASAN_OPTIONS"),
               env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":detect_leaks=0"));
  return env;
}

// Gives each test its own configuration folder, since the test framework builds a new fixture
// object for every test.
class ModuleHostTest : public ::testing::Test {
 protected:
  // A failed assertion here makes the framework skip the test body, so no test runs with an
  // invalid folder.
  void SetUp() override {
    ASSERT_TRUE(config_.isValid());
    qputenv("XDG_CONFIG_HOME", config_.path().toUtf8());
  }
  QTemporaryDir config_;
};

TEST_F(ModuleHostTest, LoadsShowsResizesAndUnloadsTheModuleTwice) {
  HostWindow window;
  TaskAdministrator administrator(window);
  ModuleHost host(window.ClientArea(), administrator.Handle());
  EXPECT_EQ(FindWindow(QStringLiteral("TFrmAdmon")), administrator.Handle());
  window.show();

  StartupValues values;
  values.protocol = QStringLiteral("TCP");
  values.user = QStringLiteral("DEMO");
  values.userType = QStringLiteral("10CSSSSSSSSS00000000000000000042");
  values.versionAndDate = QStringLiteral("4.2.0;2026-11-30");

  QPointer<QWidget> previous;
  for (int round = 0; round < 2; ++round) {
    host.Load(ModulePath(), values);
    ASSERT_TRUE(host.IsLoaded());
    EXPECT_EQ(host.ProgramName(), QStringLiteral("KGnLgpav"));

    // The hand-shake values were written before the load.
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey(QStringLiteral("\\SOFTWARE\\BRIVEL\\KGnLgpav"), false));
    EXPECT_EQ(registry.ReadInteger(QStringLiteral("HANDLE")), 42);
    EXPECT_EQ(registry.ReadInteger(QStringLiteral("ADMON")), HandleToInt(administrator.Handle()));

    QPointer<QWidget> screen = host.ScreenWidget();
    ASSERT_FALSE(screen.isNull());
    EXPECT_TRUE(previous.isNull());
    EXPECT_EQ(screen->objectName(), QStringLiteral("FrmGnLgpav"));
    EXPECT_EQ(screen->parentWidget(), &window.ClientArea());
    QApplication::processEvents();
    EXPECT_TRUE(screen->isVisible());

    // Every resize of the client area reaches CambiarTamano.
    window.resize(700 + round * 100, 500);
    QApplication::processEvents();
    const QSize area = window.ClientArea().size();
    EXPECT_EQ(screen->maximumHeight(), area.height() - 18);
    EXPECT_EQ(screen->maximumWidth(), area.width() - 2);
    EXPECT_EQ(screen->width(), area.width() - 2) << "the screen fills the area up to its limits";

    // Made as small as the desktop allows, the window still holds the screen's own minimum.
    const QSize needed = screen->minimumSizeHint();
    ASSERT_GT(needed.width(), 400);
    ASSERT_GT(needed.height(), 250);
    window.resize(100, 100);
    QApplication::processEvents();
    EXPECT_GE(window.minimumSizeHint().width(), needed.width() + 2);
    EXPECT_GE(window.minimumSizeHint().height(), needed.height() + 18);
    EXPECT_GE(screen->width(), needed.width());
    EXPECT_GE(screen->height(), needed.height());

    // The module's notifications reach the task administrator.
    const std::size_t before = administrator.Notifications().size();
    EXPECT_EQ(SendMessage(FindWindow(QStringLiteral("TFrmAdmon")), 1029,
                          WPARAM(HandleToInt(host.ScreenWindow())), 0),
              1);
    EXPECT_EQ(SendMessage(administrator.Handle(), 1030, WPARAM(HandleToInt(host.ScreenWindow())), 0), 1);
    EXPECT_EQ(SendMessage(administrator.Handle(), 1031, 0, 0), 0);
    ASSERT_EQ(administrator.Notifications().size(), before + 2);
    EXPECT_EQ(administrator.Notifications()[before].message, 1029u);
    EXPECT_EQ(administrator.Notifications()[before].window, host.ScreenWindow());
    EXPECT_EQ(administrator.Notifications()[before + 1].message, 1030u);

    host.Unload();
    EXPECT_FALSE(host.IsLoaded());
    EXPECT_TRUE(screen.isNull());
    previous = screen;
  }
  host.Unload();  // a second unload does nothing
}

TEST_F(ModuleHostTest, AModuleThatCannotBeLoadedIsReported) {
  HostWindow window;
  TaskAdministrator administrator(window);
  ModuleHost host(window.ClientArea(), administrator.Handle());
  EXPECT_THROW(host.Load(config_.filePath(QStringLiteral("libNoHay.so")), {}), rtl::Exception);
  EXPECT_THROW(
      host.Load(qEnvironmentVariable("BRIVEL_LIB_DIR") + QStringLiteral("/libbrivel_platform.so"), {}),
      rtl::Exception);  // loads, but has no entry points
  EXPECT_FALSE(host.IsLoaded());
}

TEST_F(ModuleHostTest, ProgramExitsWithTheReasonWhenTheScreenCannotStart) {
  const QString program = qEnvironmentVariable("BRIVEL_BIN_DIR") + QStringLiteral("/brivel");
  const QString shot = config_.filePath(QStringLiteral("pantalla.png"));
  const QProcessEnvironment env = HostEnvironment(config_.path());

  struct Run {
    QStringList arguments;
    int exitCode;
    const char* says;  // on standard error
  };
  // No server answers on a port that was just free: the screen cannot log in. (A screen that
  // starts and is pictured is the demo's test.)
  QTcpServer probe;
  ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
  const QString nobody = QStringLiteral("127.0.0.1:%1").arg(probe.serverPort());
  probe.close();
  // A profile with a typo in a key and a port that is not one: the typo is named, the port refused.
  const QString profile = config_.filePath(QStringLiteral("perfil.ini"));
  {
    QFile file(profile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[Inicio]\nServidr=127.0.0.1:1\nServidor=127.0.0.1:notaport\nTipoUsuario=1CSSSSSSSSS\n");
  }
  const Run runs[] = {
      {{"--module", ModulePath(), "--screenshot", shot, "--protocol", "DCOM", "--server", nobody, "--user",
        "DEMO", "--user-type", "1CSSSSSSSSS"},
       3,
       "La pantalla no se inició: SDCOM"},
      {{"--module", config_.filePath(QStringLiteral("libNoHay.so")), "--screenshot", shot + ".no"},
       1,
       "No se pudo cargar el módulo"},
      {{"--opcion-rara", "x"}, 2, "Opción desconocida"},
      {{"--module", ModulePath(), "--screenshot", shot, "--server", "127.0.0.1:notaport", "--user-type",
        "1C"},
       2,
       "La opción --server: el puerto de '127.0.0.1:notaport' no es un número entre 1 y 65535"},
      {{"--module", ModulePath(), "--screenshot", shot, "--profile", profile},
       2,
       "Aviso: el perfil %1, sección [Inicio]: la clave Servidr no se conoce y se ignora\n"
       "El perfil %1, sección [Inicio], clave Servidor: el puerto de '127.0.0.1:notaport' no es un número"},
  };
  for (const Run& run : runs) {
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, run.arguments);
    ASSERT_TRUE(process.waitForFinished(brivel::testing::BoundMs(60000)))
        << run.arguments.join(u' ').toStdString();
    const QString err = QString::fromUtf8(process.readAllStandardError());
    EXPECT_EQ(process.exitCode(), run.exitCode) << err.toStdString();
    EXPECT_TRUE(err.contains(QString::fromUtf8(run.says).replace(QStringLiteral("%1"), profile)))
        << err.toStdString();
  }
  EXPECT_FALSE(QFile::exists(shot));
}

// The host and the module rewrite the registry around lines they cannot read: the lines stay, and
// the program says so once for each, though host and module read the file many times.
TEST_F(ModuleHostTest, ProgramKeepsTheRegistryLinesItCannotReadAndSaysSoOnce) {
  const QByteArray unreadable[] = {"perdida antes de toda clave", "HANDLE=dword:doce",
                                   "\"Descripci\xf3n\"=\"x\""};
  const QString registryFile = config_.filePath(QStringLiteral("Brivel/registry.ini"));
  ASSERT_TRUE(QDir().mkpath(config_.filePath(QStringLiteral("Brivel"))));
  {
    QFile file(registryFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(unreadable[0] + "\n[HKEY_CURRENT_USER\\SOFTWARE\\BRIVEL\\KGnLgpav]\n" + unreadable[1] + "\n" +
               unreadable[2] + "\n");
  }
  const QProcessEnvironment env = HostEnvironment(config_.path());
  QTcpServer probe;
  ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
  const QString nobody = QStringLiteral("127.0.0.1:%1").arg(probe.serverPort());
  probe.close();
  QProcess process;
  process.setProcessEnvironment(env);
  process.start(
      qEnvironmentVariable("BRIVEL_BIN_DIR") + QStringLiteral("/brivel"),
      {"--module", ModulePath(), "--screenshot", config_.filePath(QStringLiteral("p.png")), "--protocol",
       "DCOM", "--server", nobody, "--user", "DEMO", "--user-type", "1CSSSSSSSSS00000000000000000042"});
  ASSERT_TRUE(process.waitForFinished(brivel::testing::BoundMs(60000)));
  const QString err = QString::fromUtf8(process.readAllStandardError());
  EXPECT_EQ(process.exitCode(), 3) << err.toStdString();
  EXPECT_EQ(err.count(QStringLiteral("Aviso: el registro ")), 3) << err.toStdString();

  TRegistry registry;
  ASSERT_TRUE(registry.OpenKey(QStringLiteral("\\SOFTWARE\\BRIVEL\\KGnLgpav"), false));
  EXPECT_EQ(registry.ReadInteger(QStringLiteral("HANDLE")), 42);  // written beside the unreadable one
  QFile file(registryFile);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray text = file.readAll();
  for (const QByteArray& line : unreadable) EXPECT_TRUE(text.contains(line + '\n')) << text.toStdString();
}

}  // namespace
