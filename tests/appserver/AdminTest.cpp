// `brivel-appserver admin` run as a process on a fresh database (SQLite, or PostgreSQL under the
// pg label): every command's main path and refusals, a refused command changing nothing, a user
// made by the commands logging in through the real server and seeing only the granted companies,
// and a key rotation after which each mailbox still opens for its own user.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "appserver/core/ServerCore.h"
#include "rtl/IniFile.h"
#include "rtl/Variants.h"
#include "tests/appserver/Fetch.h"
#include "tests/appserver/GrpcTestServer.h"
#include "tests/appserver/ServerProcess.h"
#include "tests/appserver/TestDatabase.h"
#include "tests/support/PostgresTestDatabase.h"
#include "wire/GrpcAppServer.h"

using namespace brivel::appserver;
using namespace brivel::appserver::testing;

namespace {

using AdminRun = ProgramExit;

// Gives each test its own database and key file path. Admin runs one command and returns its exit
// code and output; Ok is for setup steps that must succeed; Directory builds the users and
// companies that several tests start from.
class AdminTest : public ::testing::Test {
 protected:
  AdminTest() : db(false), keyFile(db.Dir() + "/server.key") {}

  // On the fixture's database, or on `url`.
  AdminRun Admin(const QStringList& args, const QByteArray& input = {}, const QString& url = {}) const {
    // Commands connect with OwnerUrl(), while the servers started in the tests get db.Url(). The
    // database and key options come before the command's own arguments.
    return RunAppServer(
        QStringList{"admin", "--db", url.isEmpty() ? db.OwnerUrl() : url, "--key-file", keyFile} + args, input);
  }

  // A failed ASSERT returns from this helper alone, so the calling test carries on after recording
  // the failure. The message names the command that failed.
  void Ok(const QStringList& args, const QByteArray& input = {}) const {
    const AdminRun r = Admin(args, input);
    ASSERT_EQ(r.code, 0) << args.join(' ').toStdString() << ": " << r.err.toStdString();
  }

  // Two companies, ANA (type C) granted company 1 only, LUIS (type D) both, with passwords and mailboxes.
  void Directory() const {
    // The user codes are given in mixed case on purpose: "ana" is added and then addressed as
    // "ANA", and "LUIS" gets his password as "luis". Order matters, because grants and mailboxes
    // need the user, and a grant also needs the company.
    Ok({"company", "add", "1", "Miravel Andina", "--nit", "900123456"});
    Ok({"company", "add", "2", "Miravel Caribe"});
    Ok({"user", "add", "ana", "Ana Pérez", "--type", "C"});
    Ok({"user", "add", "LUIS", "Luis Gómez", "--type", "D"});
    Ok({"user", "passwd", "ANA", "--password-stdin"}, "clave de ana\n");
    Ok({"user", "passwd", "luis", "--password-stdin"}, "clave de luis\n");
    Ok({"grant", "ANA", "1", "--letters", "CSSNSSNNNN"});
    Ok({"grant", "LUIS", "1", "--letters", "SSSSSSSSS"});
    Ok({"grant", "LUIS", "2", "--letters", "SSSSSSSSS"});
    Ok({"mailbox", "ANA", "--address", "ana@miravel.example", "--password-stdin"}, "buzon-ana\n");
    Ok({"mailbox", "LUIS", "--address", "luis@miravel.example", "--password-stdin"}, "buzon-luis\n");
  }

  // Everything the commands can change, as one text.
  QString Snapshot() const {
    // Row counts show added or removed rows; the MIN and MAX queries watch columns that commands
    // update in place. A command that writes another table or column needs its query added here,
    // or the refusal test cannot notice it.
    QString s;
    for (const char* sql :
         {"SELECT COUNT(*) FROM GN_EMPRE", "SELECT COUNT(*) FROM GN_USUAR", "SELECT COUNT(*) FROM GN_UEMPR",
          "SELECT COUNT(*) FROM GN_WEBSE", "SELECT COUNT(*) FROM GN_LGPAV",
          "SELECT MAX(PAS_USUA) FROM GN_USUAR", "SELECT MAX(PAS_MBOX) FROM GN_USUAR",
          "SELECT MIN(IND_ACTI) FROM GN_USUAR", "SELECT MAX(PER_USUA) FROM GN_UEMPR"}) {
      s += db.Scalar(QLatin1String(sql)).toString() + '|';
    }
    return s;
  }

