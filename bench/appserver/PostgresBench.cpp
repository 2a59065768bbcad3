/*
 * Hosts the server inside the calling process over a fresh PostgreSQL database, logs a client in,
 * and divides the medians of its reads and updates by those of external programs doing the same
 * work. The tables are filled before the host listens, and the references connect to the same
 * database with the scope script ahead of their statements. A second entry point starts the
 * program again as a child process with --postgres-only and turns the ratios the child prints back
 * into entries of the caller's list.
 */
#include "bench/appserver/PostgresBench.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTextStream>
#include <cstdio>

#include "appserver/core/ServerCore.h"
#include "appserver/core/SqlText.h"
#include "appserver/server/ServerHost.h"
#include "bench/appserver/BenchData.h"
#include "tests/support/PostgresTestDatabase.h"

namespace brivel::bench {

using namespace brivel::appserver;

namespace {

// What the server sets on a session's connection before its statements: the scope of BENCH's two
// companies and the session role, here for the references.
const char* const kScope =
    "SELECT brivel_entrar('BENCH', '{1,2}'::integer[], 'referencia-de-la-medicion');\n"
    "SET ROLE brivel_sesion;\n";

// The script goes in on standard input ("-f -"). -X keeps a personal psqlrc out of the timing, and
// ON_ERROR_STOP makes psql end with a non-zero status at the first failing statement.
Cost RunPsql(const QString& url, const QByteArray& script) {
  return RunProgram("psql", {"-X", "-q", "-v", "ON_ERROR_STOP=1", "-d", url, "-f", "-"}, script);
}

}  // namespace

void RunPostgres(const QString& serverUrl, int rows, Ratios& ratios) {
  const QString url = brivel::testing::NewPostgresTestDatabase(serverUrl);
  QTemporaryDir dir;
  ServerSettings settings;
  settings.databaseUrl = url;
  settings.keyFile = dir.filePath("server.key");
  settings.log = [](const QString&) {};
  ServerCore core(settings);
  AddCompaniesAndUser(core);
  // The rows are loaded through the owner's URL, not the server's login role.
  Fill(DatabaseUrl::Parse(brivel::testing::PostgresOwnerUrl(url)), rows);
  ListenOptions listen;
  listen.listen = "127.0.0.1:0";
  ServerHost host(core, listen);
  SDCOMConnection connection;
  double loginMs = 0;
  if (!Login(connection, host.Address(), &loginMs)) {
    std::fprintf(stderr, "no se pudo iniciar sesión en PostgreSQL\n");
    return;
  }

  // The text the server runs for the client's SELECT, scoped to BENCH's companies.
  ReadScope scope;
  // These companies and this user repeat the ones in kScope, so change both together or the
  // references may read other rows than the server.
  scope.companies = {1, 2};
  scope.user = "BENCH";
  scope.secretsByFunction = true;
  const QString scoped = PrepareSelect(kSelect, core.Tables(), scope).sql;
  const QByteArray reading = QByteArray(kScope) + "START TRANSACTION READ ONLY;\n";

  const QString bin = QCoreApplication::applicationDirPath();
  const Cost libpq = Median([&] {
    return RunProgram(bin + "/appserver-pgfloor", {url, reading, scoped}, {});
  });
  // The SELECT sits inside COPY's parentheses, so it must not end in a semicolon. Unlike the apply
  // figures, this time keeps psql's start.
  const Cost copy =
      Median([&] { return RunPsql(url, reading + "COPY (" + scoped.toUtf8() + ") TO STDOUT;\n"); });
  int fetched = 0;
  const Cost server = Median([&] { return OpenLog(connection, &fetched); });

  // psql's start and connection are timed alone and taken off its apply.
  int round = 0;
  const Cost psqlStart = Median([&] { return RunPsql(url, QByteArray(kScope) + "BEGIN;\nCOMMIT;\n"); });
  const Cost psqlApply = Median([&] {
    Cost c = RunPsql(url, QByteArray(kScope) + UpdateScript(++round));
    c.wall -= psqlStart.wall;
    return c;
  });
  // The counter carries on from psql's rounds instead of starting again, so no update script
  // shares a number with an earlier one.
  const Cost serverApply = Median([&] { return ApplyNodes(connection, ++round); });

  QTextStream out(stdout);
  out << "postgresql: login " << loginMs << " ms (fuera de las razones)\n";
  out << "pgfetch: " << fetched << " filas; servidor " << server.wall << " ms (CPU " << server.cpu
      << " ms), libpq fila a fila " << libpq.wall << " ms, psql COPY " << copy.wall << " ms\n";
  out << "pgapply: " << kModified << " filas; servidor " << serverApply.wall << " ms, psql " << psqlApply.wall
      << " ms (sin su arranque de " << psqlStart.wall << " ms)\n";
  out.flush();
  ratios.push_back({"pgfetch", Ratio(server.wall, libpq.wall)});
  ratios.push_back({"pgcopy", Ratio(server.wall, copy.wall)});
  ratios.push_back({"pgapply", Ratio(serverApply.wall, psqlApply.wall)});
}

bool RunPostgresOnOwnCluster(const QString& program, int rows, Ratios& ratios) {
  QProcess child;
  child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  child.start("bash", {QStringLiteral(BRIVEL_SOURCE_DIR "/scripts/with-postgres"), program, "--postgres-only",
                       "--rows", QString::number(rows)});
  child.waitForFinished(-1);
  const QList<QByteArray> lines = child.readAllStandardOutput().split('\n');
  // Status 3 means PostgreSQL is not installed; it is tested before the output is parsed, so
  // nothing is appended.
  if (child.exitCode() == 3) {
    std::printf("postgresql: omitido (PostgreSQL no está instalado)\n");
    return false;
  }
  for (const QByteArray& line : lines) {
    if (!line.startsWith("ratios:")) {
      if (!line.isEmpty()) std::printf("%s\n", line.constData());
      continue;
    }
    // "ratios:" is seven characters long: "ratios: pgfetch=1.20 pgcopy=2.00" leaves two pairs, and
    // the first splits at index 7 into pgfetch and 1.20. The line itself is not echoed, since its
    // values go to the caller's list.
    for (const QByteArray& pair : line.mid(7).trimmed().split(' ')) {
      const int eq = pair.indexOf('=');
      if (eq > 0) ratios.push_back({QString::fromUtf8(pair.left(eq)), pair.mid(eq + 1).toDouble()});
    }
  }
  if (child.exitCode() != 0) std::fprintf(stderr, "la parte de PostgreSQL falló\n");
  return child.exitCode() == 0;
}

}  // namespace brivel::bench
