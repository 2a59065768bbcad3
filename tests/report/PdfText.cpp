/*
 * Runs the poppler command-line tools and parses what they print; a tool that fails or times out
 * yields empty text.
 */
#include "tests/report/PdfText.h"

#include <QProcess>
#include <QRegularExpression>

namespace brivel::test {
namespace {

QString run(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  if (!p.waitForFinished(60000) || p.exitCode() != 0) return {};
  return QString::fromUtf8(p.readAllStandardOutput());
}

}  // namespace

QStringList PdfPages(const QString& pdfPath) {
  QStringList pages = run("pdftotext", {"-layout", "-enc", "UTF-8", pdfPath, "-"}).split(QChar('\f'));
  // The form feed closing the last page leaves an empty piece, dropped here; a failed run thus
  // gives an empty list.
  if (!pages.isEmpty() && pages.last().trimmed().isEmpty()) pages.removeLast();
  return pages;
}

int PdfPageCount(const QString& pdfPath) {
  const auto match = QRegularExpression(R"(Pages:\s+(\d+))").match(run("pdfinfo", {pdfPath}));
  return match.hasMatch() ? match.captured(1).toInt() : -1;
}

}  // namespace brivel::test