  // Returns the path, ready to be passed as an argument. The QFile is destroyed on return, which
  // flushes and closes it before a command opens the file; a second call with the same name
  // overwrites the first.
  QString WriteFile(const char* name, const QByteArray& content) const {
    const QString path = db.Dir() + '/' + QLatin1String(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(content);
    return path;
  }

  // Must stay declared before keyFile, whose initializer uses the database's directory.
  TestDatabase db;
  QString keyFile;
};

std::unique_ptr<brivel::wire::IAppServer> Connect(const ServerProcess& server) {
  return brivel::wire::ConnectGrpc(server.Address(), QString::fromLatin1(kNetClassId),
                                   QString::fromLatin1(kNetProgId));
}

}  // namespace

TEST_F(AdminTest, UserMadeByTheCommandsLogsInAndSeesOnlyGrantedCompanies) {
  Directory();
  Ok({"service", "set", "1", "--url", "https://pavik.miravel.example/SHTTPRIOServiceManager.svc"});
  // Rows without a COD_EMPR column take their company from --company. The sample holds a quoted
  // comma, an empty NOM_FILE and a date without a time, each of which the import must accept.
  Ok({"import-log", WriteFile("log.csv", "RMT_LOGE,COD_RETO,MEN_RETO,NOM_FILE,FEC_TRAN\n"
                                         "1,0,\"Radicado, sin novedad\",acta.pdf,2026-03-01 10:00:00\n"
                                         "2,500,Error de red,,2026-03-02\n"),
      "--company", "1"});
  // Here the company comes from the COD_EMPR column. The row belongs to company 2, which ANA may
  // not see, and reuses the RMT_LOGE value 1 of company 1's log.
  Ok({"import-log", WriteFile("log2.csv", "COD_EMPR,RMT_LOGE,COD_RETO,MEN_RETO\n2,1,0,Otra empresa\n")});

  ServerProcess server(db.Url(), keyFile);
  auto client = Connect(server);
  QVariantList d;
  QString e;
  ASSERT_EQ(ProgramLogin(*client, "ANA", "clave de ana", 0, &d, &e), 0) << e.toStdString();
  // Item 3 of the login answer carries the refusal text, so an empty string means that ANA was let
  // in.
  EXPECT_EQ(d.value(3).toString(), QString());
  // Item 7 lists the companies the user may enter, and item 11 joins the company number and its
  // permission letters: 1 followed by CSSNSSNNNN.
  EXPECT_EQ(d.value(7).toString(), "1");
  EXPECT_EQ(d.value(11).toString(), "1CSSNSSNNNN");
  const Result log = Fetch(*client, "SPrvdrGnLgpav", "SELECT RMT_LOGE, MEN_RETO, FEC_TRAN FROM GN_LGPAV ORDER BY 1");
  ASSERT_EQ(log.rows.size(), 2u);  // company 2's row stays out of sight
  EXPECT_EQ(log.Value(0, "MEN_RETO").toString(), "Radicado, sin novedad");
  // Row 1 is the second log entry, whose date was imported without a time.
  EXPECT_EQ(log.Value(1, "FEC_TRAN").toDateTime().date(), QDate(2026, 3, 2));
  const Result service = Fetch(*client, "SPrvdrGnWebse", "SELECT WES_URLU FROM GN_WEBSE WHERE TIP_SERV = 'G'");
  ASSERT_EQ(service.rows.size(), 1u);
  EXPECT_EQ(service.Value(0, "WES_URLU").toString(), "https://pavik.miravel.example/SHTTPRIOServiceManager.svc");

  auto other = Connect(server);
  // The call itself still returns 0 when the company is refused; the refusal shows only in item 3.
  EXPECT_EQ(ProgramLogin(*other, "ANA", "clave de ana", 2, &d, &e), 0);
  EXPECT_TRUE(d.value(3).toString().contains("no tiene acceso a la empresa 2")) << d.value(3).toString().toStdString();

  // Disabled while the server is running: the next login must see the change without a restart.
  Ok({"user", "disable", "ana"});
  auto third = Connect(server);
  ProgramLogin(*third, "ANA", "clave de ana", 0, &d, &e);
  EXPECT_TRUE(d.value(3).toString().contains("inactivo")) << d.value(3).toString().toStdString();
}

// Each case expects an exit code, a piece of the error message and an unchanged Snapshot.
// Directory supplies what the cases lean on: company 1 and ANA exist, and ANA has no grant for
// company 2, so revoking it must fail.
TEST_F(AdminTest, RefusedCommandsSayWhyAndChangeNothing) {
  Directory();
  const QString badDate = WriteFile("fecha.csv", "RMT_LOGE,COD_RETO,MEN_RETO,FEC_TRAN\n"
                                                 "10,0,bien,2026-03-01\n"
                                                 "11,0,mal,2026-02-30 10:00:00\n");
  const QString badColumn = WriteFile("columna.csv", "RMT_LOGE,COD_RETO,MEN_RETO,CLAVE\n1,0,x,y\n");
  const QString otherCompany = WriteFile("empresa.csv", "COD_EMPR,RMT_LOGE,COD_RETO,MEN_RETO\n1,20,0,a\n9,21,0,b\n");
  // Both rows carry RMT_LOGE 30 for the same company, so the second one clashes with the first
  // inside a single import.
  const QString duplicateKey = WriteFile("clave.csv", "RMT_LOGE,COD_RETO,MEN_RETO\n30,0,a\n30,0,b\n");
  struct Case {
    QStringList args;
    QByteArray input;
    // 1 is a well-formed command that was refused; 2 is a command line that was not understood,
    // such as an unknown command or a wrong number of arguments.
    int code;
    const char* message;
  };
  // The password cases sit at the limits: "1234567" has 7 characters against the default minimum
  // of 8, and "clave de ana" has 12, enough by default but not when 20 are asked for. The mailbox
  // case puts a line break into the address.
  const Case cases[] = {
      {{"company", "add", "1", "Repetida"}, {}, 1, "La empresa 1 ya existe"},
      {{"user", "add", "ANA", "Otra Ana", "--type", "C"}, {}, 1, "El usuario ANA ya existe"},
      {{"user", "add", "PEDRO", "Pedro", "--type", "X"}, {}, 1, "Tipo de usuario no válido"},
      {{"user", "add", "DEMASIADOLARGO", "Pedro", "--type", "C"}, {}, 1, "Código de usuario no válido"},
      {{"grant", "ANA", "7", "--letters", "SSSSSSSSS"}, {}, 1, "La empresa 7 no existe"},
      {{"grant", "NADIE", "1", "--letters", "SSSSSSSSS"}, {}, 1, "El usuario NADIE no existe"},
      {{"grant", "ANA", "2", "--letters", "SSSSXS"}, {}, 1, "Letras de permiso no válidas"},
      {{"revoke", "ANA", "2"}, {}, 1, "no tiene acceso a la empresa 2"},
      {{"user", "passwd", "ANA", "--password-stdin"}, "\n", 1, "La clave no puede estar vacía"},
      {{"user", "passwd", "ANA", "--password-stdin"}, "1234567\n", 1, "La clave debe tener al menos 8 caracteres"},
      {{"user", "passwd", "ANA", "--password-stdin", "--min-password-length", "20"}, "clave de ana\n", 1,
       "La clave debe tener al menos 20 caracteres"},
      {{"user", "passwd", "NADIE", "--password-stdin"}, "clave larga\n", 1, "El usuario NADIE no existe"},
      {{"mailbox", "ANA", "--address", "a@b.example\r\nRCPT TO:<x@y>", "--password-stdin"}, "x\n", 1,
       "Dirección de correo no válida"},
      {{"service", "set", "1", "--url", "file:///etc/passwd"}, {}, 1, "Dirección del servicio no válida"},
      {{"service", "set", "9", "--url", "http://127.0.0.1/x"}, {}, 1, "La empresa 9 no existe"},
      {{"import-log", badDate, "--company", "1"}, {}, 1, "Línea 3, columna FEC_TRAN"},
      {{"import-log", badColumn, "--company", "1"}, {}, 1, "columna CLAVE: GN_LGPAV no tiene esa columna"},
      {{"import-log", otherCompany}, {}, 1, "Línea 3, columna COD_EMPR: la empresa 9 no existe"},
      {{"import-log", duplicateKey, "--company", "1"}, {}, 1, "Línea 3"},
      {{"import-log", db.Dir() + "/falta.csv"}, {}, 1, "No se pudo leer"},
      {{"key", "rotate", "--new-key-file", keyFile}, {}, 1, "ya existe"},
      {{"user", "passwd", "ANA", "secreta"}, {}, 2, "espera 1 argumentos"},
      {{"frobnicate"}, {}, 2, "Orden desconocida"},
  };
  // Taken once, after the setup and the file writes. It is compared after each command, so the
  // first failure names the command that changed something.
  const QString before = Snapshot();
  for (const Case& c : cases) {
    const AdminRun r = Admin(c.args, c.input);
    EXPECT_EQ(r.code, c.code) << c.args.join(' ').toStdString() << ": " << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.message))) << c.args.join(' ').toStdString() << ": "
                                                               << r.err.toStdString();
    EXPECT_EQ(Snapshot(), before) << c.args.join(' ').toStdString();
  }
}

