/*
 * Times the pieces of a benchmark run and returns each as a Cost. RunProgram measures a child
 * process, while Login, OpenLog and ApplyNodes act as the client over a connection that the caller
 * owns; Login has to succeed before the other two. Median repeats such a measurement, and Ratio
 * and RatiosLine turn results into printable figures.
 */
#include "bench/appserver/BenchRun.h"

#include <sys/resource.h>

#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>

#include "bench/appserver/BenchData.h"
#include "data/USClientDataSet.h"
#include "platform/db/TField.h"

namespace brivel::bench {

namespace {

// Sorts its own copy and needs at least one value. An even count averages the middle two: 1, 2, 4,
// 9 gives 3.
double MedianOf(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace

// Adds user and system time, in milliseconds, since the process began; callers subtract two
// readings.
double CpuMs(int who) {
  rusage u{};
  getrusage(who, &u);
  return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

Cost Median(const std::function<Cost()>& run) {
  std::vector<double> wall, cpu;
  for (int i = 0; i < kRounds; ++i) {
    const Cost c = run();
    wall.push_back(c.wall);
    cpu.push_back(c.cpu);
  }
  // The two medians are taken apart, so wall and CPU may come from different rounds.
  return {MedianOf(wall), MedianOf(cpu)};
}

Cost RunProgram(const QString& program, const QStringList& args, const QByteArray& input,
                const QString& outputFile) {
  QProcess p;
  p.setStandardOutputFile(outputFile);
  const double cpu0 = CpuMs(RUSAGE_CHILDREN);
  QElapsedTimer t;
  t.start();
  p.start(program, args);
  // A null input writes nothing. The channel is closed in either case, so a program reading
  // standard input meets its end instead of waiting forever.
  if (!input.isNull()) p.write(input);
  p.closeWriteChannel();
  p.waitForFinished(-1);
  const Cost c{t.nsecsElapsed() / 1e6, CpuMs(RUSAGE_CHILDREN) - cpu0};
  // A failure is only reported; the time is still returned.
  if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
    std::fprintf(stderr, "%s falló: %s\n", qPrintable(program), p.readAllStandardError().constData());
  return c;
}

bool Login(SDCOMConnection& connection, const QString& address, double* ms) {
  QElapsedTimer t;
  t.start();
  connection.SetComputerName(address);
  connection.SetServerGUID("{907B211F-16A9-4557-B3AA-A2F27DB79C17}");
  connection.SetServerName("KGnLgpavBD.KGnLgpav");
  connection.SetConnected(true);
  QVariantList login{QVariantList{"1", "BENCH", kPassword, "D", 1, "KGnLgpav", "127.0.0.1", "TCP"},
                     QVariantList(), QString()};
  // A result of 1 counts as refusal. The time covers connecting as well as the login.
  const bool ok = connection.Invoke("ProgramLogin", login).toInt() != 1;
  *ms = t.nsecsElapsed() / 1e6;
  return ok;
}

Cost OpenLog(SDCOMConnection& connection, int* rows) {
  SClientDataSet data;
  data.SetRemoteServer(&connection);
  data.SetProviderName("SPrvdrGnLgpav");
  data.SetCommandText(kSelect);
  const double cpu0 = CpuMs(RUSAGE_SELF);
  QElapsedTimer t;
  t.start();
  data.Open();
  *rows = data.RecordCount();
  return Cost{t.nsecsElapsed() / 1e6, CpuMs(RUSAGE_SELF) - cpu0};
}

Cost ApplyNodes(SDCOMConnection& connection, int round) {
  SClientDataSet data;
  data.SetRemoteServer(&connection);
  data.SetProviderName("DtsPTemporal");
  data.SetAutoApply(false);
  data.SetCommandText(QStringLiteral("SELECT * FROM GN_ARBOL WHERE IDE_ARBO <= %1").arg(kModified));
  data.Open();
  for (data.First(); !data.Eof(); data.Next()) {
    data.Edit();
    data.FieldByName("NOM_ARBO")->SetAsString(NodeName(round, data.FieldByName("IDE_ARBO")->AsString()));
    data.Post();
  }
  QElapsedTimer t;
  t.start();
  const int errors = data.ApplyUpdates(-1);
  const double ms = t.nsecsElapsed() / 1e6;
  if (errors != 0) std::fprintf(stderr, "%d registros rechazados\n", errors);
  // CPU is not measured here, so 0 stands in its place.
  return Cost{ms, 0};
}

double Ratio(double a, double b) {
  // A zero or negative divisor gives 0 rather than infinity.
  return b > 0 ? a / b : 0.0;
}

QString RatiosLine(const Ratios& ratios) {
  QString line = QStringLiteral("ratios:");
  for (const auto& [name, value] : ratios) line += QStringLiteral(" %1=%2").arg(name).arg(value, 0, 'f', 2);
  return line;
}

}  // namespace brivel::bench
