// brivel-appserver --config FILE: every flag as a key of an INI file, the flags winning, and a bad
// line named by file and line number.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "tests/appserver/ServerProcess.h"
#include "tests/support/TimeBounds.h"

using namespace brivel::appserver::testing;

namespace {

// Opening with WriteOnly truncates, so a second call with the same name replaces the earlier text;
// the loop over bad lines relies on this to reuse one appserver.conf. The QFile closes as the
// function returns, so the text is on disk before a server is started on the path. A failed open
// is an EXPECT because ASSERT macros cannot leave a function that returns a value.
QString Write(const QTemporaryDir& dir, const char* name, const QByteArray& text) {
  const QString path = dir.filePath(QLatin1String(name));
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(text);
  return path;
}

// The server started with `args` until it says where it listens (then stopped), or its exit.
QString FirstLine(const QStringList& args) {
  QProcess server;
  server.start(qEnvironmentVariable("BRIVEL_BIN_DIR") + QStringLiteral("/brivel-appserver"), args);
  // The state is Starting right after start(), and the loop below runs while it is Running;
  // without this wait the loop could end before the server had said anything.
  server.waitForStarted(brivel::testing::BoundMs(5000));
  // canReadLine() needs a whole line with its newline, so half an address is not taken for the
  // answer. A server that exits leaves Running and ends the loop too.
  while (server.state() == QProcess::Running && !server.canReadLine())
    if (!server.waitForReadyRead(brivel::testing::BoundMs(60000))) break;  // a hang bound
  const QString line = QString::fromUtf8(server.readLine()).trimmed();
  // Standard error is read after the exit so that it is complete. When the server refused to
  // start, `line` is empty and the result is the error text alone, which then fails the callers'
  // startsWith checks and is printed by them.
  server.terminate();
  server.waitForFinished(brivel::testing::BoundMs(10000));
  return line + QString::fromUtf8(server.readAllStandardError());
}

}  // namespace

TEST(ConfigFile, KeysSetTheFlagsAndTheFlagsWin) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString db = dir.filePath(QStringLiteral("brivel.db"));
  ASSERT_EQ(RunAppServer({"admin", "--db", "sqlite:" + db, "init"}).code, 0);

  // Keys before any section and in [appserver]; the flag's --db wins over the file's.
  const QString config = Write(dir, "appserver.conf",
                               "# servidor de pruebas\n"
                               "listen = 127.0.0.1:0\n"
                               "[appserver]\n"
                               "db = sqlite:/no/existe/brivel.db\n"
                               "statement-seconds = 12\n"
                               "skip-quick-check = sí\n"
                               "log-statements = no\n");
  // The file's db lies in a folder the test does not make, so reaching the listening line shows
  // that the flag replaced it. Port 0 asks the system for a free port, which lets runs share a
  // machine.
  const QString started = FirstLine({"--config", config, "--db", "sqlite:" + db});
  EXPECT_TRUE(started.startsWith(QStringLiteral("escuchando en 127.0.0.1:"))) << started.toStdString();
  EXPECT_FALSE(started.startsWith(QStringLiteral("escuchando en 127.0.0.1:21100"))) << started.toStdString();

  // A switch in the file: a missing database is created only because the file says so.
  const QString fresh = dir.filePath(QStringLiteral("nueva.db"));
  const QString creating =
      Write(dir, "nueva.conf", "listen = 127.0.0.1:0\ndb = sqlite:" + fresh.toUtf8() + "\ncreate = sí\n");
  // No flag besides --config is given, so the address, the database and the permission to create
  // it must all come from the file.
  const QString created = FirstLine({"--config", creating});
  EXPECT_TRUE(created.startsWith(QStringLiteral("escuchando en"))) << created.toStdString();
  EXPECT_TRUE(QFile::exists(fresh));
}

TEST(ConfigFile, ABadLineIsNamedByFileAndLine) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  struct Case {
    const char* text;
    int line;
    const char* reason;
  };
  const Case cases[] = {
      {"listen = 127.0.0.1:0\n\nstatement-seconds = abc\n", 3,
       "Valor no válido para --statement-seconds: abc"},
      {"; comentario\nmax-sesiones = 4\n", 2, "Opción desconocida: --max-sesiones"},
      {"create = quizás\n", 1, "valor no válido para create: quizás"},
      {"[otro]\nlisten = 127.0.0.1:0\n", 2, "fuera de la sección [appserver]"},
      {"listen 127.0.0.1:0\n", 1, "se esperaba CLAVE = VALOR"},
      {"config = /etc/otro.conf\n", 1, "config no se puede poner en el archivo"},
      {"max-connections = 0\n", 1, "Valor no válido para --max-connections: 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const QString config = Write(dir, "appserver.conf", c.text);
    // nada.db is not created by the test, so exit code 1 alone would not prove much; the position
    // and the reason are both looked for in the error text to tie the failure to the bad line.
    const ProgramExit run = RunAppServer({"--config", config, "--db", "sqlite:" + dir.filePath("nada.db")});
    EXPECT_EQ(run.code, 1);
    const QString where =
        QStringLiteral("El archivo de configuración %1, línea %2: ").arg(config).arg(c.line);
    EXPECT_TRUE(run.err.contains(where)) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.reason))) << run.err.toStdString();
  }
  const ProgramExit missing = RunAppServer({"--config", dir.filePath("no-hay.conf")});
  EXPECT_EQ(missing.code, 1);
  EXPECT_TRUE(missing.err.contains(QStringLiteral("No se pudo leer el archivo de configuración")))
      << missing.err.toStdString();
}