// On SQLite this first checks that an ordinary command refuses a missing file. On both engines it
// then checks that init works once, refuses a second time and leaves a usable database.
TEST_F(AdminTest, InitCreatesANewDatabaseOnlyOnce) {
  QTemporaryDir dir;
  const QString file = dir.filePath("nueva.db");
  const QString url =
      UsingPostgres() ? brivel::testing::PostgresOwnerUrl(brivel::testing::NewPostgresTestDatabase({}, false))
                      : "sqlite:" + file;
  if (!UsingPostgres()) {  // a mistyped SQLite path is never a new database by accident
    const AdminRun refused = Admin({"company", "list"}, {}, url);
    EXPECT_EQ(refused.code, 1);
    EXPECT_TRUE(refused.err.contains("La base de datos " + file + " no existe")) << refused.err.toStdString();
    // The refusal must not leave an empty file behind, as merely opening a SQLite database for
    // writing can do.
    EXPECT_FALSE(QFile::exists(file));
  }
  const AdminRun init = Admin({"init"}, {}, url);
  ASSERT_EQ(init.code, 0) << init.err.toStdString();
  EXPECT_TRUE(init.out.contains(" creada")) << init.out.toStdString();
  const AdminRun again = Admin({"init"}, {}, url);
  EXPECT_EQ(again.code, 1);
  EXPECT_TRUE(again.err.contains("ya estaba creada; 'init' solo crea bases nuevas"))
      << again.err.toStdString();
  // Runs after the refused second init, so it also shows that the refusal left the schema in
  // working order.
  const AdminRun add = Admin({"company", "add", "1", "Miravel Andina"}, {}, url);
  EXPECT_EQ(add.code, 0) << add.err.toStdString();
}

