// bench-export: the export of 100,000 interface-log rows x 12 columns (bench_rows.h: accented
// text, NULLs, second-resolution times), each side best of three.
//
// xlsx = TscExcelExport.ExportDataSet to a file / xlsx-reference-export, a plain C program writing
//        the same cells with libxlsxwriter's constant-memory mode
// text = the text export of the same rows / sqlite3 -separator TAB writing the same SELECT of a
//        database holding those rows to a file
// memory = peak resident memory during the spreadsheet export above what the process held with
//        the dataset loaded
// Prints "ratios: xlsx=R text=R" and "memory: export=N MiB".
#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>

#include "bench/export/bench_rows.h"
#include "export/ExportCommands.h"
#include "export/scExcelExport.h"
#include "platform/db/TClientDataSet.h"
#include "rtl/DateTimeFormat.h"

namespace {

// Builds one in-memory dataset from the generated rows and times four writers over it in turn: the
// reference spreadsheet program, the dataset's spreadsheet export, the sqlite3 shell and the
// dataset's text export. The two references run as child processes, so their times include process
// start, while both exports run inside this process. Order matters for the memory figure: the
// dataset is loaded before the first reading, and the SQLite copy is made only after the peak has
// been read. Output goes to a temporary directory that main owns.
constexpr int kRows = 100000;

// A null pointer becomes an invalid QVariant, which is how Fill hands a NULL to a field; an empty
// string would stay a value.
QVariant Text(const char* utf8) {
  return utf8 ? QVariant(QString::fromUtf8(utf8)) : QVariant();
}

// Splits the offset into whole days and the second of the day: 90061 gives 2 January 2026,
// 00:01:01. Expects a non-negative offset, since a negative remainder is no valid time of day.
QVariant When(long long seconds) {
  return rtl::CivilDateTime(QDate(2026, 1, 1).addDays(seconds / 86400),
                            QTime::fromMSecsSinceStartOfDay(static_cast<int>(seconds % 86400) * 1000));
}

// The field order here is a contract: the values array below, the table and placeholders in
// Database and the reference program's columns all follow it by position.
void Fill(TClientDataSet& d) {
  d.SetName(QStringLiteral("CdsLog"));
  d.FieldDefs() = {{QStringLiteral("ACT_USUA"), TFieldType::ftString, 8},
                   {QStringLiteral("ACT_HORA"), TFieldType::ftDateTime},
                   {QStringLiteral("COD_EMPR"), TFieldType::ftSmallint},
                   {QStringLiteral("RMT_LOGE"), TFieldType::ftInteger},
                   {QStringLiteral("COD_RETO"), TFieldType::ftInteger},
                   {QStringLiteral("MEN_RETO"), TFieldType::ftString, 100},
                   {QStringLiteral("RAD_DOCU"), TFieldType::ftFloat},
                   {QStringLiteral("EXP_DOCU"), TFieldType::ftString, 20},
                   {QStringLiteral("TIP_DOCU"), TFieldType::ftInteger},
                   {QStringLiteral("COD_USUA"), TFieldType::ftString, 8},
                   {QStringLiteral("NOM_FILE"), TFieldType::ftString, 100},
                   {QStringLiteral("FEC_TRAN"), TFieldType::ftDateTime}};
  d.CreateDataSet();
  for (int i = 0; i < kRows; ++i) {
    d.Append();
    // Reused for each row, which works because Text copies the characters into a QString before
    // the next row overwrites them.
    char expediente[32], file[64];
    // Row 0 is divisible by every NULL divisor, so COD_RETO, RAD_DOCU, EXP_DOCU, COD_USUA and
    // FEC_TRAN all start out NULL.
    const QVariant values[] = {Text(BenchUser(i)),
                               When(BenchActSeconds(i)),
                               1 + i % 3,
                               i + 1,
                               BenchHasCause(i) ? QVariant(i % 7) : QVariant(),
                               Text(BenchMessage(i)),
                               BenchHasRadicado(i) ? QVariant(20260000.0 + i) : QVariant(),
                               Text(BenchExpediente(i, expediente, sizeof expediente)),
                               i % 12,
                               Text(BenchOtherUser(i)),
                               Text(BenchFileName(i, file, sizeof file)),
                               BenchHasTransfer(i) ? When(BenchTranSeconds(i)) : QVariant()};
    for (int c = 0; c < 12; ++c) d.Fields()[c]->SetValue(values[c]);
    d.Post();
  }
  d.MergeChangeLog();
  d.First();
}

// Returns the fastest of three runs in seconds, which keeps one-off delays from other processes
// out of the figure. The huge start value guarantees that the first run replaces it.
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

// The key must include its colon, as in "VmRSS:"; from "VmRSS:  20480 kB" the result is 20480.
// Returns 0 when the file cannot be opened or no line starts with the key.
long StatusKb(const char* key) {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith(key)) return line.mid(qstrlen(key)).trimmed().split(' ').value(0).toLong();
  }
  return 0;
}

// On Linux, writing 5 here lowers VmHWM to the current resident size, so a later reading covers
// only what ran since. If the open fails, the earlier peak stays.
void ResetPeak() {
  QFile clear(QStringLiteral("/proc/self/clear_refs"));
  if (clear.open(QIODevice::WriteOnly)) clear.write("5");
}

