/*
 * Carries printer choices from an accepted set-up dialog to later print jobs. Execute first
 * applies the earlier choices to a fresh printer, so the dialog opens on them, and a cancelled
 * dialog leaves them unchanged.
 */
#include "platform/report/PrinterSetup.h"

#include "platform/DesktopServices.h"

namespace brivel::report {

bool PrinterSetup::Execute(QWidget* parent) {
  QPrinter printer(QPrinter::HighResolution);
  ApplyTo(printer);
  if (!Desktop().AskPrinterSetup(printer, parent)) return false;
  FChosen = true;
  FFormat = printer.outputFormat();
  FPrinterName = FFormat == QPrinter::NativeFormat ? printer.printerName() : QString();
  FOutputFile = printer.outputFileName();
  FCopies = printer.copyCount();
  FDuplex = printer.duplex();
  FColor = printer.colorMode();
  return true;
}

void PrinterSetup::ApplyTo(QPrinter& printer) const {
  if (!FChosen) return;
  printer.setOutputFormat(FFormat);
  // Qt switches a printer given an empty name to PDF output, so an empty name is skipped and the
  // printer keeps its own.
  if (!FPrinterName.isEmpty()) printer.setPrinterName(FPrinterName);
  printer.setOutputFileName(FOutputFile);
  printer.setCopyCount(FCopies);
  printer.setDuplex(FDuplex);
  printer.setColorMode(FColor);
}

}  // namespace brivel::report
