#pragma once
// Printing a prepared report. By default the printer dialog comes from the desktop services and
// printing without a dialog uses the default printer; a chooser installed here replaces both
// (tests use it to print the no-dialog case into a PDF file).

#include <QString>
#include <functional>

class QPrinter;
class QWidget;

namespace brivel::report {

class PreparedReport;
class PrinterSetup;

// Sets up `printer`; `askUser` false means "print on the default printer without a dialog".
// Returns false when the user cancels.
using PrinterChooser = std::function<bool(QPrinter& printer, bool askUser, QWidget* parent)>;

// Installs a chooser (empty restores the default behaviour) and returns the previous one.
PrinterChooser setPrinterChooser(PrinterChooser chooser);

// Prints every page; returns false when the user cancelled the printer dialog. Throws
// rtl::EInOutError when the printer cannot be used.
// `setup`, when given, starts the printer from the screen's printer set-up.
bool printReport(const PreparedReport& prepared, bool askUser, QWidget* parent = nullptr,
                 const QString& title = {}, const PrinterSetup* setup = nullptr);

}  // namespace brivel::report
