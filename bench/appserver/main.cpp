// bench-appserver [--rows N] [--only fetch|apply|tsv] [--db postgresql://...]
// SQLite: N GN_LGPAV rows (default 1,000,000, realistic values: see BenchData) opened through the
// server (gRPC on 127.0.0.1) into an SClientDataSet, against the sqlite3 shell reading the same
// SELECT with -separator TAB into /dev/null (wall and CPU) and against appserver-floor, a C-API
// loop that steps every row and reads every column; ApplyUpdates of 1,000 modified GN_ARBOL rows
// (the log itself is read-only) against the same UPDATEs run by sqlite3 in one transaction, the
// shell's start timed alone and taken off; brivel-client query writing the rows as TSV to a file
// against sqlite3 writing them to a file. Every reference runs at the server's settings (WAL,
// synchronous=NORMAL).
// PostgreSQL (see PostgresBench): with no --db, on a throw-away cluster started as the tests
// start theirs (skipped with a message when PostgreSQL is not installed); --db runs that part
// alone on the given cluster. Login is timed apart and kept out of every ratio; each figure is the
// median of five rounds. Then fetch3m (see Fetch3m.h). Last line: "ratios: fetch=.. fetchcpu=..
// fetchfloor=.. apply=.. tsv=.. fetch3m=.. pgfetch=.. pgcopy=.. pgapply=..".
#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <cstdio>

#include "appserver/core/ServerCore.h"
#include "appserver/server/ServerHost.h"
#include "bench/appserver/BenchData.h"
#include "bench/appserver/BenchRun.h"
#include "bench/appserver/Fetch3m.h"
#include "bench/appserver/PostgresBench.h"
#include "rtl/Exceptions.h"

using namespace brivel::appserver;
using namespace brivel::bench;