TEST_F(AdminTest, KeyRotationResealsEveryMailboxForItsOwnUser) {
  Directory();
  const QString sealedBefore = db.Scalar("SELECT PAS_MBOX FROM GN_USUAR WHERE COD_USUA = 'ANA'").toString();
  const QString newKey = db.Dir() + "/rotada.key";
  // The --key-file that Admin adds names the current key, and --new-key-file the one to be
  // written.
  const AdminRun rotate = Admin({"key", "rotate", "--new-key-file", newKey});
  ASSERT_EQ(rotate.code, 0) << rotate.err.toStdString();
  // Two secrets, one for each mailbox that Directory sets.
  EXPECT_TRUE(rotate.out.contains("2 secretos")) << rotate.out.toStdString();
  // In QFile's permission flags 0x0070 is the group and 0x0007 is everyone else, so none of their
  // bits may be set.
  EXPECT_EQ(QFile::permissions(newKey) & 0x0077, 0) << "la llave nueva solo la lee su dueño";
  EXPECT_NE(db.Scalar("SELECT PAS_MBOX FROM GN_USUAR WHERE COD_USUA = 'ANA'").toString(), sealedBefore);

  const SecretBox fresh = SecretBox::FromKeyFile(newKey);
  const SecretBox old = SecretBox::FromKeyFile(keyFile);
  for (const auto& [user, mailbox] : {std::pair{"ANA", "buzon-ana"}, std::pair{"LUIS", "buzon-luis"}}) {
    const QString sealed =
        db.Scalar(QStringLiteral("SELECT PAS_MBOX FROM GN_USUAR WHERE COD_USUA = '%1'").arg(user)).toString();
    // Opening takes the user's code as well as the key, so each secret is checked under its own
    // user. The old key must fail on the same text, which shows that the value was really sealed
    // again.
    EXPECT_EQ(fresh.Open(sealed, user), mailbox);
    EXPECT_ANY_THROW(old.Open(sealed, user));
  }

  // The server on the new key gives ANA her own mailbox password and nobody else's.
  ServerProcess server(db.Url(), newKey);
  auto client = Connect(server);
  QVariantList d;
  QString e;
  ASSERT_EQ(ProgramLogin(*client, "ANA", "clave de ana", 0, &d, &e), 0) << e.toStdString();
  const Result mine = Fetch(*client, "DtsPGnUsuar", "SELECT COD_USUA, PAS_MBOX FROM GN_USUAR ORDER BY COD_USUA");
  // ANA must get her password in clear, while any other user's row, if it is returned, must hold
  // an empty one.
  for (size_t i = 0; i < mine.rows.size(); ++i) {
    const QString user = mine.Value(static_cast<int>(i), "COD_USUA").toString().trimmed();
    const QString value = mine.Value(static_cast<int>(i), "PAS_MBOX").toString();
    EXPECT_EQ(value, user == "ANA" ? QString("buzon-ana") : QString()) << user.toStdString();
  }
}