// Ends the whole benchmark with status 1 when the program does not start, runs longer than ten
// minutes or returns non-zero. With stdoutFile set, the child writes straight to that file, so no
// time goes into piping its output through this process.
void RunOrDie(const QString& program, const QStringList& args, const QString& stdoutFile = QString()) {
  QProcess p;
  if (!stdoutFile.isEmpty()) p.setStandardOutputFile(stdoutFile);
  p.start(program, args);
  if (!p.waitForFinished(600000) || p.exitCode() != 0) {
    std::fprintf(stderr, "%s failed: %s\n", qPrintable(program), p.readAllStandardError().constData());
    std::exit(1);
  }
}

// The same rows in an SQLite file for the text reference.
QString Database(const QString& dir, TClientDataSet& d) {
  const QString path = dir + QStringLiteral("/log.db");
  {
    // The connection and its query live only in this block, because Qt wants no object still using
    // a connection when removeDatabase drops it.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench"));
    db.setDatabaseName(path);
    db.open();
    QSqlQuery q(db);
    q.exec(
        QStringLiteral("CREATE TABLE LOG (ACT_USUA TEXT, ACT_HORA TEXT, COD_EMPR INTEGER, RMT_LOGE INTEGER, "
                       "COD_RETO INTEGER, MEN_RETO TEXT, RAD_DOCU REAL, EXP_DOCU TEXT, TIP_DOCU INTEGER, "
                       "COD_USUA TEXT, NOM_FILE TEXT, FEC_TRAN TEXT)"));
    // One transaction for all the inserts; otherwise SQLite would commit each row separately.
    db.transaction();
    q.prepare(QStringLiteral("INSERT INTO LOG VALUES (?,?,?,?,?,?,?,?,?,?,?,?)"));
    for (d.First(); !d.Eof(); d.Next()) {
      for (int c = 0; c < 12; ++c) {
        const TField* f = d.Fields()[c];
        // Values are bound as text, and the INTEGER and REAL columns convert number-like text by
        // their affinity. NULL is bound apart so that it does not become an empty string.
        q.bindValue(c, f->IsNull() ? QVariant() : QVariant(f->AsString()));
      }
      q.exec();
    }
    db.commit();
  }
  QSqlDatabase::removeDatabase(QStringLiteral("bench"));
  return path;
}

}  // namespace

int main(int argc, char** argv) {
  // Must precede QApplication, which picks its platform plugin on construction; offscreen needs no
  // display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("BRIVEL_SPREADSHEET", "/usr/bin/true");  // a program is present; the export saves to a file only
  QApplication app(argc, argv);
  QTemporaryDir dir;
  TClientDataSet d;
  Fill(d);
  const QString bin = QCoreApplication::applicationDirPath();

  const QString refFile = dir.filePath(QStringLiteral("ref.xlsx"));
  const double xlsxRef = Best([&] {
    RunOrDie(bin + QStringLiteral("/xlsx-reference-export"), {refFile, QString::number(kRows)});
  });
  TscExcelExport exporter;
  exporter.Dataset = &d;
  // Lists the fields in dataset order, the same order as the reference's titles.
  for (const auto& f : d.Fields()) exporter.Campos << f->FieldName();
  exporter.FileName = dir.filePath(QStringLiteral("ours.xlsx"));
  exporter.ShowExcelAfterExport = false;
  // Read with the dataset already loaded, then the peak is reset, so the difference covers the
  // three export runs.
  const long before = StatusKb("VmRSS:");
  ResetPeak();
  const double xlsxOurs = Best([&] { exporter.ExportDataSet(); });
  const long peak = StatusKb("VmHWM:");

  const QString db = Database(dir.path(), d);
  const QString refText = dir.filePath(QStringLiteral("ref.txt"));
  const double textRef = Best([&] {
    RunOrDie(QStringLiteral("sqlite3"),
             {QStringLiteral("-separator"), QStringLiteral("\t"), db, QStringLiteral("SELECT * FROM LOG")},
             refText);
  });
  const QString oursText = dir.filePath(QStringLiteral("ours.txt"));
  const double textOurs = Best([&] { brivel::exporting::ExportCommands::EscribirTexto(d, true, oursText); });

  std::printf("xlsx: export %.3f s, reference %.3f s (%lld / %lld bytes)\n", xlsxOurs, xlsxRef,
              static_cast<long long>(QFile(exporter.FileName).size()),
              static_cast<long long>(QFile(refFile).size()));
  std::printf("text: export %.3f s, reference %.3f s (%lld / %lld bytes)\n", textOurs, textRef,
              static_cast<long long>(QFile(oursText).size()), static_cast<long long>(QFile(refText).size()));
  // Both readings are in KiB: 153600 against 102400 prints 50.0. The clamp keeps a peak below the
  // first reading from printing as negative.
  std::printf("memory: export=%.1f MiB above the dataset's own\n", std::max(0L, peak - before) / 1024.0);
  // Export time over reference time, so 1.50 means the export took half as long again.
  std::printf("ratios: xlsx=%.2f text=%.2f\n", xlsxOurs / xlsxRef, textOurs / textRef);
  return 0;
}
