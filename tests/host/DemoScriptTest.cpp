// make demo as a new user runs it: scripts/demo on a fresh demo folder, with the default ports
// already taken, two demos side by side, and a demo whose user cannot log in.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <memory>
#include <vector>

#include "tests/support/TimeBounds.h"

namespace {

struct DemoRun {
  std::unique_ptr<QProcess> process = std::make_unique<QProcess>();
  QString shot;
  QString output;
  int status = -1;
};

// Starts scripts/demo on the build of this test with `demoDir` and a screenshot file.
// `build` is the build folder the script runs (this test's by default).
void StartDemo(DemoRun& run, const QString& demoDir, const QString& shot, const QString& password = {},
               QString build = {}) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("BRIVEL_DEMO_DIR"), demoDir);
  env.insert(QStringLiteral("DEMO_SCREENSHOT"), shot);
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  env.insert(QStringLiteral("TMPDIR"), QFileInfo(demoDir).absolutePath());
  if (password.isEmpty())
    env.remove(QStringLiteral("BRIVEL_PASSWORD"));
  else
    env.insert(QStringLiteral("BRIVEL_PASSWORD"), password);
  run.shot = shot;
  run.process->setProcessEnvironment(env);
  run.process->setProcessChannelMode(QProcess::MergedChannels);
  if (build.isEmpty()) build = QFileInfo(qEnvironmentVariable("BRIVEL_BIN_DIR")).absolutePath();
  run.process->start(QStringLiteral("bash"),
                     {qEnvironmentVariable("BRIVEL_SOURCE_DIR") + QStringLiteral("/scripts/demo"), build});
}

void Finish(DemoRun& run) {
  if (!run.process->waitForFinished(brivel::testing::BoundMs(120000))) run.process->kill();  // a hang bound
  run.output = QString::fromUtf8(run.process->readAll());
  run.status = run.process->exitStatus() == QProcess::NormalExit ? run.process->exitCode() : -1;
}

// Holds a default port like a foreign program would; a port someone else holds is just as taken.
std::unique_ptr<QTcpServer> Take(quint16 port) {
  auto server = std::make_unique<QTcpServer>();
  server->listen(QHostAddress(QStringLiteral("127.0.0.1")), port);
  return server;
}

}  // namespace

TEST(Demo, StartsWithTheDefaultPortsTakenAndTwiceSideBySide) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const auto appPort = Take(21100);
  const auto docPort = Take(52057);
  const QString demo = dir.filePath(QStringLiteral("demo"));

  DemoRun first;
  StartDemo(first, demo, dir.filePath(QStringLiteral("primera.png")));
  Finish(first);
  ASSERT_EQ(first.status, 0) << first.output.toStdString();
  // F1 finds the screen's help page in the demo's install root.
  EXPECT_TRUE(QFileInfo::exists(demo + QStringLiteral("/root/Ayuda/KGnLgpav.html")));

  std::vector<DemoRun> runs(2);
  for (int i = 0; i < 2; ++i) StartDemo(runs[i], demo, dir.filePath(QStringLiteral("lado%1.png").arg(i)));
  for (DemoRun& run : runs) Finish(run);
  for (const DemoRun* each : {&first, &runs[0], &runs[1]}) {
    const DemoRun& run = *each;
    SCOPED_TRACE(run.shot.toStdString());
    EXPECT_EQ(run.status, 0) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(QStringLiteral("demo: captura escrita en ") + run.shot))
        << run.output.toStdString();
    EXPECT_GT(QFileInfo(run.shot).size(), 0);
    EXPECT_FALSE(run.output.contains(QStringLiteral("no se inició")));
  }
  // The copy the demo beside the first worked on is gone.
  EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("brivel-demo.*")}), QStringList());
}

TEST(Demo, AUserWhoCannotLogInEndsTheDemoWithTheReason) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  DemoRun run;
  StartDemo(run, dir.filePath(QStringLiteral("demo")), dir.filePath(QStringLiteral("x.png")),
            QStringLiteral("clave-equivocada"));
  Finish(run);
  EXPECT_NE(run.status, 0) << run.output.toStdString();
  EXPECT_TRUE(run.output.contains(QStringLiteral("La pantalla no se inició: Error al iniciar sesión")))
      << run.output.toStdString();
  EXPECT_TRUE(run.output.contains(QStringLiteral("demo: la pantalla no se inició")))
      << run.output.toStdString();
  EXPECT_FALSE(run.output.contains(QStringLiteral("captura escrita"))) << run.output.toStdString();
}

TEST(Demo, AScreenThatCrashesIsToldAsACrashNotAsAStartThatFailed) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // The build's servers and libraries with a host that dies of a segmentation fault once started.
  const QString build = dir.filePath(QStringLiteral("build"));
  ASSERT_TRUE(QDir().mkpath(build + QStringLiteral("/bin")));
  const QString real = qEnvironmentVariable("BRIVEL_BIN_DIR");
  for (const char* program : {"brivel-appserver", "brivel-docsim"})
    ASSERT_TRUE(QFile::link(real + u'/' + QLatin1String(program), build + QStringLiteral("/bin/") + program));
  ASSERT_TRUE(
      QFile::link(QFileInfo(real).absolutePath() + QStringLiteral("/lib"), build + QStringLiteral("/lib")));
  QFile host(build + QStringLiteral("/bin/brivel"));
  ASSERT_TRUE(host.open(QIODevice::WriteOnly));
  host.write("#!/bin/sh\nkill -SEGV $$\n");
  host.close();
  host.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

  DemoRun run;
  StartDemo(run, dir.filePath(QStringLiteral("demo")), dir.filePath(QStringLiteral("x.png")), {}, build);
  Finish(run);
  EXPECT_EQ(run.status, 139) << run.output.toStdString();
  EXPECT_TRUE(
      run.output.contains(QStringLiteral("demo: la pantalla terminó de forma anormal (señal 11, SIGSEGV)")))
      << run.output.toStdString();
  EXPECT_FALSE(run.output.contains(QStringLiteral("no se inició"))) << run.output.toStdString();
}
