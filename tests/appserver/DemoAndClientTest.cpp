// init-demo writes a consistent demo (database, document folder of the stand-in, profile), and
// brivel-client works against a server process on it: TSV out, failures on standard error with a
// non-zero exit, and a statement log that never holds a password.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QSqlQuery>
#include <QTemporaryDir>

#include "appserver/core/Database.h"
#include "rtl/IniFile.h"
#include "tests/appserver/ServerProcess.h"

using namespace brivel::appserver;
using namespace brivel::appserver::testing;

namespace {

// Runs the server program and the client as separate processes and judges them by exit code,
// output and the files they leave. Demo gives each test its own temporary directory, filled by
// init-demo. One test then opens the database, document index and profile directly and compares
// them with each other; the other starts a ServerProcess on the same database and key and sends it
// commands through RunClient. InitDemo finds the server program through BRIVEL_BIN_DIR, which must
// be set beforehand.
int InitDemo(const QString& dir, QString* err) {
  QProcess p;
  p.start(qEnvironmentVariable("BRIVEL_BIN_DIR") + "/brivel-appserver",
          {"init-demo", dir, "--listen", "127.0.0.1:21999", "--docsim",
           "http://127.0.0.1:52057/SHTTPRIOServiceManager.svc"});
  p.waitForFinished(120000);
  if (err) *err = QString::fromUtf8(p.readAllStandardError());
  return p.exitCode();
}

// A failed statement and an empty result both give an invalid QVariant, which reads as 0 through
// toInt() and as an empty text through toString().
QVariant Scalar(QSqlDatabase& db, const QString& sql) {
  QSqlQuery q(db);
  return q.exec(sql) && q.next() ? q.value(0) : QVariant();
}

// The directory member exists before the constructor body runs, and QTemporaryDir removes it with
// the object, so a server started on it has to be declared after the Demo. The constructor uses
// EXPECT because the ASSERT macros return from the function, which a constructor does not allow.
struct Demo {
  Demo() {
    QString err;
    EXPECT_EQ(InitDemo(dir.path(), &err), 0) << err.toStdString();
  }
  QString Path(const char* name) const { return dir.filePath(QLatin1String(name)); }
  QTemporaryDir dir;
};

}  // namespace

