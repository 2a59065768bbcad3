// bin/brivel-appserver refusing to start wrong, as real processes: a second server on a taken port
// exits with the reason while the first keeps serving; a missing, empty, foreign or damaged SQLite
// file is refused and nothing is created beside it (no database, no folder, no key); creation
// happens only when asked (--create, admin init), with mode 0600.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <functional>

#include "appserver/core/Database.h"
#include "appserver/core/Schema.h"
#include "tests/appserver/GrpcTestServer.h"
#include "tests/appserver/ServerProcess.h"
#include "tests/appserver/TestDatabase.h"
#include "wire/GrpcAppServer.h"

using namespace brivel::appserver;
using namespace brivel::appserver::testing;

namespace {

// What a folder holds, but the -wal and -shm files that any reader of a WAL database makes.
QStringList Entries(const QString& dir) {
  QStringList names = QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
  names.removeIf([](const QString& n) { return n.endsWith("-wal") || n.endsWith("-shm"); });
  return names;
}

QByteArray Content(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

int Mode(const QString& path) {
  struct stat s {};
  return ::stat(QFile::encodeName(path).constData(), &s) == 0 ? static_cast<int>(s.st_mode & 0777) : -1;
}

void Write(const QString& path, const QByteArray& content) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
  f.write(content);
}

// Runs SQL on its own connection to an existing SQLite file.
QVariant Sql(const QString& file, const QString& sql) {
  QSqlDatabase db = OpenConnection(DatabaseUrl::Parse("sqlite:" + file), 5000);
  QVariant value;
  {
    QSqlQuery q(db);
    if (q.exec(sql) && q.next()) value = q.value(0);
  }
  CloseConnection(db);
  return value;
}

// A seeded server database at `path` whose page of GN_LGPAV rows is overwritten: its header and
// every other page are intact, so only a check of the pages themselves finds the damage.
void WriteDamagedDatabase(const QString& path) {
  TestDatabase seed;
  const QString file = seed.Dir() + "/brivel.db";
  seed.core.reset();
  Sql(file, "PRAGMA wal_checkpoint(TRUNCATE)");
  const int pageSize = Sql(file, "PRAGMA page_size").toInt();
  const int page = Sql(file, "SELECT rootpage FROM sqlite_master WHERE name = 'GN_LGPAV'").toInt();
  ASSERT_GT(page, 1);
  QByteArray bytes = Content(file);
  ASSERT_GE(bytes.size(), page * pageSize);
  bytes.replace((page - 1) * pageSize, pageSize, QByteArray(pageSize, char(0xA5)));
  Write(path, bytes);
}

// Another program's SQLite database: tables, but none of the server's.
void WriteForeignDatabase(const QString& path) {
  QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "foreign");
  db.setDatabaseName(path);
  ASSERT_TRUE(db.open());
  QSqlQuery(db).exec("CREATE TABLE facturas (numero INTEGER PRIMARY KEY, total REAL)");
  QSqlQuery(db).exec("INSERT INTO facturas VALUES (1, 10.5)");
  db.close();
  db = QSqlDatabase();
  QSqlDatabase::removeDatabase("foreign");
}

struct Refusal {
  const char* name;
  const char* file;  // in the case's folder
  std::function<void(const QString& path)> prepare;
  QStringList extra;
  const char* message;
};

}  // namespace

TEST(Startup, ADatabaseItWasNotAskedToCreateIsRefusedAndNothingIsMadeBesideIt) {
  const std::vector<Refusal> cases = {
      {"archivo que falta",
       "brivel.db",
       {},
       {},
       "La base de datos %1 no existe; para crear una base nueva use"},
      {"archivo vacío",
       "brivel.db",
       [](const QString& p) { Write(p, {}); },
       {},
       "La base de datos %1 está vacía (0 bytes)"},
      {"carpeta mal escrita, aun con --create",
       "nueva/brivel.db",
       {},
       {"--create"},
       "La carpeta %2/nueva de la base de datos %1 no existe; no se crea"},
      {"base de otro programa",
       "otra.db",
       WriteForeignDatabase,
       {},
       "La base de datos %1 no tiene el esquema del servidor de aplicaciones"},
      {"página de datos dañada",
       "brivel.db",
       WriteDamagedDatabase,
       {},
       "La base de datos %1 está dañada (PRAGMA quick_check): "},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    const QString path = dir.filePath(QLatin1String(c.file));
    if (c.prepare) c.prepare(path);
    const QStringList before = Entries(dir.path());
    const QByteArray content = Content(path);
    const int mode = Mode(path);

    const ProgramExit run =
        RunAppServer(QStringList{"--listen", "127.0.0.1:0", "--db", "sqlite:" + path} + c.extra);
    EXPECT_EQ(run.code, 1) << run.err.toStdString();
    const QString message = QString::fromUtf8(c.message).replace("%1", path).replace("%2", dir.path());
    EXPECT_TRUE(run.err.contains(message)) << run.err.toStdString();
    EXPECT_FALSE(run.out.contains("escuchando")) << run.out.toStdString();
    EXPECT_EQ(Entries(dir.path()), before);  // no database, folder or key made
    EXPECT_EQ(Content(path), content);
    EXPECT_EQ(Mode(path), mode);
  }
}