namespace {

// The server's own settings, for every sqlite3 reference.
const char* const kPragmas =
    ".output /dev/null\nPRAGMA journal_mode=WAL;\n.output stdout\nPRAGMA synchronous=NORMAL;\n";

Cost RunSqlite3(const QString& file, const QByteArray& script,
                const QString& outputFile = QProcess::nullDevice()) {
  return RunProgram("sqlite3", {"-separator", "\t", file}, kPragmas + script, outputFile);
}

// bench-appserver --only fetch|apply|tsv|fetch3m runs that part alone (its ratios; the others print 0).
bool Runs(const QStringList& args, const char* part) {
  const int at = args.indexOf("--only");
  // Without --only every part runs. With --only and no name after it, value gives an empty string
  // and no part runs.
  return at < 0 || args.value(at + 1) == QLatin1String(part);
}

int RowsOption(const QStringList& args) {
  const int at = args.indexOf("--rows");
  if (at < 0) return 1000000;
  const int rows = args.value(at + 1).toInt();
  return std::max(rows, kModified);
}

void RunSqlite(const QStringList& args, int rowCount, Ratios& ratios) {
  const QString bin = QCoreApplication::applicationDirPath();
  QTemporaryDir dir;
  const QString file = dir.filePath("bench.db");
  ServerSettings settings;
  settings.databaseUrl = "sqlite:" + file;
  settings.log = [](const QString&) {};
  settings.createDatabase = true;  // the run's own new database
  ServerCore core(settings);
  AddCompaniesAndUser(core);
  Fill(core.Url(), rowCount);
  ListenOptions listen;
  listen.listen = "127.0.0.1:0";
  ServerHost host(core, listen);
  SDCOMConnection connection;
  double loginMs = 0;
  if (!Login(connection, host.Address(), &loginMs)) throw rtl::EDatabaseError("no se pudo iniciar sesión");

  const QByteArray select = QByteArray(kSelect) + ";\n";
  const bool fetch = Runs(args, "fetch");
  const Cost sqliteFetch = !fetch ? Cost{} : Median([&] { return RunSqlite3(file, select); });
  const Cost floorFetch = !fetch ? Cost{} : Median([&] {
    return RunProgram(bin + "/appserver-floor", {file, kSelect}, {});
  });
  int rows = 0;
  const Cost serverFetch = !fetch ? Cost{} : Median([&] { return OpenLog(connection, &rows); });

  int round = 0;
  const bool apply = Runs(args, "apply");
  const Cost sqliteStart = !apply ? Cost{} : Median([&] { return RunSqlite3(file, "BEGIN;\nCOMMIT;\n"); });
  const Cost sqliteApply = !apply ? Cost{} : Median([&] {
    Cost c = RunSqlite3(file, UpdateScript(++round));
    c.wall -= sqliteStart.wall;
    return c;
  });
  const Cost serverApply = !apply ? Cost{} : Median([&] { return ApplyNodes(connection, ++round); });

  // brivel-client logs in on every run: a run of `login` alone is taken off the query's time.
  const QString client = bin + "/brivel-client";
  const QStringList credentials{"--server", host.Address(), "--user", "BENCH", "--password", kPassword};
  const QString tsvFile = dir.filePath("filas.tsv");
  const bool tsv = Runs(args, "tsv");
  const Cost sqliteTsv = !tsv ? Cost{} : Median([&] { return RunSqlite3(file, select, tsvFile); });
  const Cost clientLogin =
      !tsv ? Cost{} : Median([&] { return RunProgram(client, credentials + QStringList{"login"}, {}); });
  const Cost clientTsv = !tsv ? Cost{} : Median([&] {
    Cost c = RunProgram(client, credentials + QStringList{"query", "SPrvdrGnLgpav", kSelect}, {}, tsvFile);
    c.wall -= clientLogin.wall;
    return c;
  });

  QTextStream out(stdout);
  out << "login: " << loginMs << " ms (fuera de las razones)\n";
  out << "fetch: " << rows << " filas; servidor " << serverFetch.wall << " ms (CPU " << serverFetch.cpu
      << " ms), sqlite3 " << sqliteFetch.wall << " ms (CPU " << sqliteFetch.cpu << " ms), piso C "
      << floorFetch.wall << " ms\n";
  out << "apply: " << kModified << " filas; servidor " << serverApply.wall << " ms, sqlite3 "
      << sqliteApply.wall << " ms (sin su arranque de " << sqliteStart.wall << " ms)\n";
  out << "tsv: brivel-client " << clientTsv.wall << " ms (sin su login de " << clientLogin.wall
      << " ms), sqlite3 " << sqliteTsv.wall << " ms\n";
  ratios.push_back({"fetch", Ratio(serverFetch.wall, sqliteFetch.wall)});
  ratios.push_back({"fetchcpu", Ratio(serverFetch.cpu, sqliteFetch.cpu)});
  ratios.push_back({"fetchfloor", Ratio(serverFetch.wall, floorFetch.wall)});
  ratios.push_back({"apply", Ratio(serverApply.wall, sqliteApply.wall)});
  ratios.push_back({"tsv", Ratio(clientTsv.wall, sqliteTsv.wall)});
}

// Three million rows at the server's default settings (see Fetch3m.h).
void RunFetch3m(Ratios& ratios) {
  const brivel::bench::Fetch3m big = brivel::bench::MeasureFetch3m(kSelect, kPragmas, kRounds);
  QTextStream(stdout) << "fetch3m: " << big.rows << " filas con los valores por omisión del servidor; servidor "
                      << big.serverMs << " ms, sqlite3 " << big.sqliteMs << " ms\n";
  ratios.push_back({"fetch3m", big.Ratio()});
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  const int rowCount = RowsOption(args);
  const int db = args.indexOf("--db");
  Ratios ratios;
  try {
    if (args.contains("--postgres-only")) {
      RunPostgres(qEnvironmentVariable("BRIVEL_PG_URL"), rowCount, ratios);
    } else if (db >= 0) {
      RunPostgres(args.value(db + 1), rowCount, ratios);
    } else {
      RunSqlite(args, rowCount, ratios);
      if (Runs(args, "fetch3m")) RunFetch3m(ratios);
      RunPostgresOnOwnCluster(app.applicationFilePath(), rowCount, ratios);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench-appserver: %s\n", e.what());
    return 1;
  }
  std::printf("%s\n", qPrintable(RatiosLine(ratios)));
  return 0;
}
