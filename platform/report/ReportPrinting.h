#pragma once
// Printing a prepared report. The printer is chosen through a replaceable chooser: the program
// shows the system's printer dialog, tests direct the output to a PDF file.

#include <QString>
#include <functional>

class QPrinter;
class QWidget;

namespace brivel::report {

class PreparedReport;

// Sets up `printer`; `askUser` false means "print on the default printer without a dialog".
// Returns false when the user cancels.
using PrinterChooser = std::function<bool(QPrinter& printer, bool askUser, QWidget* parent)>;

// Installs a chooser (empty restores the system's printer dialog) and returns the previous one.
PrinterChooser setPrinterChooser(PrinterChooser chooser);

// Prints every page; returns false when the user cancelled the printer dialog. Throws
// rtl::EInOutError when the printer cannot be used.
bool printReport(const PreparedReport& prepared, bool askUser, QWidget* parent = nullptr,
                 const QString& title = {});

}  // namespace brivel::report
