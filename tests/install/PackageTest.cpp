// The Debian packages as an operator receives them: built by CPack from this build, free of lintian
// errors, unpacked with dpkg-deb into a scratch root whose server and client run from there, and
// the service unit accepted by systemd-analyze verify with a low exposure score.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "tests/support/TimeBounds.h"

namespace {

// The two streams stay apart because the unit check asks for an empty standard error, while the
// lintian and exposure checks read standard output. A status of -1 marks a crash or a kill at the
// time bound, and also a tool that has not been run.
struct Outcome {
  int status = -1;
  QString out;
  QString err;
};

Outcome RunTool(const QString& program, const QStringList& arguments, int boundMs = 120000) {
  QProcess process;
  process.start(program, arguments);
  if (!process.waitForFinished(brivel::testing::BoundMs(boundMs))) {  // a hang bound
    process.kill();
    process.waitForFinished();
  }
  return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
          QString::fromUtf8(process.readAllStandardOutput()),
          QString::fromUtf8(process.readAllStandardError())};
}

// Base names only; Deb() adds the version and architecture. Both tests walk this list, so a
// package added here is also checked by lintian and unpacked into the scratch root.
const char* const kPackages[] = {"brivel-appserver", "brivel-desktop", "brivel-tools", "brivel-common"};

// The packages of this build, made once into a folder of the test's own.
class Packages : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Each absent tool is added with a trailing space, giving for example "cpack lintian ", which
    // is why the skip message continues directly with its parenthesis. With a tool missing, no
    // folder is made and dir_ stays null.
    for (const char* tool : {"cpack", "dpkg-deb", "lintian", "systemd-analyze"})
      if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
        missing_ += QLatin1String(tool) + u' ';
    if (!missing_.isEmpty()) return;
    dir_ = new QTemporaryDir;
    const QString build = qEnvironmentVariable("BRIVEL_BUILD_DIR");
    // The outcome is stored rather than asserted here, so that SetUp() can report a failed
    // packaging run, with its output, in each test.
    made_ = RunTool(QStringLiteral("cpack"),
                    {"-G", "DEB", "--config", build + "/CPackConfig.cmake", "-B", dir_->path()}, 600000);
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  void SetUp() override {
    // This has to come before the status check: when a tool is missing cpack was not run,
    // made_.status is still -1, and the test would fail instead of being skipped. Skipping here
    // also keeps the test body from calling Deb() with a null dir_.
    if (!missing_.isEmpty())
      GTEST_SKIP() << "faltan " << missing_.toStdString() << "(scripts/install-deps los instala)";
    ASSERT_EQ(made_.status, 0) << made_.out.toStdString() << made_.err.toStdString();
  }
  // Deb("brivel-tools") gives brivel-tools_1.0.0_amd64.deb in the temporary folder. The version
  // and architecture are fixed text, so a new version must be changed here and in the "(= 1.0.0)"
  // relations below.
  static QString Deb(const char* package) {
    return dir_->filePath(QStringLiteral("%1_1.0.0_amd64.deb").arg(QLatin1String(package)));
  }
  static QStringList Debs() {
    QStringList debs;
    for (const char* package : kPackages) debs << Deb(package);
    return debs;
  }

  static QTemporaryDir* dir_;
  static Outcome made_;
  static QString missing_;
};
QTemporaryDir* Packages::dir_ = nullptr;
Outcome Packages::made_;
QString Packages::missing_;

TEST_F(Packages, LintianFindsNoError) {
  // Checked first so that a package with an unexpected file name is reported by its path, not as a
  // complaint from lintian.
  for (const QString& deb : Debs()) ASSERT_TRUE(QFile::exists(deb)) << deb.toStdString();
  const Outcome lint =
      RunTool(QStringLiteral("lintian"), QStringList{"--no-tag-display-limit"} + Debs(), 300000);
  // Lintian starts an error line with "E: ". MultilineOption lets ^ match at the start of every
  // line; without it only the very first line would be looked at. Warnings, which start with "W:
  // ", do not fail the test.
  EXPECT_FALSE(
      lint.out.contains(QRegularExpression(QStringLiteral("^E: "), QRegularExpression::MultilineOption)))
      << lint.out.toStdString();
  // The packages' relations: each program package needs the shared libraries' package, the
  // desktop Qt's Spanish translations, the server its database drivers.
  const struct {
    const char* package;
    const char* needs;
  } relations[] = {{"brivel-appserver", "brivel-common (= 1.0.0)"},
                   {"brivel-appserver", "libqt6sql6-psql"},
                   {"brivel-appserver", "libgrpc++1.51"},
                   {"brivel-desktop", "qt6-translations-l10n"},
                   {"brivel-desktop", "libqt6widgets6"},
                   {"brivel-tools", "brivel-common (= 1.0.0)"}};
  for (const auto& r : relations) {
    // dpkg-deb -f prints the one field named. The needed text may be followed by a version
    // condition, so "libqt6widgets6" also matches an entry such as "libqt6widgets6 (>= 6.4)".
    const Outcome depends = RunTool(QStringLiteral("dpkg-deb"), {"-f", Deb(r.package), "Depends"});
    EXPECT_TRUE(depends.out.contains(QLatin1String(r.needs)))
        << r.package << ": " << depends.out.toStdString();
  }
}

