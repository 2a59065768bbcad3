/*
 * Configures a QPrinter in layers and paints a prepared report on it: fixed defaults, then the
 * optional set-up, then the chooser, whose choices win because it runs last. The printer is
 * checked and painted on after the chooser agrees. The installed chooser is one value shared by
 * all calls to printReport.
 */
#include "platform/report/ReportPrinting.h"

#include <QPrinter>
#include <QPrinterInfo>

#include "platform/DesktopServices.h"
#include "platform/report/PreparedReport.h"
#include "platform/report/PrinterSetup.h"

namespace brivel::report {
namespace {

bool systemChooser(QPrinter& printer, bool askUser, QWidget* parent) {
  return !askUser || Desktop().AskPrinter(printer, parent);
}

// Says why a printer cannot take the report, before anything is painted.
void requireUsablePrinter(const QPrinter& printer) {
  // Without a print system Qt falls back to a PDF file with no name.
  if (printer.outputFileName().isEmpty() && QPrinterInfo::availablePrinterNames().isEmpty())
    throw rtl::EInOutError(
        QStringLiteral("No se pudo iniciar la impresión del reporte: este equipo no tiene ninguna impresora "
                       "instalada. Instale una impresora o use la presentación preliminar para exportar el "
                       "reporte a PDF."));
  if (!printer.isValid())
    throw rtl::EInOutError(QStringLiteral("No hay una impresora disponible para el reporte."));
}

// Built on first use and empty until a chooser is installed; printReport takes empty to mean
// systemChooser.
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

bool printReport(const PreparedReport& prepared, bool askUser, QWidget* parent, const QString& title,
                 const PrinterSetup* setup) {
  if (prepared.pageCount() == 0)
    throw EReportError(QStringLiteral("El reporte no tiene páginas para imprimir."));
  QPrinter printer(QPrinter::HighResolution);
  printer.setFullPage(true);  // the layout carries its own margins
  printer.setDocName(title);
  printer.setFromTo(0, 0);
  if (setup) setup->ApplyTo(printer);
  const bool go = chooser() ? chooser()(printer, askUser, parent) : systemChooser(printer, askUser, parent);
  if (!go) return false;
  // Has to follow the chooser, which may have set an output file name; with one, having no
  // installed printers is accepted.
  requireUsablePrinter(printer);
  // QPrinter counts pages from 1 and paintTo from 0, so a choice of 2 to 3 is passed as 1 and 2.
  if (printer.printRange() == QPrinter::PageRange)
    prepared.paintTo(printer, printer.fromPage() - 1, printer.toPage() - 1);
  else
    prepared.paintTo(printer);
  return true;
}

}  // namespace brivel::report
