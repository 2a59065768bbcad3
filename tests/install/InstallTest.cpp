// The installed layout as an operator gets it: `cmake --install` into a temporary prefix, then the
// installed server, client and host run with the build folder out of reach.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include "tests/support/TimeBounds.h"

namespace {

// A status of -1 means the program crashed or was killed at its time bound; other values are its
// own exit code.
struct ProgramRun {
  int status = -1;
  QString output;
};

// Both output streams are merged into one text, so a failing assertion can print what the program
// said in the order it arrived. After a kill the second wait lets the process end before its
// output and exit status are read; the killed process then counts as a crash and gives -1.
ProgramRun RunProgram(const QString& program, const QStringList& arguments, int boundMs) {
  QProcess process;
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(program, arguments);
  ProgramRun run;
  if (!process.waitForFinished(brivel::testing::BoundMs(boundMs))) {  // a hang bound
    process.kill();
    process.waitForFinished();
  }
  run.output = QString::fromUtf8(process.readAll());
  run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  return run;
}

QString BuildDir() {
  return qEnvironmentVariable("BRIVEL_BUILD_DIR");
}

// The prefix every test of this file reads, installed once.
class InstallLayout : public ::testing::Test {
 protected:
  // Runs once before the first test, when no fixture object exists yet, which is why the folder is
  // held by a static pointer. Prefix() dereferences that pointer, so the folder has to be made
  // before the install command is put together.
  static void SetUpTestSuite() {
    dir_ = new QTemporaryDir;
    ASSERT_TRUE(dir_->isValid());
    // --prefix overrides the prefix configured in the build. --strip drops the debug information,
    // which commonly records the compile folder and would trip the search for the build path in
    // the first test.
    const ProgramRun install = RunProgram(qEnvironmentVariable("BRIVEL_CMAKE"),
                                          {QStringLiteral("--install"), BuildDir(),
                                           QStringLiteral("--prefix"), Prefix(), QStringLiteral("--strip")},
                                          300000);
    ASSERT_EQ(install.status, 0) << install.output.toStdString();
  }
  static void TearDownTestSuite() {
    // Deleting the QTemporaryDir also removes the installed tree beneath it.
    delete dir_;
    dir_ = nullptr;
  }
  static QString Prefix() { return dir_->filePath(QStringLiteral("prefix")); }

  static QTemporaryDir* dir_;
};
QTemporaryDir* InstallLayout::dir_ = nullptr;

TEST_F(InstallLayout, PutsEachPartInItsFolderAndNothingNamesTheBuildFolder) {
  const char* expected[] = {"bin/brivel",
                            "bin/brivel-appserver",
                            "bin/brivel-client",
                            "bin/brivel-docsim",
                            "lib/brivel/libKGnLgpav.so",
                            "lib/brivel/libKGnWebse.so",
                            "lib/brivel/libDerlin.so",
                            "lib/brivel/libQuenlar.so",
                            "lib/brivel/libbrivel_rtl.so",
                            "lib/brivel/libbrivel_platform.so",
                            "share/brivel/help/KGnLgpav.html"};
  for (const char* file : expected) EXPECT_TRUE(QFile::exists(Prefix() + u'/' + QLatin1String(file))) << file;

  const QByteArray build = BuildDir().toUtf8();
  QDirIterator files(Prefix(), QDir::Files, QDirIterator::Subdirectories);
  while (files.hasNext()) {
    QFile file(files.next());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    // The raw bytes are searched, so the check covers text files and binaries alike, including
    // paths compiled in as string constants.
    EXPECT_FALSE(file.readAll().contains(build))
        << file.fileName().toStdString() << " nombra " << build.data();
    // Every library search path is relative to the file's own folder.
    if (file.fileName().endsWith(QStringLiteral(".so")) ||
        file.fileName().contains(QStringLiteral("/bin/"))) {
      // readelf -d prints a search path in brackets, and the loader replaces $ORIGIN with the
      // folder of the file itself. A line with [$ORIGIN/../lib] passes and one with [/opt/lib]
      // fails; a file without RPATH or RUNPATH has nothing to compare.
      const ProgramRun dynamic =
          RunProgram(QStringLiteral("readelf"), {QStringLiteral("-d"), file.fileName()}, 30000);
      for (const QString& line : dynamic.output.split(u'\n'))
        if (line.contains(QStringLiteral("RUNPATH")) || line.contains(QStringLiteral("RPATH")))
          EXPECT_TRUE(line.contains(QStringLiteral("[$ORIGIN"))) << line.toStdString();
    }
  }
}

TEST_F(InstallLayout, InstalledProgramsRunWithTheBuildFolderOutOfReach) {
  // Hiding the build folder takes a mount namespace: root, or a user namespace mapped to root.
  QStringList unshare = {QStringLiteral("--mount")};
  // --map-root-user makes a user namespace in which the current user appears as root, which gives
  // an ordinary user the right to create the mount namespace.
  if (geteuid() != 0) unshare.prepend(QStringLiteral("--map-root-user"));
  // Running `true` under the same options tries the permission by itself, so a machine that
  // forbids namespaces skips the test instead of failing it inside the script.
  if (RunProgram(QStringLiteral("unshare"), unshare + QStringList{QStringLiteral("true")}, 30000).status != 0)
    GTEST_SKIP() << "no se puede ocultar la carpeta de compilación: unshare --mount no está permitido aquí";
  QTemporaryDir work;
  ASSERT_TRUE(work.isValid());
  // The script gets the prefix, the build folder, the work folder and 60 multiplied by
  // TimeFactor(), in that order. It must leave its picture as screen.png in the work folder, where
  // the checks below read it.
  const ProgramRun run =
      RunProgram(QStringLiteral("unshare"),
                 unshare + QStringList{QStringLiteral("bash"),
                                       qEnvironmentVariable("BRIVEL_SOURCE_DIR") +
                                           QStringLiteral("/tests/install/run-installed.sh"),
                                       Prefix(), BuildDir(), work.path(),
                                       QString::number(60 * brivel::testing::TimeFactor())},
                 240000);
  ASSERT_EQ(run.status, 0) << run.output.toStdString();
  // A null image stands for a missing file as well as one that cannot be decoded, so the script's
  // output is printed to tell the two apart.
  const QImage screen(work.filePath(QStringLiteral("screen.png")));
  ASSERT_FALSE(screen.isNull()) << run.output.toStdString();
  EXPECT_GT(screen.width(), 200);
  EXPECT_GT(screen.height(), 200);
}

}  // namespace
