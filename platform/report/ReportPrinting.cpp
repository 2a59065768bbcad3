/*
 * Sends a prepared report to a printer that a replaceable chooser sets up, with the desktop
 * services' dialog as fallback when no chooser is installed. printReport refuses an empty report
 * before it touches a printer, and checks the printer only after the chooser had its chance to
 * configure it.
 */
#include "platform/report/ReportPrinting.h"

#include <QPrinter>

#include "platform/DesktopServices.h"
#include "platform/report/PreparedReport.h"

namespace brivel::report {
namespace {

bool systemChooser(QPrinter& printer, bool askUser, QWidget* parent) {
  return !askUser || Desktop().AskPrinter(printer, parent);
}

PrinterChooser& chooser() {
  static PrinterChooser current;
  return current;
}

}  // namespace

PrinterChooser setPrinterChooser(PrinterChooser next) {
  PrinterChooser previous = std::move(chooser());
  chooser() = std::move(next);
  return previous;
}

bool printReport(const PreparedReport& prepared, bool askUser, QWidget* parent, const QString& title) {
  if (prepared.pageCount() == 0)
    throw EReportError(QStringLiteral("El reporte no tiene páginas para imprimir."));
  QPrinter printer(QPrinter::HighResolution);
  printer.setFullPage(true);  // the layout carries its own margins
  printer.setDocName(title);
  printer.setFromTo(0, 0);
  const bool go = chooser() ? chooser()(printer, askUser, parent) : systemChooser(printer, askUser, parent);
  if (!go) return false;
  if (!printer.isValid())
    throw rtl::EInOutError(QStringLiteral("No hay una impresora disponible para el reporte."));
  // The printer counts pages from 1 and paintTo from 0: pages 2 to 4 become 1 to 3.
  if (printer.printRange() == QPrinter::PageRange)
    prepared.paintTo(printer, printer.fromPage() - 1, printer.toPage() - 1);
  else
    prepared.paintTo(printer);
  return true;
}

}  // namespace brivel::report
