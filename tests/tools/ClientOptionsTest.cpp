// The global options of brivel-client stand before any command, the document commands included.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "DocsimProcess.h"

namespace {

// Runs the client to its end and returns its exit code, with its error output in err. A client
// that cannot start, crashes or takes over 30 seconds gives -1, so no such run can pass for exit
// code 0. On a failed wait err is left untouched.
int RunClient(const QStringList& args, QByteArray* err) {
  QProcess p;
  p.start(BinDir() + QStringLiteral("/brivel-client"), args);
  if (!p.waitForFinished(30000)) return -1;
  *err = p.readAllStandardError();
  return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

}  // namespace

TEST(ClientOptions, GlobalOptionsGoBeforeTheDocumentCommands) {
  DocsimProcess docsim;
  ASSERT_TRUE(docsim.Running()) << docsim.Output().toStdString();
  docsim.AddDocument(QStringLiteral("20260001"), QStringLiteral("EXP-1"), QStringLiteral("700001"), QString(),
                     QStringLiteral("files/uno.bin"), QStringLiteral("uno.pdf"), QByteArray("%PDF-1.4 uno"));
  QTemporaryDir dir;
  const QString profile = dir.filePath(QStringLiteral("perfil.ini"));
  QFile ini(profile);
  ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
  ini.write("[Inicio]\nServidor=127.0.0.1:1\nUsuario=DEMO\n");
  // Closing flushes the buffered text, which the client process must find in the file.
  ini.close();
  const QString out = dir.filePath(QStringLiteral("uno.pdf"));
  const QStringList online{QStringLiteral("doc"), QStringLiteral("online"), docsim.Url()};
  const QStringList fetch{
      QStringLiteral("doc"),   QStringLiteral("fetch"),  docsim.Url(), QStringLiteral("20260001"),
      QStringLiteral("EXP-1"), QStringLiteral("700001"), out};
  const QStringList global{QStringLiteral("--profile"), profile, QStringLiteral("--server"),
                           QStringLiteral("127.0.0.1:1")};
  const struct Case {
    const char* what;
    QStringList args;
  } cases[] = {
      {"online", online},
      {"profile and server before online", global + online},
      {"user and password before online", QStringList{QStringLiteral("--user"), QStringLiteral("DEMO"),
                                                      QStringLiteral("--password"), QStringLiteral("x")} +
                                              online},
      {"profile and server before fetch", global + fetch},
  };
  for (const Case& c : cases) {
    QByteArray err;
    EXPECT_EQ(RunClient(c.args, &err), 0) << c.what << ": " << err.toStdString();
  }
  // Only the fetch case writes this file. Comparing its bytes shows that the document really
  // arrived, which the exit code alone does not.
  QFile fetched(out);
  ASSERT_TRUE(fetched.open(QIODevice::ReadOnly));
  EXPECT_EQ(fetched.readAll(), QByteArray("%PDF-1.4 uno"));
}