TEST(InitDemo, WritesDatabaseDocumentsAndProfileThatAgree) {
  Demo demo;
  QString err;
  EXPECT_NE(InitDemo(demo.dir.path(), &err), 0);  // never over an existing demo
  EXPECT_TRUE(err.contains("ya existe")) << err.toStdString();

  QSqlDatabase db = OpenConnection(DatabaseUrl::Parse("sqlite:" + demo.Path("brivel.db")), 5000);
  EXPECT_EQ(Scalar(db, "SELECT COUNT(*) FROM GN_LGPAV").toInt(), 5000);
  EXPECT_EQ(Scalar(db, "SELECT COUNT(DISTINCT COD_EMPR) FROM GN_LGPAV").toInt(), 2);
  // The first seven characters of a time such as 2026-07-01 12:00:00 are 2026-07, so this counts
  // distinct months.
  EXPECT_GE(Scalar(db, "SELECT COUNT(DISTINCT SUBSTR(ACT_HORA, 1, 7)) FROM GN_LGPAV").toInt(), 5);
  EXPECT_GT(Scalar(db, "SELECT COUNT(*) FROM GN_LGPAV WHERE COD_RETO <> 0 AND MEN_RETO <> ''").toInt(), 100);
  EXPECT_EQ(Scalar(db, "SELECT COUNT(*) FROM GN_EMPRE WHERE HEX(SUBSTR(BMP_REPO, 1, 2)) = '424D'").toInt(),
            2);
  // The inner query sorts the distinct types before they are joined without a separator, so A, C
  // and D read as ACD; a further type would change the text.
  EXPECT_EQ(
      Scalar(db, "SELECT GROUP_CONCAT(TIP_USUA, '') FROM (SELECT DISTINCT TIP_USUA FROM GN_USUAR ORDER BY 1)")
          .toString(),
      "ACD");
  EXPECT_EQ(Scalar(db, "SELECT COUNT(*) FROM GN_USUAR WHERE PAS_USUA NOT LIKE '$argon2id$%'").toInt(), 0);
  EXPECT_EQ(Scalar(db, "SELECT COUNT(*) FROM GN_UEMPR").toInt(), 5);
  EXPECT_EQ(Scalar(db,
                   "SELECT COUNT(*) FROM GN_WEBSE WHERE TIP_SERV = 'G' AND WES_URLU = "
                   "'http://127.0.0.1:52057/SHTTPRIOServiceManager.svc'")
                .toInt(),
            2);
  // The notes button looks notes up under the screen form's name.
  EXPECT_GT(Scalar(db, "SELECT COUNT(*) FROM GN_NOTAS WHERE UPPER(FOR_NOTA) = 'FRMGNLGPAV'").toInt(), 0);

  // Every document a log row names is in the stand-in's index, nearly all with a PDF behind it.
  QSet<QString> named;
  {
    // The three columns are joined with '|' into one key, the same form the index lines get below.
    // A NULL EXP_DOCU turns into an empty text and so matches an empty field in the index.
    QSqlQuery q(db);
    q.exec(
        "SELECT CAST(RAD_DOCU AS INTEGER), EXP_DOCU, CAST(IDE_DOCU AS VARCHAR) FROM GN_LGPAV "
        "WHERE RAD_DOCU IS NOT NULL");
    while (q.next())
      named.insert(q.value(0).toString() + '|' + q.value(1).toString() + '|' + q.value(2).toString());
  }
  // Qt wants no query or handle left on a connection when it is removed, hence the inner scope
  // around the query and the reset of db before removeDatabase.
  db = QSqlDatabase();
  QSqlDatabase::removeDatabase(QSqlDatabase::connectionNames().last());
  QFile index(demo.Path("documents/index.tsv"));
  ASSERT_TRUE(index.open(QIODevice::ReadOnly));
  QSet<QString> indexed;
  int lacking = 0;
  for (const QString& line : QString::fromUtf8(index.readAll()).split('\n', Qt::SkipEmptyParts)) {
    if (line.startsWith('#')) continue;
    const QStringList f = line.split('\t');
    ASSERT_EQ(f.size(), 6) << line.toStdString();
    // The key is recorded before the PDF is opened, so a document whose file is absent still
    // counts as indexed and only raises the lacking count.
    indexed.insert(f[0] + '|' + f[1] + '|' + f[2]);
    QFile pdf(demo.Path("documents") + '/' + f[4]);
    if (!pdf.open(QIODevice::ReadOnly)) {
      ++lacking;
      continue;
    }
    const QByteArray bytes = pdf.readAll();
    EXPECT_TRUE(bytes.startsWith("%PDF-") && bytes.trimmed().endsWith("%%EOF")) << f[4].toStdString();
  }
  EXPECT_GT(named.size(), 4000);
  // Set equality checks both directions: no named document is absent from the index, and the index
  // lists none that the log rows do not name.
  EXPECT_EQ(indexed, named);
  // A few documents are missing on purpose, so that the document check finds some.
  EXPECT_GT(lacking, 0);
  // With 4500 named documents, for example, fewer than 450 may lack their file.
  EXPECT_LT(lacking, named.size() / 10);

  const QString profile = demo.Path("demo-profile.ini");
  const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                          QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                          QFileDevice::WriteOther | QFileDevice::ExeOther;
  for (const QString& own : {profile, demo.Path("brivel.db"), demo.Path("brivel.db.key")}) {
    SCOPED_TRACE(own.toStdString());
    // Masking with the group and other bits must leave nothing, since the profile holds a password
    // and the key file belongs to the database.
    EXPECT_EQ(QFile::permissions(own) & others, QFileDevice::Permissions());
    EXPECT_TRUE(QFile::permissions(own) & QFileDevice::ReadOwner);
  }
  rtl::IniFile ini(profile);
  for (const char* key :
       {"Protocolo", "Sesion", "Servidor", "Usuario", "Clave", "TipoUsuario", "Criterio", "Version"}) {
    EXPECT_TRUE(ini.ValueExists("Inicio", key)) << key;
  }
  EXPECT_EQ(ini.ReadString("Inicio", "Servidor"), "127.0.0.1:21999");
  EXPECT_GE(ini.ReadString("Inicio", "Clave").size(), 12);
}

