// bench-appserver [--rows N]: N GN_LGPAV rows (default 100,000) opened through the server (gRPC on
// 127.0.0.1) into an SClientDataSet, against the sqlite3 shell reading the same SELECT with
// -separator TAB into /dev/null (wall and CPU) and against appserver-floor, a C-API loop that steps
// every row and reads every column; ApplyUpdates of 1,000 modified GN_ARBOL rows (the log itself
// is read-only) against the same UPDATEs run by sqlite3 in one transaction; brivel-client query writing the
// rows as TSV to a file against sqlite3 writing them to a file. Every reference runs at the server's settings
// (WAL, synchronous=NORMAL). Login is timed apart and kept out of every ratio. Each figure is the median of
// five rounds. Then fetch3m (see Fetch3m.h). Last line: "ratios: fetch=.. fetchcpu=.. fetchfloor=.. apply=..
// tsv=.. fetch3m=..".
#include <sys/resource.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "appserver/core/Database.h"
#include "appserver/core/ServerCore.h"
#include "appserver/core/SqlValues.h"
#include "appserver/server/ServerHost.h"
#include "bench/appserver/Fetch3m.h"
#include "data/USClientDataSet.h"
#include "data/USDCOMConnection.h"
#include "platform/db/TField.h"

using namespace brivel::appserver;

