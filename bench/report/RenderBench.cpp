// Prepares a 10,000-row, 8-column list report and writes it to PDF, then draws the same text
// lines with QPdfWriter directly (same font, resolution and lines per page). Prints both times;
// the last line is "ratios: render=<report time / direct time>".

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

#include "platform/report/MemoryDataSet.h"
#include "platform/report/ReportModel.h"
#include "platform/report/ReportRenderer.h"

using namespace brivel::report;

namespace {

// A fixed size keeps the printed ratio comparable between runs; both sides draw all 10,000 × 8 =
// 80,000 cells.
constexpr int kRows = 10000;
constexpr int kColumns = 8;
constexpr int kRepeats = 3;

MemoryDataSet makeRows() {
  QStringList fields;
  for (int c = 0; c < kColumns; ++c) fields << QString("COL_%1").arg(c);
  MemoryDataSet rows(fields);
  for (int r = 0; r < kRows; ++r) {
    QVariantList values;
    for (int c = 0; c < kColumns; ++c) values << QString("F%1C%2 valor").arg(r).arg(c);
    rows.appendRow(values);
  }
  return rows;
}

// Only the address of `rows` is handed over, and the report reads it later during prepare(), so
// the data set has to outlive the report. main() declares `rows` first for that reason.
void buildReport(Report& report, MemoryDataSet& rows) {
  report.addDataSet("QryDatos", &rows);
  Page& page = *report.addPage();
  Band& master = *page.addBand(BandKind::MasterData, "MasterData1", 15.12);
  master.dataSet = "QryDatos";
  master.stretched = true;
  // Eight equal columns fill the usable width, so column c starts at c * width and the last one
  // ends at the right margin.
  const double width = page.usableWidth() / kColumns;
  for (int c = 0; c < kColumns; ++c) {
    auto memo = std::make_unique<Memo>();
    memo->name = QString("Memo%1").arg(c + 1);
    memo->left = c * width;
    memo->width = width;
    memo->height = 15.12;
    memo->font.size = 8;
    memo->stretch = StretchMode::MaxHeight;
    memo->vAlign = VAlign::Center;
    memo->dataSet = "QryDatos";
    memo->dataField = QString("COL_%1").arg(c);
    master.add(std::move(memo));
  }
}

// One clock covers both preparation and PDF export, since directRun's figure also includes
// everything from opening the writer to finishing the file.
double reportRun(Report& report, const QString& path, int* pages) {
  QElapsedTimer timer;
  timer.start();
  const PreparedReport prepared = ReportRenderer::prepare(report);
  prepared.exportToPdf(path);
  *pages = prepared.pageCount();
  return timer.nsecsElapsed() / 1e9;
}

// The reference: the same lines drawn in a loop, a new page every `rowsPerPage` rows.
double directRun(MemoryDataSet& rows, const QString& path, int rowsPerPage) {
  QElapsedTimer timer;
  timer.start();
  QPdfWriter writer(path);
  writer.setResolution(600);
  writer.setPageSize(QPageSize(QPageSize::Letter));
  writer.setPageMargins(QMarginsF(0, 0, 0, 0));
  QPainter painter(&writer);
  // At 600 dpi the scale is 600 / 96 = 6.25, which lets the loop below use 96-per-inch units like
  // the report.
  const double scale = writer.logicalDpiX() / 96.0;
  painter.scale(scale, scale);
  QFont font("Arial");
  // The painter's scale enlarges text too, so the point size is divided by it first: 8 * 96 / 600
  // = 1.28 points, which scaled by 6.25 prints as 8.
  font.setPointSizeF(8 * 96.0 / writer.logicalDpiY());
  painter.setFont(font);
  const double left = 10 * kUnitsPerMm, top = 10 * kUnitsPerMm;
  const double width = (215.9 - 20) * kUnitsPerMm / kColumns;
  const QStringList fields = rows.fieldNames();
  int onPage = 0;
  // first() rewinds the data set, which the preceding report run has already walked.
  for (rows.first(); !rows.eof(); rows.next()) {
    if (onPage == rowsPerPage) {
      writer.newPage();
      onPage = 0;
    }
    const double y = top + onPage * 15.12 + 11;
    for (int c = 0; c < kColumns; ++c)
      painter.drawText(QPointF(left + c * width + 2, y), rows.displayText(fields[c]));
    ++onPage;
  }
  // Ending the painter completes the PDF, so the file's closing work falls inside the measured
  // time.
  painter.end();
  return timer.nsecsElapsed() / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
  // Qt picks its platform plugin while QGuiApplication is constructed, so the variable must be set
  // before that. A value already in the environment wins; otherwise the benchmark runs without a
  // display.
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QGuiApplication app(argc, argv);
  QTemporaryDir dir;
  MemoryDataSet rows = makeRows();
  Report report;
  buildReport(report, rows);
  double best = 1e9, reference = 1e9;
  int pages = 0;
  for (int i = 0; i < kRepeats; ++i) {
    best = std::min(best, reportRun(report, dir.filePath("report.pdf"), &pages));
    // Rounds up so the direct file needs no more pages than the report: with 157 pages, (10000 +
    // 156) / 157 gives 64 rows. `pages` comes from the reportRun call above, which must therefore
    // run first and yield at least one page.
    const int rowsPerPage = (kRows + pages - 1) / pages;
    reference = std::min(reference, directRun(rows, dir.filePath("direct.pdf"), rowsPerPage));
  }
  std::printf("rows: %d, columns: %d, pages: %d\n", kRows, kColumns, pages);
  std::printf("report prepare + PDF: %.3f s\n", best);
  std::printf("QPdfWriter direct:    %.3f s\n", reference);
  std::printf("ratios: render=%.2f\n", best / reference);
  return 0;
}