TEST(BrivelClient, LogsInQueriesAndCallsAndReportsFailures) {
  Demo demo;
  // The server needs --log-statements here because the last checks of this test look for statement
  // parameters in its log.
  ServerProcess server("sqlite:" + demo.Path("brivel.db"), demo.Path("brivel.db.key"), {"--log-statements"});
  const QStringList base{"--profile", demo.Path("demo-profile.ini"), "--server", server.Address()};
  QString out, err;

  ASSERT_EQ(RunClient(base + QStringList{"login"}, &out, &err), 0) << err.toStdString();
  EXPECT_TRUE(out.contains("empresas\t1,2\n")) << out.toStdString();
  EXPECT_TRUE(out.contains("tipo_usuario\t1CSSSSSSSSS\n")) << out.toStdString();

  ASSERT_EQ(
      RunClient(base + QStringList{"query", "DtsPTemporal",
                                   "SELECT COD_EMPR, NIT_EMPR / 7 AS SEPTIMO, NOM_EMPR FROM GN_EMPRE WHERE "
                                   "COD_EMPR = :P_EMPRESA",
                                   "--param", "P_EMPRESA=1"},
                &out, &err),
      0)
      << err.toStdString();
  // The quotient is expected with 15 significant digits, nine before the point and six after it.
  // The exact comparison also pins the header line, the tabs and the final line break.
  EXPECT_EQ(out, "COD_EMPR\tSEPTIMO\tNOM_EMPR\n1\t128589065.142857\tMiravel Andina S.A.S.\n");

  ASSERT_EQ(RunClient(base + QStringList{"call", "Generic", "[VersionServidor]", ""}, &out, &err), 0);
  // The array starts with an empty text, the place where Generic puts an error message, followed
  // by the version.
  EXPECT_TRUE(out.contains("arg1\t[, 1.0.0]")) << out.toStdString();
  // A client text with a line break stays inside its own log entry.
  ASSERT_EQ(RunClient(base + QStringList{"call", "ActualizarSalidas",
                                         "KGnLgpav\n2026-01-01T00:00:00 inicio de sesión: usuario 'FALSO'"},
                      &out, &err),
            0)
      << err.toStdString();

  struct Failure {
    QStringList args;
    const char* message;
  } failures[] = {
      {{"--password", "mala", "login"}, "Usuario o clave no válidos"},
      {{"query", "DtsPTemporal", "DROP TABLE GN_LGPAV"}, "Sentencia no permitida: DROP"},
      {{"query", "NoExiste", "SELECT COD_EMPR FROM GN_EMPRE"}, "El proveedor NoExiste no existe"},
      {{"call", "Generic", "[NoExiste]", ""}, "Función remota no encontrada: NoExiste"},
      {{"--server", "127.0.0.1:1", "login"},
       "No se pudo conectar con el servidor de aplicaciones en 127.0.0.1:1"},
  };
  for (const Failure& f : failures) {
    SCOPED_TRACE(f.args.join(' ').toStdString());
    EXPECT_NE(RunClient(base + f.args, &out, &err), 0);
    EXPECT_TRUE(err.contains(QString::fromUtf8(f.message))) << err.toStdString();
  }

  // The statement log names parameters; no password ever reaches the log.
  rtl::IniFile ini(demo.Path("demo-profile.ini"));
  // The log is read after all client runs, so it covers the successful calls as well as the failed
  // login with the password 'mala'.
  const QString log = server.Log();
  EXPECT_TRUE(log.contains("parámetros: P_EMPRESA")) << log.toStdString();
  EXPECT_FALSE(log.contains(ini.ReadString("Inicio", "Clave")));
  EXPECT_FALSE(log.contains("mala"));
  EXPECT_TRUE(log.contains("'KGnLgpav 2026-01-01T00:00:00 inicio")) << log.toStdString();
  // The line break sent in the argument must appear as a space, as the check above expects; a log
  // line starting with the client's own timestamp would pass for a real entry.
  EXPECT_FALSE(log.contains("\n2026-01-01T00:00:00")) << log.toStdString();
}