namespace {

constexpr int kModified = 1000;
constexpr int kRounds = 5;
const char* const kPassword = "clave-bench";
// The server's own settings, for every sqlite3 reference.
const char* const kPragmas =
    ".output /dev/null\nPRAGMA journal_mode=WAL;\n.output stdout\nPRAGMA synchronous=NORMAL;\n";

const char* const kSelect =
    "SELECT "
    "ACT_USUA,ACT_HORA,ACT_ESTA,COD_EMPR,CAS_CONT,ADJ_GUID,RMT_LOGE,COD_RETO,MEN_RETO,RAD_DOCU,EXP_DOCU,"
    "CAST(IDE_DOCU as varchar) "
    "IDE_DOCU,IDE_UPFL,TIP_DOCU,SER_PAVI,SUB_PAVI,DEP_PAVI,CON_PAVI,PAI_PAVI,DTO_PAVI,"
    "MPI_PAVI,COD_USUA,NOM_FILE,FEC_TRAN FROM GN_LGPAV";

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Wall and CPU milliseconds of one round.
struct Cost {
  double wall = 0;
  double cpu = 0;
};

double CpuMs(int who) {
  rusage u{};
  getrusage(who, &u);
  return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// Medians of kRounds rounds.
Cost Median(const std::function<Cost()>& run) {
  std::vector<double> wall, cpu;
  for (int i = 0; i < kRounds; ++i) {
    const Cost c = run();
    wall.push_back(c.wall);
    cpu.push_back(c.cpu);
  }
  return {Median(wall), Median(cpu)};
}

// Runs a program to its end; its CPU is read from the children's usage once it is reaped.
Cost RunProgram(const QString& program, const QStringList& args, const QByteArray& input,
                const QString& outputFile = QProcess::nullDevice()) {
  QProcess p;
  p.setStandardOutputFile(outputFile);
  const double cpu0 = CpuMs(RUSAGE_CHILDREN);
  QElapsedTimer t;
  t.start();
  p.start(program, args);
  if (!input.isNull()) p.write(input);
  p.closeWriteChannel();
  p.waitForFinished(-1);
  const Cost c{t.nsecsElapsed() / 1e6, CpuMs(RUSAGE_CHILDREN) - cpu0};
  if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
    std::fprintf(stderr, "%s falló: %s\n", qPrintable(program), p.readAllStandardError().constData());
  return c;
}

Cost RunSqlite3(const QString& file, const QByteArray& script,
                const QString& outputFile = QProcess::nullDevice()) {
  return RunProgram("sqlite3", {"-separator", "\t", file}, kPragmas + script, outputFile);
}

void Fill(const DatabaseUrl& url, int rowCount) {
  QSqlDatabase db = OpenConnection(url, 10000);
  db.transaction();
  QSqlQuery q(db);
  q.prepare(
      "INSERT INTO GN_LGPAV (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, CAS_CONT, ADJ_GUID, RMT_LOGE, COD_RETO, "
      "MEN_RETO, "
      "RAD_DOCU, EXP_DOCU, IDE_DOCU, IDE_UPFL, TIP_DOCU, SER_PAVI, SUB_PAVI, DEP_PAVI, CON_PAVI, PAI_PAVI, "
      "DTO_PAVI, "
      "MPI_PAVI, COD_USUA, NOM_FILE, FEC_TRAN) VALUES (?, ?, 'A', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
      "?, ?, ?, "
      "?, ?, ?, ?)");
  const QDateTime start(QDate(2026, 1, 2), QTime(7, 0));
  for (int i = 1; i <= rowCount; ++i) {
    const bool failed = i % 9 == 0;
    const QVariantList values{
        "INTERFAZ",
        DateTimeText(start.addSecs(i * 61)),
        1 + i % 2,
        40000 + i / 3,
        QStringLiteral("%1-0000-4000-8000-%2").arg(i, 8, 16, QChar('0')).arg(i * 7919, 12, 16, QChar('0')),
        i,
        failed ? 504 : 0,
        failed ? "Tiempo de espera agotado al enviar el documento a Pavik"
               : "Documento radicado correctamente en Pavik",
        2026000000.0 + i,
        QStringLiteral("EXP-%1-%2").arg(1 + i % 2).arg(1000 + i / 7),
        880000000000LL + i * 13,
        i * 10.0 + 1,
        1 + i % 12,
        100 + i % 20,
        1 + i % 8,
        10 + i % 40,
        5,
        169,
        11,
        11001,
        "INTERFAZ",
        QStringLiteral("contrato_arrendamiento_%1.pdf").arg(i, 6, 10, QChar('0')),
        DateTimeText(start.addSecs(i * 61 - 30))};
    for (int v = 0; v < values.size(); ++v) q.bindValue(v, values[v]);
    q.exec();
  }
  // The log is read-only for every provider: apply is measured on the tree nodes.
  QSqlQuery tree(db);
  tree.prepare(
      "INSERT INTO GN_ARBOL (COD_EMPR, COD_ARBO, IDE_ARBO, NOM_ARBO, CAN_NIVE) VALUES (?, 1, ?, ?, 3)");
  for (int i = 1; i <= kModified; ++i) {
    tree.bindValue(0, 1 + i % 2);
    tree.bindValue(1, i);
    tree.bindValue(2, QStringLiteral("Nodo %1").arg(i));
    tree.exec();
  }
  db.commit();
  q = QSqlQuery();
  tree = QSqlQuery();
  CloseConnection(db);
}

QByteArray UpdateScript(int round) {
  QByteArray script = "BEGIN;\n";
  for (int i = 1; i <= kModified; ++i) {
    script += QStringLiteral(
                  "UPDATE GN_ARBOL SET NOM_ARBO = 'Reintento %1 del nodo %2' WHERE COD_EMPR = %3 AND "
                  "COD_ARBO = 1 AND IDE_ARBO = %2;\n")
                  .arg(round)
                  .arg(i)
                  .arg(1 + i % 2)
                  .toUtf8();
  }
  return script + "COMMIT;\n";
}

// bench-appserver --only fetch|apply|tsv|fetch3m runs that part alone (its ratios; the others print 0).
bool Runs(const QStringList& args, const char* part) {
  const int at = args.indexOf("--only");
  return at < 0 || args.value(at + 1) == QLatin1String(part);
}

int RowsOption(const QStringList& args) {
  const int at = args.indexOf("--rows");
  if (at < 0) return 100000;
  const int rows = args.value(at + 1).toInt();
  return std::max(rows, kModified);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int rowCount = RowsOption(app.arguments());
  const QString bin = QCoreApplication::applicationDirPath();
  QTemporaryDir dir;
  const QString file = dir.filePath("bench.db");
  ServerSettings settings;
  settings.databaseUrl = "sqlite:" + file;
  settings.log = [](const QString&) {};
  settings.createDatabase = true;  // the run's own new database
  ServerCore core(settings);
  core.AddCompany(1, "Miravel Andina", "MAN", 900123456, {}, true);
  core.AddCompany(2, "Miravel Caribe", "MCA", 900654321, {}, false);
  core.AddUser("BENCH", "Medición", kPassword, "D");
  core.GrantCompany("BENCH", 1, "D", "SSSSSSSSS");
  core.GrantCompany("BENCH", 2, "D", "SSSSSSSSS");
  Fill(core.Url(), rowCount);
  ListenOptions listen;
  listen.listen = "127.0.0.1:0";
  ServerHost host(core, listen);

  SDCOMConnection connection;
  QElapsedTimer loginTimer;
  loginTimer.start();
  if (!brivel::bench::LogIn(connection, host.Address(), kPassword)) {
    std::fprintf(stderr, "no se pudo iniciar sesión\n");
    return 1;
  }
  const double loginMs = loginTimer.nsecsElapsed() / 1e6;

  const QByteArray select = QByteArray(kSelect) + ";\n";
  const bool fetch = Runs(app.arguments(), "fetch");
  const Cost sqliteFetch = !fetch ? Cost{} : Median([&] { return RunSqlite3(file, select); });
  const Cost floorFetch = !fetch ? Cost{} : Median([&] {
    return RunProgram(bin + "/appserver-floor", {file, kSelect}, {});
  });
  int rows = 0;
  const Cost serverFetch = !fetch ? Cost{} : Median([&] {
    SClientDataSet data;
    data.SetRemoteServer(&connection);
    data.SetProviderName("SPrvdrGnLgpav");
    data.SetCommandText(kSelect);
    const double cpu0 = CpuMs(RUSAGE_SELF);
    QElapsedTimer t;
    t.start();
    data.Open();
    rows = data.RecordCount();
    return Cost{t.nsecsElapsed() / 1e6, CpuMs(RUSAGE_SELF) - cpu0};
  });

  int round = 0;
  const bool apply = Runs(app.arguments(), "apply");
  const Cost sqliteApply = !apply ? Cost{} : Median([&] { return RunSqlite3(file, UpdateScript(++round)); });
  const Cost serverApply = !apply ? Cost{} : Median([&] {
    SClientDataSet data;
    data.SetRemoteServer(&connection);
    data.SetProviderName("DtsPTemporal");
    data.SetAutoApply(false);
    data.SetCommandText(QStringLiteral("SELECT * FROM GN_ARBOL WHERE IDE_ARBO <= %1").arg(kModified));
    data.Open();
    ++round;
    for (data.First(); !data.Eof(); data.Next()) {
      data.Edit();
      data.FieldByName("NOM_ARBO")
          ->SetAsString(QStringLiteral("Reintento %1 del nodo %2")
                            .arg(round)
                            .arg(data.FieldByName("IDE_ARBO")->AsString()));
      data.Post();
    }
    QElapsedTimer t;
    t.start();
    const int errors = data.ApplyUpdates(-1);
    const double ms = t.nsecsElapsed() / 1e6;
    if (errors != 0) std::fprintf(stderr, "%d registros rechazados\n", errors);
    return Cost{ms, 0};
  });

  // brivel-client logs in on every run: a run of `login` alone is taken off the query's time.
  const QString client = bin + "/brivel-client";
  const QStringList credentials{"--server", host.Address(), "--user", "BENCH", "--password", kPassword};
  const QString tsvFile = dir.filePath("filas.tsv");
  const bool tsv = Runs(app.arguments(), "tsv");
  const Cost sqliteTsv = !tsv ? Cost{} : Median([&] { return RunSqlite3(file, select, tsvFile); });
  const Cost clientLogin =
      !tsv ? Cost{} : Median([&] { return RunProgram(client, credentials + QStringList{"login"}, {}); });
  const Cost clientTsv = !tsv ? Cost{} : Median([&] {
    Cost c = RunProgram(client, credentials + QStringList{"query", "SPrvdrGnLgpav", kSelect}, {}, tsvFile);
    c.wall -= clientLogin.wall;
    return c;
  });

  const bool fetch3m = Runs(app.arguments(), "fetch3m");
  const brivel::bench::Fetch3m big =
      !fetch3m ? brivel::bench::Fetch3m{} : brivel::bench::MeasureFetch3m(kSelect, kPragmas, kRounds);

  QTextStream out(stdout);
  out << "login: " << loginMs << " ms (fuera de las razones)\n";
  out << "fetch: " << rows << " filas; servidor " << serverFetch.wall << " ms (CPU " << serverFetch.cpu
      << " ms), sqlite3 " << sqliteFetch.wall << " ms (CPU " << sqliteFetch.cpu << " ms), piso C "
      << floorFetch.wall << " ms\n";
  out << "apply: " << kModified << " filas; servidor " << serverApply.wall << " ms, sqlite3 "
      << sqliteApply.wall << " ms\n";
  out << "tsv: brivel-client " << clientTsv.wall << " ms (sin su login de " << clientLogin.wall
      << " ms), sqlite3 " << sqliteTsv.wall << " ms\n";
  out << "fetch3m: " << big.rows << " filas con los valores por omisión del servidor; servidor "
      << big.serverMs << " ms, sqlite3 " << big.sqliteMs << " ms\n";
  auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
  out << QStringLiteral("ratios: fetch=%1 fetchcpu=%2 fetchfloor=%3 apply=%4 tsv=%5 fetch3m=%6\n")
             .arg(ratio(serverFetch.wall, sqliteFetch.wall), 0, 'f', 2)
             .arg(ratio(serverFetch.cpu, sqliteFetch.cpu), 0, 'f', 2)
             .arg(ratio(serverFetch.wall, floorFetch.wall), 0, 'f', 2)
             .arg(ratio(serverApply.wall, sqliteApply.wall), 0, 'f', 2)
             .arg(ratio(clientTsv.wall, sqliteTsv.wall), 0, 'f', 2)
             .arg(big.Ratio(), 0, 'f', 2);
  return 0;
}
