#pragma once
// The printer set-up of a screen (its PrinterSetupDialog): the printer and its properties chosen in
// the set-up dialog, which prints without a dialog then use. Until the user chooses, the default
// printer serves. Paper and margins are the report's own (its pages carry their layout).
//
//   PrinterSetup setup;
//   setup.Execute(form);                                  // "Preparar Página ..."
//   printReport(prepared, false, form, title, &setup);    // "Imprimir Reporte"

#include <QPrinter>
#include <QString>

class QWidget;

namespace brivel::report {

class PrinterSetup final {
 public:
  // Shows the set-up dialog on the current choices; keeps what the user accepts. True iff accepted.
  bool Execute(QWidget* parent = nullptr);
  // Gives `printer` the chosen printer and properties; does nothing until something was chosen.
  void ApplyTo(QPrinter& printer) const;
  bool Chosen() const { return FChosen; }
  // The chosen printer's name (empty: the default printer, or a file).
  QString PrinterName() const { return FPrinterName; }

 private:
  bool FChosen = false;
  QString FPrinterName;
  QPrinter::OutputFormat FFormat = QPrinter::NativeFormat;
  QString FOutputFile;
  int FCopies = 1;
  QPrinter::DuplexMode FDuplex = QPrinter::DuplexNone;
  QPrinter::ColorMode FColor = QPrinter::Color;
};

}  // namespace brivel::report
