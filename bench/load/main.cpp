// brivel-load: many clients at once against real application-server processes on loopback.
// Each client logs in and, until the time is up, mixes provider queries (half), applies that
// add one to a shared counter row read just before (three in ten: the server refuses a counter
// changed meanwhile, so a refused apply is a conflict, not an error) and method calls.
// Runs: one server on SQLite; with a PostgreSQL URL (--pg or BRIVEL_PG_URL) one server on it, then
// two servers over one database with the clients spread across both and the second server
// killed halfway. Prints p50/p99 latency per kind, errors, lost updates (accepted increments the
// counters do not hold) and the server's resident memory after warm-up and at the end.
// Last line: "ratios: memory=..." (end over warm-up, per run).
// `--seed URL KEYFILE` only makes such a database; `--attach HOST:PORT [--acks FILE]` runs only the
// clients against a server already on one, writing a line per accepted apply to FILE.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <random>
#include <thread>

#include "appserver/core/Database.h"
#include "appserver/core/ServerCore.h"
#include "rtl/Exceptions.h"
#include "tests/appserver/Fetch.h"
#include "tests/support/PostgresTestDatabase.h"
#include "wire/GrpcAppServer.h"

using namespace brivel;
using namespace brivel::appserver;
using namespace brivel::appserver::testing;

namespace {

constexpr const char* kClassId = "{907B211F-16A9-4557-B3AA-A2F27DB79C17}";
constexpr const char* kProgId = "KGnLgpavBD.KGnLgpav";
constexpr int kCounters = 10;
constexpr int kLogRows = 2000;
constexpr int kWarmUpSeconds = 5;

struct Options {
  int clients = 50;
  int seconds = 60;
  QString pgUrl;
  QString seedUrl;  // --seed URL KEYFILE: only make the run's database there
  QString seedKey;
  QString attach;  // --attach HOST:PORT: the clients only, against a server already running
  QString acks;    // --acks FILE: one line per accepted apply, written as its reply arrives
};

// The accepted applies as they are acknowledged, for a check made from outside while they run.
class AckLog {
 public:
  explicit AckLog(const QString& path) : file_(path) {
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
      throw rtl::EInOutError(QStringLiteral("No se pudo escribir %1").arg(path));
  }
  void Accepted(int counter) {
    std::lock_guard lock(mutex_);
    file_.write(QByteArray::number(counter) + '\n');
  }

 private:
  std::mutex mutex_;
  QFile file_;
};

// bin/brivel-appserver on 127.0.0.1 and a free port.
class Server {
 public:
  Server(const QString& url, const QString& keyFile) {
    process_.setProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/brivel-appserver"));
    process_.setArguments({"--listen", "127.0.0.1:0", "--db", url, "--key-file", keyFile});
    process_.setProcessChannelMode(QProcess::SeparateChannels);
    process_.setStandardErrorFile(qEnvironmentVariableIsSet("BRIVEL_LOAD_SERVER_LOG") ? qEnvironmentVariable("BRIVEL_LOAD_SERVER_LOG") : QProcess::nullDevice(), QIODevice::Append);
    process_.start();
    process_.waitForStarted(5000);
    while (process_.state() == QProcess::Running && !process_.canReadLine()) process_.waitForReadyRead(100);
    address_ = QString::fromUtf8(process_.readLine()).trimmed().section(' ', -1);
    if (address_.isEmpty()) throw rtl::Exception(QStringLiteral("el servidor no arrancó"));
  }
  ~Server() { Kill(); }
  void Kill() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.kill();
    process_.waitForFinished(5000);
  }
  const QString& Address() const { return address_; }
  // Resident memory in KiB, from /proc.
  long ResidentKiB() const {
    QFile status(QStringLiteral("/proc/%1/status").arg(process_.processId()));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
      if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
  }

 private:
  QProcess process_;
  QString address_;
};

QVariant Scalar(const DatabaseUrl& url, const QString& sql) {
  QSqlDatabase db = OpenConnection(url, 10000);
  QVariant value;
  {
    QSqlQuery q(db);
    if (q.exec(sql) && q.next()) value = q.value(0);
  }
  CloseConnection(db);
  return value;
}