TEST_F(Packages, UnpackedServerAndClientRunAndTheUnitIsSound) {
  QTemporaryDir work;
  ASSERT_TRUE(work.isValid());
  const QString root = work.filePath(QStringLiteral("root"));
  // All packages go into one root so that the programs find the shared libraries of brivel-common
  // beside them. -x unpacks the files without running the packages' installation scripts.
  for (const QString& deb : Debs())
    ASSERT_EQ(RunTool(QStringLiteral("dpkg-deb"), {"-x", deb, root}).status, 0);
  for (const char* file :
       {"/etc/brivel/appserver.conf", "/lib/systemd/system/brivel-appserver.service",
        "/usr/share/applications/brivel.desktop", "/usr/share/icons/hicolor/scalable/apps/brivel.svg",
        "/usr/lib/brivel/libKGnLgpav.so", "/usr/bin/brivel-client"})
    EXPECT_TRUE(QFile::exists(root + QLatin1String(file))) << file;

  // The package's own configuration, with the flags winning for this scratch database and port.
  const QString bin = root + QStringLiteral("/usr/bin/");
  const QString demo = work.filePath(QStringLiteral("demo"));
  // The demo folder supplies both the database the server opens and the profile the client logs in
  // with.
  const Outcome made = RunTool(bin + "brivel-appserver", {"init-demo", demo});
  ASSERT_EQ(made.status, 0) << made.err.toStdString();
  QProcess server;
  server.start(bin + "brivel-appserver", {"--config", root + "/etc/brivel/appserver.conf", "--db",
                                          "sqlite:" + demo + "/brivel.db", "--listen", "127.0.0.1:0"});
  // Unlike a test for Running, this condition also holds while the process is still starting, so
  // no separate wait for the start is needed. An early exit ends the loop and leaves `line` empty,
  // which the assertion below reports.
  while (server.state() != QProcess::NotRunning && !server.canReadLine())
    if (!server.waitForReadyRead(brivel::testing::BoundMs(60000))) break;  // a hang bound
  const QString line = QString::fromUtf8(server.readLine()).trimmed();
  ASSERT_TRUE(line.startsWith(QStringLiteral("escuchando en ")))
      << line.toStdString() << server.readAllStandardError().toStdString();
  const Outcome login = RunTool(bin + "brivel-client", {"--profile", demo + "/demo-profile.ini", "--server",
                                                        line.section(u' ', -1), "login"});
  EXPECT_EQ(login.status, 0) << login.err.toStdString();
  server.terminate();
  server.waitForFinished(brivel::testing::BoundMs(10000));

  // The unit as systemd reads it (its program where the scratch root holds it): no complaint.
  QFile unit(root + QStringLiteral("/lib/systemd/system/brivel-appserver.service"));
  ASSERT_TRUE(unit.open(QIODevice::ReadOnly));
  const QString scratchUnit = work.filePath(QStringLiteral("brivel-appserver.service"));
  QFile copy(scratchUnit);
  ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
  // systemd-analyze verify complains about a program that does not exist, and the server is
  // installed in the scratch root, not in /usr/bin. `bin` ends in a slash, so only the folder part
  // of ExecStart changes. The edit goes to a copy, closed before the tools read it.
  copy.write(unit.readAll().replace("ExecStart=/usr/bin/", ("ExecStart=" + bin).toUtf8()));
  copy.close();
  const Outcome verify = RunTool(QStringLiteral("systemd-analyze"), {"verify", "--man=no", scratchUnit});
  EXPECT_EQ(verify.status, 0);
  EXPECT_TRUE(verify.err.trimmed().isEmpty()) << verify.err.toStdString();
  // --offline=true rates the unit file itself, without asking a running service manager.
  const Outcome security =
      RunTool(QStringLiteral("systemd-analyze"), {"security", "--offline=true", "--no-pager", scratchUnit});
  // The score runs from 0 to 10, lower meaning less exposed. A line ending in
  // "brivel-appserver.service: 1.8 OK" captures 1.8 and passes, while 2.1 would fail; a missing
  // score stops the test rather than counting as 0.
  const QRegularExpressionMatch score =
      QRegularExpression(QStringLiteral("Overall exposure level for \\S+: ([0-9.]+)")).match(security.out);
  ASSERT_TRUE(score.hasMatch()) << security.out.toStdString() << security.err.toStdString();
  EXPECT_LE(score.captured(1).toDouble(), 2.0) << security.out.toStdString();
}

}  // namespace
