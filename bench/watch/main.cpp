// bench-watch, three figures on one SQLite file served by a brivel-appserver process:
//   latency  p99 of the time from an insert's commit, in another process writing 50 rows a second
//            for 60 s, to the row reaching each of 20 watching sessions (WatchRecords), / 1,000 ms;
//   idlecpu  the server process's CPU share while the 20 sessions watch a log nobody writes,
//            over 10 s, / 2 % of one core;
//   worklist the worklist of "Pendientes" over 1,000,000 log rows read through the server (best
//            of three) / the same query stepped through in sqlite3's C API on the same file.
// Prints "ratios: latency=R idlecpu=R worklist=R" as its last line.
// bench-watch --writer FILE FIRST RATE SECONDS OUT is the writing process.
#include <sqlite3.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "appserver/core/ServerCore.h"
#include "module/Worklist.h"
#include "wire/Conversions.h"
#include "wire/GrpcAppServer.h"
#include "wire/IAppServer.h"

using namespace brivel;

namespace {

constexpr int kLogRows = 1'000'000;
constexpr int kWatchers = 20;
constexpr int kRate = 50;
constexpr int kSeconds = 60;
constexpr int kIdleSeconds = 10;
// Above kLogRows, so the sequences the writer inserts (2,000,000 to 2,002,999 at 50 a second for
// 60 s) can't collide with the 1 to 1,000,000 that FillLog stores as RMT_LOGE.
constexpr int kFirstNew = 2'000'000;  // sequences of the written rows
const char* const kPassword = "medicion-1";
const char* const kClassId = "{907B211F-16A9-4557-B3AA-A2F27DB79C17}";
const char* const kProgId = "KGnLgpavBD.KGnLgpav";

// Wall-clock time since the epoch, because main subtracts a commit time taken in the writing
// process from an arrival time taken in this one.
std::int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Accepts SQLITE_ROW and SQLITE_DONE besides SQLITE_OK, so it can wrap a step as well as an open,
// prepare or exec; on any other code it ends the process with status 1.
void Check(int rc, sqlite3* db, const char* what) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(db));
    std::exit(1);
  }
}

sqlite3* Open(const QString& file) {
  sqlite3* db = nullptr;
  Check(sqlite3_open(file.toUtf8().constData(), &db), db, "abrir");
  // Other processes have the same file open, so a call that meets a lock retries for up to 10 s
  // before it reports busy.
  sqlite3_busy_timeout(db, 10000);
  return db;
}

// Text time counted from a fixed start: 7 gives "2026-01-02 07:00:07". FillLog spaces its rows 7 s
// apart and Writer goes on from kLogRows * 7, so written rows are dated after the filled ones.
QByteArray Time(std::int64_t secondsFromStart) {
  return QDateTime(QDate(2026, 1, 2), QTime(7, 0))
      .addSecs(secondsFromStart)
      .toString("yyyy-MM-dd HH:mm:ss")
      .toUtf8();
}