TEST(Startup, TheQuickCheckCanBeSkippedForHugeFiles) {
  QTemporaryDir dir;
  const QString path = dir.filePath("brivel.db");
  WriteDamagedDatabase(path);
  ServerProcess server("sqlite:" + path, dir.filePath("brivel.db.key"), {"--skip-quick-check"});
  EXPECT_FALSE(server.Address().isEmpty());  // started, the damage unseen until a read reaches it
}

TEST(Startup, ANewDatabaseIsMadeOnlyWhenAskedAndIsTheOwnersAlone) {
  struct Creation {
    const char* name;
    bool emptyFileFirst;
    QStringList adminArgs;  // empty: the server with --create
  };
  const std::vector<Creation> cases = {
      {"--create, archivo que falta", false, {}},
      {"--create, archivo vacío", true, {}},
      {"admin init, archivo que falta", false, {"init"}},
      {"admin init, archivo vacío", true, {"init"}},
  };
  for (const Creation& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    const QString path = dir.filePath("brivel.db");
    const QString key = dir.filePath("brivel.db.key");
    if (c.emptyFileFirst) {
      Write(path, {});
      QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    }
    if (c.adminArgs.isEmpty()) {
      ServerProcess created("sqlite:" + path, key, {"--create"});
      EXPECT_FALSE(created.Address().isEmpty());
    } else {
      const ProgramExit run = RunAppServer(QStringList{"admin", "--db", "sqlite:" + path} + c.adminArgs);
      EXPECT_EQ(run.code, 0) << run.err.toStdString();
      EXPECT_TRUE(run.out.contains("Base de datos sqlite:" + path + " creada")) << run.out.toStdString();
    }
    EXPECT_EQ(Mode(path), 0600);
    EXPECT_EQ(Mode(key), 0600);
    for (const char* journal : {"-wal", "-shm"})
      EXPECT_TRUE(!QFile::exists(path + journal) || Mode(path + journal) == 0600) << journal;
    EXPECT_EQ(Sql(path, "SELECT MAX(VER_MIGR) FROM GN_MIGRA").toInt(), Schema::LatestVersion());
    ServerProcess again("sqlite:" + path, key);  // from now on a database of the server
    EXPECT_FALSE(again.Address().isEmpty());
  }
}

TEST(Startup, ASecondServerOnATakenPortExitsAndTheFirstKeepsServing) {
  TestDatabase first;
  TestDatabase other;
  first.core.reset();
  other.core.reset();
  ServerProcess server(first.Url(), first.Dir() + "/server.key");
  ASSERT_FALSE(server.Address().isEmpty());

  const ProgramExit second = RunAppServer(
      {"--listen", server.Address(), "--db", other.Url(), "--key-file", other.Dir() + "/server.key"});
  EXPECT_EQ(second.code, 1) << second.err.toStdString();
  EXPECT_TRUE(second.err.contains(QStringLiteral("No se pudo escuchar en %1: el puerto %2 ya está en uso")
                                      .arg(server.Address(), server.Address().section(':', -1))))
      << second.err.toStdString();
  EXPECT_FALSE(second.out.contains("escuchando")) << second.out.toStdString();

  auto client = brivel::wire::ConnectGrpc(server.Address(), kNetClassId, kNetProgId);
  QString e;
  EXPECT_EQ(ProgramLogin(*client, "ANA", "clave-ANA", 1, nullptr, &e), 0) << e.toStdString();
}
