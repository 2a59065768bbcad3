// bench-summary: "Resumen de fallos" over 1,000,000 failed log rows held by a client dataset (the
// screen's own walk of its rows, the normaliser and the grouping) against sqlite3 running
//   SELECT COD_RETO, COUNT(*), MIN(ACT_HORA), MAX(ACT_HORA) FROM GN_LGPAV WHERE COD_RETO <> 0
//   GROUP BY COD_RETO
// on the same rows in an in-memory database: as many groups as the summary's causes, with their
// first and last times. Rows have second-resolution times and a NULL transfer time in some.
// Best of three runs each. Prints "ratios: summary=R" (ours / sqlite3) as its last line.
#include <sqlite3.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <cstdio>
#include <functional>

#include "module/FailureSummary.h"
#include "platform/db/TClientDataSet.h"
#include "rtl/DateTimeFormat.h"

namespace {

constexpr int kRows = 1'000'000;

struct Row {
  int code;
  QString message;
  QDateTime when;
  QDateTime transfer;  // invalid for NULL
  int company;
};

// Messages of a few causes whose numbers, addresses, paths and quoted values vary row by row.
Row MakeRow(int i, QRandomGenerator& r) {
  Row row;
  row.company = 1 + i % 3;
  const qint64 seconds = static_cast<qint64>(i) * 30 + r.bounded(30);
  row.when = rtl::CivilDateTime(QDate(2026, 1, 1).addDays(seconds / 86400),
                                QTime::fromMSecsSinceStartOfDay(static_cast<int>(seconds % 86400) * 1000));
  if (i % 5 != 0) row.transfer = row.when.addSecs(1 + r.bounded(3600));
  switch (r.bounded(6)) {
    case 0:
      row.code = 504;
      row.message = QStringLiteral("Timeout after %1 s on 10.1.%2.%3")
                        .arg(25 + r.bounded(10))
                        .arg(r.bounded(255))
                        .arg(r.bounded(255));
      break;
    case 1:
      row.code = 404;
      row.message = QStringLiteral("El expediente 'EXP-%1-%2' no existe en Pavik")
                        .arg(r.bounded(3))
                        .arg(r.bounded(100000));
      break;
    case 2:
      row.code = 500;
      row.message =
          QStringLiteral("Error interno del servicio Pavik al guardar el archivo /pavik/almacen/2026/%1.pdf")
              .arg(r.bounded(1000000), 6, 10, QChar(u'0'));
      break;
    case 3:
      row.code = 409;
      row.message =
          QStringLiteral("El documento %1-0000-4000-8000-%2 ya estaba radicado el %3")
              .arg(r.bounded(0x7fffffff), 8, 16, QChar(u'0'))
              .arg(r.bounded(0x7fffffff), 12, 16, QChar(u'0'))
              .arg(QDate(2026, 1, 1).addDays(r.bounded(365)).toString(QStringLiteral("yyyy-MM-dd")));
      break;
    case 4:
      row.code = 401;
      row.message = QStringLiteral("Pavik rechazó las credenciales del servicio de integración");
      break;
    default:
      row.code = 503;
      row.message = QStringLiteral("Servicio no disponible, reintento %1 de 5").arg(1 + r.bounded(5));
      break;
  }
  return row;
}

// Keeps the fastest of three timings, as the slower ones contain more outside disturbance. The
// callable runs three times, so anything it accumulates in captured variables must be reset inside
// it.
double Best(const std::function<void()>& run) {
  double best = 1e300;
  for (int i = 0; i < 3; ++i) {
    QElapsedTimer t;
    t.start();
    run();
    best = std::min(best, t.nsecsElapsed() / 1e9);
  }
  return best;
}

// Accepts DONE and ROW besides OK because the same check serves sqlite3_step, whose normal results
// are those two. Anything else prints the connection's message and ends the process with status 1.
void Check(int rc, sqlite3* db, const char* what) {
  if (rc == SQLITE_OK || rc == SQLITE_DONE || rc == SQLITE_ROW) return;
  std::fprintf(stderr, "sqlite3 %s: %s\n", what, sqlite3_errmsg(db));
  std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  std::vector<Row> rows;
  rows.reserve(kRows);
  QRandomGenerator random(2026);
  for (int i = 0; i < kRows; ++i) rows.push_back(MakeRow(i, random));

  // The screen's dataset: the columns the summary reads, typed as the log provider types them.
  TClientDataSet ds;
  ds.SetName(QStringLiteral("SClntDtStGnLgpav"));
  ds.FieldDefs() = {{QStringLiteral("ACT_HORA"), TFieldType::ftDateTime},
                    {QStringLiteral("COD_EMPR"), TFieldType::ftSmallint},
                    {QStringLiteral("COD_RETO"), TFieldType::ftInteger},
                    {QStringLiteral("MEN_RETO"), TFieldType::ftMemo},
                    {QStringLiteral("FEC_TRAN"), TFieldType::ftDateTime}};
  ds.CreateDataSet();
  for (const Row& r : rows) {
    ds.Append();
    ds.Fields()[0]->SetValue(r.when);
    ds.Fields()[1]->SetValue(r.company);
    ds.Fields()[2]->SetValue(r.code);
    ds.Fields()[3]->SetValue(r.message);
    ds.Fields()[4]->SetValue(r.transfer.isValid() ? QVariant(r.transfer) : QVariant());
    ds.Post();
  }
  ds.MergeChangeLog();
  ds.First();

  sqlite3* db = nullptr;
  Check(sqlite3_open(":memory:", &db), db, "open");
  Check(
      sqlite3_exec(db,
                   "CREATE TABLE GN_LGPAV (ACT_HORA TEXT, COD_EMPR INTEGER, COD_RETO INTEGER, MEN_RETO TEXT, "
                   "FEC_TRAN TEXT)",
                   nullptr, nullptr, nullptr),
      db, "create");
  Check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
  sqlite3_stmt* insert = nullptr;
  Check(sqlite3_prepare_v2(db, "INSERT INTO GN_LGPAV VALUES (?, ?, ?, ?, ?)", -1, &insert, nullptr), db,
        "prepare");
  for (const Row& r : rows) {
    const QByteArray when = r.when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8();
    const QByteArray message = r.message.toUtf8();
    sqlite3_bind_text(insert, 1, when.constData(), static_cast<int>(when.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int(insert, 2, r.company);
    sqlite3_bind_int(insert, 3, r.code);
    sqlite3_bind_text(insert, 4, message.constData(), static_cast<int>(message.size()), SQLITE_TRANSIENT);
    const QByteArray transfer = r.transfer.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8();
    if (r.transfer.isValid())
      sqlite3_bind_text(insert, 5, transfer.constData(), static_cast<int>(transfer.size()), SQLITE_TRANSIENT);
    else
      sqlite3_bind_null(insert, 5);
    Check(sqlite3_step(insert), db, "insert");
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  Check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
  rows.clear();
  rows.shrink_to_fit();

  std::size_t causes = 0;
  int failures = 0;
  const double ours = Best([&] {
    const brivel::failures::FailureSummary s = brivel::failures::SummarizeDataSet(ds);
    causes = s.causes.size();
    failures = s.failures;
  });
  long long groups = 0;
  const double reference = Best([&] {
    sqlite3_stmt* q = nullptr;
    Check(sqlite3_prepare_v2(db,
                             "SELECT COD_RETO, COUNT(*), MIN(ACT_HORA), MAX(ACT_HORA) FROM GN_LGPAV "
                             "WHERE COD_RETO <> 0 GROUP BY COD_RETO",
                             -1, &q, nullptr),
          db, "prepare");
    groups = 0;
    int rc;
    while ((rc = sqlite3_step(q)) == SQLITE_ROW) {
      // Read as the summary does: the code, the count and both times.
      groups += sqlite3_column_int(q, 1) > 0;
      sqlite3_column_text(q, 2);
      sqlite3_column_text(q, 3);
    }
    Check(rc, db, "group");
    sqlite3_finalize(q);
  });
  sqlite3_close(db);
  std::printf("summary: %d failures in %zu causes %.3f s; sqlite3 GROUP BY COD_RETO: %lld groups %.3f s\n",
              failures, causes, ours, groups, reference);
  std::printf("ratios: summary=%.2f\n", ours / reference);
  return 0;
}