// Three transfers per document, about a third of them failures: some documents end filed, some
// still pending after one or more failures.
void FillLog(const QString& file) {
  sqlite3* db = Open(file);
  // One transaction around the million inserts; in autocommit each row would pay for a commit of
  // its own.
  Check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
  sqlite3_stmt* st = nullptr;
  Check(
      sqlite3_prepare_v2(db,
                         "INSERT INTO GN_LGPAV (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, RMT_LOGE, COD_RETO, "
                         "MEN_RETO, ADJ_GUID, COD_USUA) VALUES ('INTERFAZ', ?, 'A', ?, ?, ?, ?, ?, 'PAVIK')",
                         -1, &st, nullptr),
      db, "prepare");
  for (int i = 1; i <= kLogRows; ++i) {
    // Integer division puts rows 3, 4 and 5 in document 1. The ends are short: document 0 has only
    // rows 1 and 2.
    const int document = i / 3;
    // Unsigned multiplication wraps modulo 2^32, which scatters the codes yet gives the same log
    // on every run. Row 1 hashes to 2654435761, whose remainder 61 is not below 35, so its code is
    // 0; row 2 hashes to 1013904226, remainder 26, not divisible by 3, so its code is 404.
    const unsigned hash = static_cast<unsigned>(i) * 2654435761u;
    const int code = hash % 100 < 35 ? (hash % 3 == 0 ? 504 : 404) : 0;
    const QByteArray time = Time(i * 7);
    const QByteArray message =
        code == 504 ? QByteArray("Timeout after ") + QByteArray::number(20 + hash % 20) + " s on 10.1.2." +
                          QByteArray::number(hash % 250)
        : code == 404 ? "El expediente 'EXP-" + QByteArray::number(document) + "' no existe"
                      : QByteArray("Transferido");
    // Built from the document number alone, so the rows of a document share it: document 10 gives
    // "0000000a-0000-4000-8000-000000000000".
    const QByteArray guid =
        QStringLiteral("%1-0000-4000-8000-000000000000").arg(document, 8, 16, QChar(u'0')).toUtf8();
    sqlite3_bind_text(st, 1, time.constData(), static_cast<int>(time.size()), SQLITE_TRANSIENT);
    // Depends on the document, not the row, so a document stays within one company; 1 and 2 are
    // the companies main adds.
    sqlite3_bind_int(st, 2, 1 + document % 2);
    sqlite3_bind_int(st, 3, i);
    sqlite3_bind_int(st, 4, code);
    sqlite3_bind_text(st, 5, message.constData(), static_cast<int>(message.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 6, guid.constData(), static_cast<int>(guid.size()), SQLITE_TRANSIENT);
    Check(sqlite3_step(st), db, "insert");
    // The statement must be reset before its parameters can be bound again for the next row.
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  Check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
  // Gathers planner statistics once the rows are in; they are stored in the file, so they are
  // there for the server and for the direct query alike.
  Check(sqlite3_exec(db, "ANALYZE", nullptr, nullptr, nullptr), db, "analyze");
  sqlite3_close(db);
}

// The writing process: one row per transaction at `rate` a second; the commit's end per sequence.
int Writer(const QStringList& args) {
  // main has already dropped the program name and "--writer", so index 0 is FILE and index 4 is
  // OUT.
  const QString file = args.value(0);
  const int first = args.value(1).toInt();
  const int rate = args.value(2).toInt();
  const int seconds = args.value(3).toInt();
  sqlite3* db = Open(file);
  sqlite3_stmt* st = nullptr;
  Check(sqlite3_prepare_v2(
            db,
            "INSERT INTO GN_LGPAV (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, RMT_LOGE, COD_RETO, "
            "MEN_RETO, ADJ_GUID, COD_USUA) VALUES ('INTERFAZ', ?, 'A', 1, ?, ?, 'Escrito', 'w', 'PAVIK')",
            -1, &st, nullptr),
        db, "prepare");
  // Kept in memory and saved only after the last insert, so that writing OUT doesn't disturb the
  // pace or the commits being timed.
  std::vector<std::pair<int, std::int64_t>> commits;
  const auto start = std::chrono::steady_clock::now();
  for (int n = 0; n < rate * seconds; ++n) {
    // Each deadline is computed from the start, not from the previous row, so a slow commit
    // doesn't push back the later ones: at 50 a second row 3 is due at 60,000 µs. A zero rate
    // never gets here, as the loop then has no rounds.
    std::this_thread::sleep_until(start + std::chrono::microseconds(1'000'000LL * n / rate));
    const QByteArray time = Time(kLogRows * 7 + n);
    sqlite3_bind_text(st, 1, time.constData(), static_cast<int>(time.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int(st, 2, first + n);
    sqlite3_bind_int(st, 3, n % 5 == 0 ? 504 : 0);
    Check(sqlite3_step(st), db, "insert");  // autocommit: the step returns after the commit
    commits.emplace_back(first + n, NowNs());
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  QFile out(args.value(4));
  if (!out.open(QIODevice::WriteOnly)) return 1;
  for (const auto& [sequence, ns] : commits)
    out.write(QByteArray::number(sequence) + ' ' + QByteArray::number(ns) + '\n');
  return 0;
}

// Connects and logs in as `user`, who must be one of the users main added with kPassword. The
// returned object is the one that logged in, and callers make their later calls through it. A
// result of 1 counts as refusal and ends the process.
std::unique_ptr<wire::IAppServer> Login(const QString& address, const QString& user) {
  auto server = wire::ConnectGrpc(address, QString::fromLatin1(kClassId), QString::fromLatin1(kProgId));
  wire::InvokeRequest request;
  request.set_method("ProgramLogin");
  const QVariantList args{QVariantList{"1", user, kPassword, "D", 0, "KGnLgpav", "127.0.0.1", "TCP"},
                          QVariantList(), QString()};
  for (const QVariant& a : args) *request.add_args() = wire::ToWire(a);
  if (wire::FromWire(server->Invoke(request).result()).toInt() == 1) {
    std::fprintf(stderr, "no se pudo iniciar la sesión de %s\n", qPrintable(user));
    std::exit(1);
  }
  return server;
}

// One watching session on a thread of its own: the time each written row reached it.
class Watcher {
 public:
  // The login runs on the constructing thread, before the watch begins. The thread is started in
  // the body, not in the initialiser list, because it uses mutex_, running_ and arrived_, which
  // are declared after thread_ and would not yet be constructed there.
  Watcher(const QString& address, const QString& user) : server_(Login(address, user)) {
    thread_ = std::thread([this] {
      wire::WatchRequest request;
      request.set_provider("SPrvdrGnLgpav");
      request.set_command_text("SELECT COD_EMPR, RMT_LOGE FROM GN_LGPAV");
      // An exception that left the thread function would terminate the whole process, so a broken
      // watch is only reported here; its later rows then count as missing.
      try {
        server_->WatchRecords(
            request,
            [this](const wire::WatchPacket& packet) {
              // Taken before the lock, so that waiting for a reader of the map is not counted as
              // latency.
              const std::int64_t now = NowNs();
              std::lock_guard lock(mutex_);
              running_ = true;
              // values(1) is RMT_LOGE, the second column of the query. All rows of a packet get
              // the same time, and a sequence that arrives again keeps the later one.
              for (const wire::Row& row : packet.records().rows()) arrived_[row.values(1).int_value()] = now;
            },
            cancel_);
      } catch (const std::exception& e) {
        std::fprintf(stderr, "la vigilancia terminó: %s\n", e.what());
      }
    });
  }
  // Cancelling comes first, since join waits for the watch call to return. The join must finish
  // before the members are destroyed, because the thread uses them.
  ~Watcher() {
    cancel_.Cancel();
    thread_.join();
  }
  // True once the first packet has come, even one without rows.
  bool Running() {
    std::lock_guard lock(mutex_);
    return running_;
  }
  // Returns a copy made under the lock, so the caller can search it while packets still arrive.
  std::map<std::int64_t, std::int64_t> Arrived() {
    std::lock_guard lock(mutex_);
    return arrived_;
  }

 private:
  std::unique_ptr<wire::IAppServer> server_;
  wire::WatchCancel cancel_;
  std::thread thread_;
  std::mutex mutex_;
  bool running_ = false;
  std::map<std::int64_t, std::int64_t> arrived_;
};

// User plus system time the process has used so far, in seconds; 0 when its stat file can't be
// opened. Only the difference between two calls is meaningful to main.
double CpuSeconds(qint64 pid) {
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return 0;
  const QByteArray line = stat.readAll();
  // The process name stands in parentheses and may itself hold spaces or brackets, so the split
  // starts after the last ')' and the space behind it. The first part is then field 3, which puts
  // field 14 at index 11.
  const QList<QByteArray> f = line.mid(line.lastIndexOf(')') + 2).split(' ');
  // utime and stime are fields 14 and 15 of the line, 12 and 13 after the name.
  return (f.value(11).toDouble() + f.value(12).toDouble()) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Shortest of `runs` timings in milliseconds, the one least disturbed by other load.
double Best(int runs, const std::function<void()>& work) {
  double best = 1e300;
  for (int r = 0; r < runs; ++r) {
    QElapsedTimer t;
    t.start();
    work();
    best = std::min(best, t.nsecsElapsed() / 1e6);
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  // Decided before any set-up: main starts this same executable again as the writing process.
  if (args.value(1) == QLatin1String("--writer")) return Writer(args.mid(2));
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const QString bin = QCoreApplication::applicationDirPath();
  QTemporaryDir dir;
  const QString file = dir.filePath("bench.db");
  const QString key = dir.filePath("bench.key");
  {
    // The core lives only in this block, so it is destroyed before FillLog opens the file and
    // before the server process starts. The server is later given the same database and key file.
    appserver::ServerSettings settings;
    settings.databaseUrl = "sqlite:" + file;
    settings.keyFile = key;
    settings.log = [](const QString&) {};
    settings.createDatabase = true;
    appserver::ServerCore core(settings);
    core.AddCompany(1, "Miravel Andina", "MAN", 900123456, {}, true);
    core.AddCompany(2, "Miravel Caribe", "MCA", 900654321, {}, false);
    for (int u = 1; u <= kWatchers; ++u) {
      // BENCH01 to BENCH20; the watchers build the same names again when they log in.
      const QString user = QStringLiteral("BENCH%1").arg(u, 2, 10, QChar(u'0'));
      core.AddUser(user, "Medición", kPassword, "D");
      core.GrantCompany(user, 1, "D", "SSSSSSSSS");
      core.GrantCompany(user, 2, "D", "SSSSSSSSS");
    }
  }
  FillLog(file);

  QProcess server;
  server.setProgram(bin + "/brivel-appserver");
  // Port 0 lets the system pick a free port, which is why the address has to be read from the
  // server's first output line.
  server.setArguments({"--listen", "127.0.0.1:0", "--db", "sqlite:" + file, "--key-file", key});
  server.setStandardErrorFile(dir.filePath("server.log"));  // one line per login: kept out of the output
  server.start();
  while (server.state() != QProcess::NotRunning && !server.canReadLine()) server.waitForReadyRead(200);
  const QString line = QString::fromUtf8(server.readLine()).trimmed();  // "escuchando en HOST:PORT"
  // Also catches a server that stopped early: the wait ends when the process does, and the line
  // read is then empty.
  if (!line.startsWith("escuchando en")) {
    std::fprintf(stderr, "el servidor no arrancó: %s\n", qPrintable(line));
    return 1;
  }
  const QString address = line.section(' ', -1);

  // The worklist first, with nobody watching.
  auto client = Login(address, "BENCH01");
  const QString query = worklist::PendingQuery(0);
  std::size_t ours = 0;
  const double serverMs = Best(3, [&] {
    wire::GetRecordsRequest request;
    request.set_provider("SPrvdrGnLgpav");
    request.set_command_text(query.toStdString());
    // Reset in each run, so that the printed count is that of one run and not the sum of three.
    ours = 0;
    client->GetRecords(request,
                       [&](const wire::RecordPacket& p) { ours += static_cast<std::size_t>(p.rows_size()); });
  });
  std::size_t theirs = 0;
  const double sqliteMs = Best(3, [&] {
    // Opening and preparing are part of the measured time here, and each run starts on a new
    // connection; the server's side logs in before its timing begins.
    sqlite3* db = Open(file);
    sqlite3_stmt* st = nullptr;
    Check(sqlite3_prepare_v2(db, query.toUtf8().constData(), -1, &st, nullptr), db, "prepare");
    theirs = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
      // Reads every column as text, so that the reference also pays for fetching the values and
      // not just for stepping over rows.
      for (int c = 0; c < sqlite3_column_count(st); ++c) (void)sqlite3_column_text(st, c);
      ++theirs;
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
  });
  client.reset();
  std::printf("worklist: %zu filas por el servidor en %.0f ms, %zu en sqlite3 en %.0f ms\n", ours, serverMs,
              theirs, sqliteMs);

  std::vector<std::unique_ptr<Watcher>> watchers;
  for (int u = 1; u <= kWatchers; ++u)
    watchers.push_back(
        std::make_unique<Watcher>(address, QStringLiteral("BENCH%1").arg(u, 2, 10, QChar(u'0'))));
  // Writing must not start until each session has had its first packet; otherwise set-up time
  // would be mixed into the latencies.
  for (auto& w : watchers)
    while (!w->Running()) QThread::msleep(20);

  const QString commitsFile = dir.filePath("commits.txt");
  QProcess writer;
  writer.setProcessChannelMode(QProcess::ForwardedChannels);
  writer.start(QCoreApplication::applicationFilePath(),
               {"--writer", file, QString::number(kFirstNew), QString::number(kRate),
                QString::number(kSeconds), commitsFile});
  // Allows the 60 s of writing plus 60 s of slack.
  writer.waitForFinished((kSeconds + 60) * 1000);
  QThread::sleep(3);  // the last rows on their way

  std::vector<double> latencies;
  std::size_t missing = 0;
  QFile commits(commitsFile);
  if (!commits.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "el proceso que escribe no dejó sus tiempos\n");
    return 1;
  }
  std::vector<std::pair<std::int64_t, std::int64_t>> written;
  while (!commits.atEnd()) {
    const QList<QByteArray> p = commits.readLine().trimmed().split(' ');
    if (p.size() == 2) written.emplace_back(p[0].toLongLong(), p[1].toLongLong());
  }
  // Looks up every written row in every session, so a full run has 3,000 x 20 = 60,000 pairs, each
  // either a latency or a missing row. Rows that were in the log before the writer started are
  // never looked up.
  for (auto& w : watchers) {
    const auto arrived = w->Arrived();
    for (const auto& [sequence, committed] : written) {
      const auto it = arrived.find(sequence);
      if (it == arrived.end())
        ++missing;
      else
        latencies.push_back(std::max<std::int64_t>(0, it->second - committed) / 1e6);
    }
  }
  std::sort(latencies.begin(), latencies.end());
  // Needs the sort above. With 60,000 values it reads index 59,400, and the index stays below the
  // size for any non-empty list. No arrivals at all give a huge figure instead of a read past the
  // end.
  const double p99 = latencies.empty() ? 1e9 : latencies[latencies.size() * 99 / 100];
  std::printf(
      "latency: %zu filas escritas, %zu llegadas a %d sesiones, %zu faltan; p50 %.0f ms, p99 %.0f ms\n",
      written.size(), latencies.size(), kWatchers, missing,
      latencies.empty() ? 0.0 : latencies[latencies.size() / 2], p99);

  const qint64 pid = server.processId();
  const double cpu0 = CpuSeconds(pid);
  QElapsedTimer idle;
  idle.start();
  QThread::sleep(kIdleSeconds);
  // CPU seconds over elapsed seconds, as a percentage of one core: 0.1 s used in 10 s is 1 %,
  // which the last line prints as a ratio of 0.500.
  const double share = (CpuSeconds(pid) - cpu0) / (idle.nsecsElapsed() / 1e9) * 100.0;
  std::printf("idlecpu: %.2f %% de un núcleo con %d sesiones mirando un log quieto\n", share, kWatchers);

  // Ends the watches while the server is still up, so they finish by cancellation and not by a
  // lost connection.
  watchers.clear();
  server.terminate();
  server.waitForFinished(10000);
  // A missing row counts as a latency beyond any bound.
  const double latencyRatio = missing > 0 ? 1e9 : p99 / 1000.0;
  // Latency and CPU are divided by their bounds of 1,000 ms and 2 %, so a p99 of 250 ms prints
  // 0.250; the worklist figure is the server's best time over sqlite3's.
  std::printf("ratios: latency=%.3f idlecpu=%.3f worklist=%.3f\n", latencyRatio, share / 2.0,
              serverMs / sqliteMs);
  return 0;
}
