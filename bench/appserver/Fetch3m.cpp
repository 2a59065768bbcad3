/*
 * Compares fetching three million log rows through the application server with reading them
 * through the sqlite3 shell, on one temporary database. ServerCore creates the schema and the
 * login data, the shell fills the log, and a host in this process then serves a client that logs
 * in once. Each round times the shell and then the client's Open, and the medians of both are
 * returned. If the fill, the login or a fetch fails, a message is printed and the result comes
 * back without medians.
 */
#include "bench/appserver/Fetch3m.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "appserver/core/ServerCore.h"
#include "appserver/server/ServerHost.h"
#include "bench/appserver/BenchData.h"
#include "bench/appserver/BenchRun.h"
#include "data/USClientDataSet.h"
#include "data/USDCOMConnection.h"
#include "rtl/Exceptions.h"

namespace brivel::bench {

namespace {

constexpr int kRows = 3000000;

// Realistic rows written by the shell itself (a client insert of three million rows would take
// longer than the measurement): second-resolution times, accents, NULLs in several columns.
QByteArray FillScript() {
  // The recursive query counts from 1 to kRows and each number becomes one row. Row 45 is a
  // multiple of 9 and of 5, so it has code 504, the timeout message and no RAD_DOCU. FEC_TRAN
  // falls 30 to 34 seconds before ACT_HORA.
  return QByteArrayLiteral(
             "BEGIN;\n"
             "INSERT INTO GN_LGPAV (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, CAS_CONT, ADJ_GUID, RMT_LOGE, "
             "COD_RETO, MEN_RETO, RAD_DOCU, EXP_DOCU, IDE_DOCU, IDE_UPFL, TIP_DOCU, SER_PAVI, SUB_PAVI, "
             "DEP_PAVI, CON_PAVI, PAI_PAVI, DTO_PAVI, MPI_PAVI, COD_USUA, NOM_FILE, FEC_TRAN) "
             "WITH RECURSIVE K(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM K WHERE I < ") +
         QByteArray::number(kRows) +
         QByteArrayLiteral(
             ") SELECT 'INTERFAZ', strftime('%Y-%m-%d %H:%M:%S', 1767337200 + I * 7 + I % 5, 'unixepoch'), "
             "'A', 1 + I % 2, CASE WHEN I % 4 = 0 THEN NULL ELSE 40000 + I / 3 END, "
             "printf('%08x-0000-4000-8000-%012x', I, I * 7919), I, CASE WHEN I % 9 = 0 THEN 504 ELSE 0 END, "
             "CASE WHEN I % 9 = 0 THEN 'Tiempo de espera agotado al enviar el documento a Pavik' "
             "ELSE 'Documento radicado correctamente en Pavik: año ' || (2020 + I % 7) || ', sesión n.º ' || "
             "I "
             "END, CASE WHEN I % 5 = 0 THEN NULL ELSE 2026000000.0 + I END, "
             "printf('EXP-%d-%d', 1 + I % 2, 1000 + I / 7), 880000000000 + I * 13, I * 10.0 + 1, 1 + I % 12, "
             "100 + I % 20, 1 + I % 8, 10 + I % 40, 5, 169, 11, 11001, CASE WHEN I % 3 = 0 THEN NULL ELSE "
             "'INTERFAZ' END, printf('contrato_año_%06d.pdf', I), "
             "strftime('%Y-%m-%d %H:%M:%S', 1767337170 + I * 7, 'unixepoch') FROM K;\n"
             "COMMIT;\n");
}

// No values, as when rounds is 0, give 0 instead of reading past the vector.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Runs the shell on `file`; its wall milliseconds, or -1 when it failed.
double RunShell(const QString& file, const QByteArray& script) {
  QProcess p;
  // The shell still formats every row; only its output is thrown away, so that work is part of the
  // time.
  p.setStandardOutputFile(QProcess::nullDevice());
  QElapsedTimer t;
  t.start();
  p.start("sqlite3", {"-separator", "\t", file});
  p.write(script);
  // End of input is what makes the shell finish; without it the wait below, which has no time
  // limit, would not return.
  p.closeWriteChannel();
  p.waitForFinished(-1);
  if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
    std::fprintf(stderr, "fetch3m: sqlite3 falló: %s\n", p.readAllStandardError().constData());
    return -1;
  }
  return t.nsecsElapsed() / 1e6;
}

}  // namespace

Fetch3m MeasureFetch3m(const char* select, const char* sqlitePragmas, int rounds) {
  Fetch3m out;
  // Declared before core and host, so the directory is deleted only after both are gone.
  QTemporaryDir dir;
  const QString file = dir.filePath("bench3m.db");
  appserver::ServerSettings settings;  // the defaults, the per-call result limit among them
  settings.databaseUrl = "sqlite:" + file;
  settings.log = [](const QString&) {};
  // The file does not exist yet in the new directory, and the server refuses a missing one unless
  // this is set.
  settings.createDatabase = true;
  appserver::ServerCore core(settings);
  core.AddCompany(1, "Miravel Andina", "MAN", 900123456, {}, true);
  core.AddCompany(2, "Miravel Caribe", "MCA", 900654321, {}, false);
  core.AddUser("BENCH", "Medición", kPassword, "D");
  core.GrantCompany("BENCH", 1, "D", "SSSSSSSSS");
  core.GrantCompany("BENCH", 2, "D", "SSSSSSSSS");
  // Needs the table core has just created, and runs before the host starts, so no client reads a
  // partly filled log.
  if (RunShell(file, FillScript()) < 0) return out;
  appserver::ListenOptions listen;
  // Port 0 lets the system choose a free one; host.Address() below tells the client which.
  listen.listen = "127.0.0.1:0";
  appserver::ServerHost host(core, listen);
  SDCOMConnection connection;
  double loginMs = 0;
  if (!Login(connection, host.Address(), &loginMs)) {
    std::fprintf(stderr, "fetch3m: no se pudo iniciar sesión\n");
    return out;
  }
  std::vector<double> server, shell;
  const QByteArray script = QByteArray(sqlitePragmas) + select + ";\n";
  for (int i = 0; i < rounds; ++i) {
    // Shell and server alternate, so a change in the machine's load or file cache during the run
    // tends to touch both. The shell's time includes starting the process.
    shell.push_back(RunShell(file, script));
    // A new dataset each round starts empty, and its setup stays outside the timer.
    SClientDataSet data;
    data.SetRemoteServer(&connection);
    data.SetProviderName("SPrvdrGnLgpav");
    data.SetCommandText(select);
    QElapsedTimer t;
    t.start();
    try {
      data.Open();
    } catch (const rtl::Exception& e) {
      std::fprintf(stderr, "fetch3m: %s\n", qPrintable(e.Message()));
      return out;
    }
    server.push_back(t.nsecsElapsed() / 1e6);
    // Counted after the time is taken; the last completed round's number remains.
    out.rows = data.RecordCount();
  }
  out.serverMs = Median(server);
  out.sqliteMs = Median(shell);
  return out;
}

}  // namespace brivel::bench