// The schema, one user granted company 1, the counters and some log rows.
void Seed(const QString& url, const QString& keyFile) {
  ServerSettings settings;
  settings.databaseUrl = url;
  settings.keyFile = keyFile;
  settings.log = [](const QString&) {};
  settings.createDatabase = true;  // the run's own new database
  ServerCore core(settings);
  core.AddCompany(1, "Miravel Andina", "MAN", 900123456, {}, true);
  core.AddUser("CARGA", "Carga", "clave-carga", "D");
  core.GrantCompany("CARGA", 1, "D", "SSSSSSSSS");
  QSqlDatabase db = OpenConnection(core.Url(), 10000);
  db.transaction();
  {
    QSqlQuery q(db);
    for (int i = 1; i <= kCounters; ++i)
      q.exec(QStringLiteral("INSERT INTO GN_ARBOL (COD_EMPR, COD_ARBO, IDE_ARBO, NOM_ARBO, CAN_NIVE) VALUES "
                            "(1, %1, 1, 'Contador %1', 0)")
                 .arg(i));
    q.prepare(
        "INSERT INTO GN_LGPAV (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, RMT_LOGE, COD_RETO, MEN_RETO, "
        "NOM_FILE, "
        "FEC_TRAN) VALUES ('INTERFAZ', '2026-12-01 10:00:00', 'A', 1, ?, 0, ?, ?, '2026-12-01 10:00:00')");
    for (int i = 1; i <= kLogRows; ++i) {
      q.bindValue(0, i);
      q.bindValue(1, QStringLiteral("Documento radicado correctamente en Pavik %1").arg(i));
      q.bindValue(2, QStringLiteral("documento_%1.pdf").arg(i));
      q.exec();
    }
  }
  db.commit();
  CloseConnection(db);
}

// A database of the cluster that run-load starts, with the roles of the README.
QString NewPostgresDatabase(const QString& base) {
  return brivel::testing::NewPostgresTestDatabase(base);
}

enum Kind { kQuery, kApply, kCall, kKinds };
const char* const kKindNames[] = {"consulta", "aplicación", "método"};

struct Tally {
  std::vector<double> latencyMs[kKinds];
  long errors = 0;
  long conflicts = 0;
  long accepted = 0;
  long inDoubt = 0;  // applies cut off by their server's death: they may or may not have landed
  QString firstError;
};

// One client's loop until `end`; stops early once `gone` says its server was killed.
void Client(const QString& address, int seed, qint64 endMs, const QElapsedTimer& clock,
            const std::atomic<bool>* gone, Tally& tally, AckLog* acks) {
  std::mt19937 random(seed);
  std::unique_ptr<wire::IAppServer> server;
  const QString counterSql = QStringLiteral("SELECT * FROM GN_ARBOL WHERE COD_EMPR = 1 AND COD_ARBO = :K");
  const QString logSql = QStringLiteral(
      "SELECT RMT_LOGE, COD_RETO, MEN_RETO, NOM_FILE FROM GN_LGPAV WHERE COD_EMPR = :E AND RMT_LOGE BETWEEN "
      ":A AND :B ORDER BY RMT_LOGE");
  while (clock.elapsed() < endMs) {
    const int pick = static_cast<int>(random() % 10);
    const Kind kind = pick < 5 ? kQuery : pick < 8 ? kApply : kCall;
    QElapsedTimer t;
    t.start();
    bool applying = false;
    try {
      if (!server) {
        server = wire::ConnectGrpc(address, kClassId, kProgId);
        QVariantList login{QVariantList{"1", "CARGA", "clave-carga", "D", 1, "KGnLgpav", "127.0.0.1", "TCP"},
                           QVariantList(), QString()};
        if (Call(*server, "ProgramLogin", login).toInt() == 1)
          throw rtl::EDatabaseError(login.value(2).toString());
        t.restart();
      }
      if (kind == kQuery) {
        const int from = 1 + static_cast<int>(random() % (kLogRows - 50));
        Fetch(*server, "DtsPTemporal", logSql,
              {MakeParam("E", wire::FT_INTEGER, 1), MakeParam("A", wire::FT_INTEGER, from),
               MakeParam("B", wire::FT_INTEGER, from + 49)});
      } else if (kind == kApply) {
        const int counter = 1 + static_cast<int>(random() % kCounters);
        const Result r =
            Fetch(*server, "DtsPTemporal", counterSql, {MakeParam("K", wire::FT_INTEGER, counter)});
        const int value = r.Value(0, "CAN_NIVE").toInt();
        applying = true;
        const wire::ApplyReply reply = server->ApplyUpdates(
            MakeApply(r, "DtsPTemporal", counterSql, {Modify(r, 0, {{"CAN_NIVE", value + 1}})}, 0));
        applying = false;
        if (reply.error_count() == 0) {
          ++tally.accepted;
          if (acks) acks->Accepted(counter);
        } else
          ++tally.conflicts;
      } else {
        QVariantList none;
        Call(*server, "BuscarFechaServidor", none);
      }
      tally.latencyMs[kind].push_back(t.nsecsElapsed() / 1e6);
    } catch (const std::exception& e) {
      if (gone && *gone) {  // its server is gone: the run says so, not as an error
        if (applying) ++tally.inDoubt;
        return;
      }
      ++tally.errors;
      if (tally.firstError.isEmpty()) tally.firstError = QString::fromUtf8(e.what());
      server.reset();
    }
  }
}

