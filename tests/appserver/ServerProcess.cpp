/*
 * Runs the server and client binaries found in BRIVEL_BIN_DIR as child processes. The constructor
 * returns once the server has printed its first line or exited, and takes from that line the
 * address clients connect to. Freezing and thawing signal the process by its id, while Kill and
 * the destructor go through QProcess and wait for the end. RunClient and RunAppServer each run one
 * command and hand back its exit code and output.
 */
#include "tests/appserver/ServerProcess.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include "tests/support/TimeBounds.h"

namespace brivel::appserver::testing {

namespace {

QString Binary(const char* name) {
  return qEnvironmentVariable("BRIVEL_BIN_DIR") + '/' + QLatin1String(name);
}

}  // namespace

ServerProcess::ServerProcess(const QString& databaseUrl, const QString& keyFile, const QStringList& extra) {
  process_.setProgram(Binary("brivel-appserver"));
  process_.setArguments(QStringList{"--listen", "127.0.0.1:0", "--db", databaseUrl, "--key-file", keyFile} +
                        extra);
  process_.start();
  EXPECT_TRUE(process_.waitForStarted(brivel::testing::BoundMs(5000))) << process_.program().toStdString();
  while (process_.state() == QProcess::Running && !process_.canReadLine()) process_.waitForReadyRead(100);
  const QString line = QString::fromUtf8(process_.readLine()).trimmed();  // "escuchando en HOST:PORT"
  address_ = line.section(' ', -1);
  EXPECT_TRUE(line.startsWith("escuchando en")) << line.toStdString() << Log().toStdString();
}

ServerProcess::~ServerProcess() {
  if (process_.state() != QProcess::NotRunning) {
    process_.terminate();
    process_.waitForFinished(brivel::testing::BoundMs(5000));
  }
}

void ServerProcess::Kill() {
  process_.kill();
  process_.waitForFinished(5000);
}

void ServerProcess::Signal() const {
  ::kill(static_cast<pid_t>(process_.processId()), SIGKILL);
}

void ServerProcess::Freeze() const {
  const qint64 pid = process_.processId();
  ::kill(static_cast<pid_t>(pid), SIGSTOP);
  auto stopped = [pid] {
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
      QFile stat(tasks.filePath(task) + QStringLiteral("/stat"));
      // A thread may end between the listing and this open; the pass then counts as not stopped
      // and is repeated 10 ms later.
      if (!stat.open(QIODevice::ReadOnly)) return false;
      // "pid (name) state ...": the name may hold spaces, the state follows its parenthesis.
      const QByteArray line = stat.readAll();
      // In "812 (a b) T 1" the last parenthesis is at index 8, so the state is read at 10, past
      // the space.
      if (line.mid(line.lastIndexOf(')') + 2, 1) != "T") return false;
    }
    return true;
  };
  QElapsedTimer t;
  t.start();
  while (!stopped()) {
    if (t.elapsed() > brivel::testing::BoundMs(10000)) {
      ADD_FAILURE() << "the server did not stop";
      return;
    }
    QThread::msleep(10);
  }
}

void ServerProcess::Thaw() const {
  ::kill(static_cast<pid_t>(process_.processId()), SIGCONT);
}

// Adds to what earlier calls collected until 300 ms bring nothing new. The read channel has to be
// standard error, because waitForReadyRead watches only the current one.
QString ServerProcess::Log() {
  process_.setReadChannel(QProcess::StandardError);
  do {
    log_ += QString::fromUtf8(process_.readAllStandardError());
  } while (process_.waitForReadyRead(300));
  return log_;
}

int RunClient(const QStringList& args, QString* out, QString* err) {
  QProcess client;
  client.start(Binary("brivel-client"), args);
  client.waitForFinished(brivel::testing::BoundMs(30000));
  if (out) *out = QString::fromUtf8(client.readAllStandardOutput());
  if (err) *err = QString::fromUtf8(client.readAllStandardError());
  return client.exitStatus() == QProcess::NormalExit ? client.exitCode() : -1;
}

ProgramExit RunAppServer(const QStringList& args, const QByteArray& input) {
  QProcess p;
  p.start(Binary("brivel-appserver"), args);
  p.waitForStarted(5000);
  p.write(input);
  p.closeWriteChannel();
  if (!p.waitForFinished(60000)) {
    p.kill();
    p.waitForFinished(5000);
  }
  // A process ended by kill() counts as crashed, so a timeout gives -1 too.
  return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
          QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

}  // namespace brivel::appserver::testing