// Feeds one recognizable secret to the standard input of every command, then searches the combined
// output for it. The last command names an unknown user, so an error path is covered too.
TEST_F(AdminTest, OutputNeverShowsAPasswordOrSecret) {
  const QString secret = "no-me-muestres-42";
  AdminRun all;
  for (const QStringList& args : {QStringList{"company", "add", "1", "Uno"}, {"user", "add", "ANA", "Ana", "--type", "C"},
                                  {"user", "passwd", "ANA", "--password-stdin"},
                                  {"mailbox", "ANA", "--address", "ana@x.example", "--password-stdin"},
                                  {"user", "list"}, {"user", "passwd", "NADIE", "--password-stdin"}}) {
    const AdminRun r = Admin(args, secret.toUtf8() + "\n");
    all.out += r.out;
    all.err += r.err;
  }
  EXPECT_FALSE(all.out.contains(secret) || all.err.contains(secret));
  // "$argon2id$" opens an encoded Argon2id hash, so the user list must not print the stored hash
  // either.
  EXPECT_FALSE(all.out.contains("$argon2id$"));
  // Shows that the list really printed ANA's line; without it, the checks above would also pass on
  // empty output.
  EXPECT_TRUE(all.out.contains("ANA\tC\tS\tS\tana@x.example")) << all.out.toStdString();
}

TEST_F(AdminTest, InitDemoFillsAnEmptyDatabaseOfEitherEngine) {
  QTemporaryDir demo;
  // Starts the program directly because init-demo is a command of its own, not part of admin, and
  // needs a target directory. Returns the exit code and the error text, waiting at most 120000 ms,
  // two minutes.
  auto initDemo = [&] {
    QProcess p;
    p.start(qEnvironmentVariable("BRIVEL_BIN_DIR") + "/brivel-appserver",
            {"init-demo", demo.path(), "--db", db.OwnerUrl(), "--listen", "127.0.0.1:21999"});
    p.waitForFinished(120000);
    return std::pair{p.exitCode(), QString::fromUtf8(p.readAllStandardError())};
  };
  const auto [code, err] = initDemo();
  ASSERT_EQ(code, 0) << err.toStdString();
  EXPECT_EQ(db.Scalar("SELECT COUNT(*) FROM GN_LGPAV").toInt(), 5000);
  const QString demoKey = demo.filePath("brivel.key");
  EXPECT_EQ(QFile::permissions(demoKey) & 0x0077, 0);
  // The same call again must refuse, since the database now holds companies and the demo data
  // would be mixed with them.
  const auto [again, againErr] = initDemo();
  EXPECT_NE(again, 0);
  EXPECT_TRUE(againErr.contains("ya tiene empresas")) << againErr.toStdString();

  // Read from the profile that init-demo wrote, so the login below also shows that the profile,
  // the key file and the database belong together.
  const QString password = rtl::IniFile(demo.filePath("demo-profile.ini")).ReadString("Inicio", "Clave");
  ServerProcess server(db.Url(), demoKey);
  auto client = Connect(server);
  QVariantList d;
  QString e;
  ASSERT_EQ(ProgramLogin(*client, "DEMO", password, 0, &d, &e), 0) << e.toStdString();
  EXPECT_EQ(d.value(3).toString(), QString());
  EXPECT_EQ(d.value(7).toString(), "1,2");
}