double Percentile(std::vector<double>& values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<size_t>(p * (values.size() - 1) + 0.5))];
}

struct RunResult {
  QString name;
  double memoryRatio = 0;
};

// Runs `clients` clients over the given servers (client i on server i % n); killAt > 0 kills the
// last server that many ms after the start.
RunResult Run(const QString& name, const DatabaseUrl& url, std::vector<Server*> servers, const Options& o,
              bool killLast) {
  std::printf("== %s: %d clientes, %d s, %zu servidor(es)\n", name.toUtf8().constData(), o.clients, o.seconds,
              servers.size());
  std::fflush(stdout);
  QElapsedTimer clock;
  clock.start();
  const qint64 endMs = (kWarmUpSeconds + o.seconds) * 1000LL;
  std::vector<Tally> tallies(o.clients);
  std::atomic<bool> lastGone{false};
  std::vector<std::thread> threads;
  for (int i = 0; i < o.clients; ++i) {
    const size_t at = i % servers.size();
    const bool onLast = killLast && at == servers.size() - 1;
    threads.emplace_back(Client, servers[at]->Address(), 1000 + i, endMs, std::cref(clock),
                         onLast ? &lastGone : nullptr, std::ref(tallies[i]), nullptr);
  }
  QThread::msleep(kWarmUpSeconds * 1000);
  std::vector<long> warm;
  for (Server* s : servers) warm.push_back(s->ResidentKiB());
  // The first server's memory every ten seconds, to tell a steady level from growth.
  QStringList samples;
  bool killed = false;
  while (clock.elapsed() < endMs) {
    QThread::msleep(std::min<qint64>(10000, std::max<qint64>(1, endMs - clock.elapsed())));
    samples << QString::number(servers.front()->ResidentKiB());
    if (killLast && !killed && clock.elapsed() >= kWarmUpSeconds * 1000LL + o.seconds * 500LL) {
      killed = true;
      lastGone = true;
      servers.back()->Kill();
      std::printf("   segundo servidor terminado a la mitad de la medición\n");
    }
  }
  for (std::thread& t : threads) t.join();
  std::printf("   memoria servidor 1 cada 10 s (KiB): %s\n", samples.join(' ').toUtf8().constData());
  std::vector<long> end;
  for (Server* s : servers) end.push_back(s->ResidentKiB());

  Tally all;
  long survivorErrors = 0;
  for (int i = 0; i < o.clients; ++i) {
    Tally& t = tallies[i];
    for (int k = 0; k < kKinds; ++k)
      all.latencyMs[k].insert(all.latencyMs[k].end(), t.latencyMs[k].begin(), t.latencyMs[k].end());
    all.errors += t.errors;
    all.conflicts += t.conflicts;
    all.accepted += t.accepted;
    all.inDoubt += t.inDoubt;
    if (killLast && static_cast<size_t>(i) % servers.size() != servers.size() - 1) survivorErrors += t.errors;
    if (all.firstError.isEmpty()) all.firstError = t.firstError;
  }
  const long stored = Scalar(url, "SELECT SUM(CAN_NIVE) FROM GN_ARBOL WHERE COD_EMPR = 1").toLongLong();
  long operations = 0;
  for (int k = 0; k < kKinds; ++k) {
    operations += static_cast<long>(all.latencyMs[k].size());
    std::printf("   %-11s n=%-7zu p50=%.2f ms p99=%.2f ms\n", kKindNames[k], all.latencyMs[k].size(),
                Percentile(all.latencyMs[k], 0.50), Percentile(all.latencyMs[k], 0.99));
  }
  // An accepted increment the counters lack is lost; one that landed although its reply was cut off
  // by the server's death is in doubt, never lost.
  const long lost = std::max(0L, all.accepted - stored);
  std::printf(
      "   operaciones=%ld (%.0f/s) errores=%ld conflictos=%ld aplicadas=%ld en_contadores=%ld "
      "perdidas=%ld en_duda=%ld\n",
      operations, operations / double(o.seconds + kWarmUpSeconds), all.errors, all.conflicts, all.accepted,
      stored, lost, all.inDoubt);
  if (killLast) std::printf("   errores de las sesiones del servidor que siguió=%ld\n", survivorErrors);
  if (!all.firstError.isEmpty()) std::printf("   primer error: %s\n", all.firstError.toUtf8().constData());
  RunResult result{name, 0};
  for (size_t s = 0; s < servers.size(); ++s) {
    if (killLast && s == servers.size() - 1) {
      std::printf("   memoria servidor %zu: %ld KiB tras el calentamiento (terminado)\n", s + 1, warm[s]);
      continue;
    }
    const double ratio = warm[s] > 0 ? double(end[s]) / warm[s] : 0;
    std::printf("   memoria servidor %zu: %ld KiB tras el calentamiento, %ld KiB al final (x%.3f)\n", s + 1,
                warm[s], end[s], ratio);
    result.memoryRatio = std::max(result.memoryRatio, ratio);
  }
  std::fflush(stdout);
  return result;
}

// The clients alone against a running server (a database made by --seed), for `o.seconds`;
// returns the number of errors.
long Attach(const Options& o) {
  AckLog acks(o.acks.isEmpty() ? QStringLiteral("/dev/null") : o.acks);
  QElapsedTimer clock;
  clock.start();
  std::vector<Tally> tallies(o.clients);
  std::vector<std::thread> threads;
  for (int i = 0; i < o.clients; ++i)
    threads.emplace_back(Client, o.attach, 1000 + i, o.seconds * 1000LL, std::cref(clock), nullptr,
                         std::ref(tallies[i]), &acks);
  for (std::thread& t : threads) t.join();
  Tally all;
  for (const Tally& t : tallies) {
    all.accepted += t.accepted;
    all.conflicts += t.conflicts;
    all.errors += t.errors;
    if (all.firstError.isEmpty()) all.firstError = t.firstError;
  }
  std::printf("aplicadas=%ld conflictos=%ld errores=%ld\n", all.accepted, all.conflicts, all.errors);
  if (!all.firstError.isEmpty()) std::printf("primer error: %s\n", all.firstError.toUtf8().constData());
  return all.errors;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  Options o;
  o.pgUrl = qEnvironmentVariable("BRIVEL_PG_URL");
  const QStringList args = app.arguments();
  for (int i = 1; i + 1 < args.size(); i += 2) {
    if (args[i] == "--clients") o.clients = std::clamp(args[i + 1].toInt(), 1, 200);
    if (args[i] == "--seconds") o.seconds = std::clamp(args[i + 1].toInt(), 1, 600);
    if (args[i] == "--pg") o.pgUrl = args[i + 1];
    if (args[i] == "--attach") o.attach = args[i + 1];
    if (args[i] == "--acks") o.acks = args[i + 1];
    if (args[i] == "--seed" && i + 2 < args.size()) {
      o.seedUrl = args[i + 1];
      o.seedKey = args[++i + 1];
    }
  }
  try {
    if (!o.seedUrl.isEmpty()) {
      Seed(o.seedUrl, o.seedKey);
      return 0;
    }
    if (!o.attach.isEmpty()) return Attach(o) == 0 ? 0 : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "brivel-load: %s\n", e.what());
    return 1;
  }
  std::vector<RunResult> results;
  try {
    QTemporaryDir dir;
    const QString key = dir.filePath("server.key");
    {
      const QString url = "sqlite:" + dir.filePath("carga.db");
      Seed(url, key);
      Server server(url, key);
      results.push_back(Run("sqlite", DatabaseUrl::Parse(url), {&server}, o, false));
    }
    if (o.pgUrl.isEmpty()) {
      std::printf("== postgresql: omitido (sin --pg ni BRIVEL_PG_URL)\n");
    } else {
      {
        const QString url = NewPostgresDatabase(o.pgUrl);
        Seed(url, key);
        Server server(url, key);
        results.push_back(Run("postgresql", DatabaseUrl::Parse(url), {&server}, o, false));
      }
      const QString url = NewPostgresDatabase(o.pgUrl);
      Seed(url, key);
      Server first(url, key);
      Server second(url, key);
      results.push_back(Run("postgresql-2", DatabaseUrl::Parse(url), {&first, &second}, o, true));
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "brivel-load: %s\n", e.what());
    return 1;
  }
  QStringList ratios;
  for (const RunResult& r : results)
    ratios << QStringLiteral("memory_%1=%2").arg(r.name).arg(r.memoryRatio, 0, 'f', 3);
  std::printf("ratios: %s\n", ratios.join(' ').toUtf8().constData());
  return 0;
}
