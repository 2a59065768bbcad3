/*
 * Writes a single-sheet .xlsx through libxlsxwriter into a temporary folder. Callers get formats
 * as integer handles, which the cell and column methods turn back into library pointers; library
 * errors pass through Check and become exceptions. Commit closes the book, which completes the
 * file, and then copies it to its final name. No cell, column or format call may follow Commit,
 * since the library's objects are freed by then.
 */
#include "platform/office/XlsxWorkbook.h"

#include <xlsxwriter.h>

#include "platform/office/SaveFileCopy.h"
#include "rtl/Exceptions.h"

namespace brivel::office {

namespace {

// "Ventas 1/2" becomes "Ventas 1_2". Replacing is one for one, so only the cut changes the length;
// an empty name becomes "Hoja1".
QString SheetName(const QString& name) {
  QString clean = name;
  for (QChar& c : clean) {
    if (QStringLiteral("[]:*?/\\").contains(c)) c = u'_';
  }
  clean = clean.left(31);
  return clean.isEmpty() ? QStringLiteral("Hoja1") : clean;
}

}  // namespace

XlsxWorkbook::XlsxWorkbook(const QString& sheetName) {
  if (!dir_.isValid())
    throw rtl::EInOutError(
        QStringLiteral("No se pudo crear la carpeta temporal del libro: %1").arg(dir_.errorString()));
  path_ = dir_.filePath(QStringLiteral("libro.xlsx"));
  // Kept as a member because the options take a bare pointer to these bytes.
  tmpdir_ = QFile::encodeName(dir_.path());
  lxw_workbook_options options{};
  // The library keeps only the current row and flushes it to a file in tmpdir when a later row
  // starts; that is why rows cannot be revisited.
  options.constant_memory = LXW_TRUE;
  options.tmpdir = tmpdir_.data();
  // Allows the package and its parts to exceed the 4 GB limit of plain zip.
  options.use_zip64 = LXW_TRUE;
  book_ = workbook_new_opt(QFile::encodeName(path_).constData(), &options);
  if (!book_) throw rtl::EInOutError(QStringLiteral("No se pudo crear el libro de cálculo."));
  sheet_ = workbook_add_worksheet(book_, SheetName(sheetName).toUtf8().constData());
  if (!sheet_) throw rtl::EInOutError(QStringLiteral("No se pudo crear la hoja del libro de cálculo."));
}

XlsxWorkbook::~XlsxWorkbook() {
  // An unfinished workbook is closed into the private folder, which goes away with it.
  if (book_) workbook_close(book_);
}

void XlsxWorkbook::Check(int error, const char* what) const {
  if (error == LXW_NO_ERROR) return;
  throw rtl::EInOutError(
      QStringLiteral("Error del libro de cálculo (%1): %2")
          .arg(QString::fromLatin1(what), QString::fromUtf8(lxw_strerror(static_cast<lxw_error>(error)))));
}

// Handles index formats_, whose slot 0 is a null placeholder: the first code gets 1, the next new
// one 2, and a repeated code gets its earlier handle.
int XlsxWorkbook::Format(const QString& code) {
  if (code.isEmpty()) return 0;
  if (auto found = codes_.constFind(code); found != codes_.constEnd()) return *found;
  // The workbook owns the format and frees it on closing; formats_ only borrows the pointer.
  lxw_format* format = workbook_add_format(book_);
  format_set_num_format(format, code.toUtf8().constData());
  formats_.push_back(format);
  const int handle = static_cast<int>(formats_.size()) - 1;
  codes_.insert(code, handle);
  return handle;
}

// Handle 0 and handles out of range give null, which the library takes as no format.
lxw_format* XlsxWorkbook::FormatOf(int handle) const {
  return handle > 0 && handle < static_cast<int>(formats_.size()) ? formats_[handle] : nullptr;
}

void XlsxWorkbook::SetColumn(int col, double width, int format) {
  Check(worksheet_set_column(sheet_, col, col, width, FormatOf(format)), "columna");
}

// Empty text is passed on as a blank, so a formatted cell keeps its format.
void XlsxWorkbook::WriteString(int row, int col, const QString& text, int format) {
  if (text.isEmpty()) {
    WriteBlank(row, col, format);
    return;
  }
  Check(worksheet_write_string(sheet_, row, col, text.toUtf8().constData(), FormatOf(format)), "texto");
}

void XlsxWorkbook::WriteNumber(int row, int col, double value, int format) {
  Check(worksheet_write_number(sheet_, row, col, value, FormatOf(format)), "número");
}

void XlsxWorkbook::WriteDateTime(int row, int col, const QDateTime& value, int format) {
  // Fields left at zero mean no date: 18:00 alone is stored as 0.75 of a day.
  lxw_datetime dt{};
  const QDate date = value.date();
  const QTime time = value.time();
  // A time without day (the zero day of the classic date numbers) is written as a time only.
  if (date.isValid() && date != QDate(1899, 12, 30)) {
    dt.year = date.year();
    dt.month = date.month();
    dt.day = date.day();
  }
  dt.hour = time.hour();
  dt.min = time.minute();
  // Milliseconds become a fraction: 5 s and 250 ms give 5.25.
  dt.sec = time.second() + time.msec() / 1000.0;
  Check(worksheet_write_datetime(sheet_, row, col, &dt, FormatOf(format)), "fecha");
}

void XlsxWorkbook::WriteBoolean(int row, int col, bool value, int format) {
  Check(worksheet_write_boolean(sheet_, row, col, value ? 1 : 0, FormatOf(format)), "lógico");
}

void XlsxWorkbook::WriteBlank(int row, int col, int format) {
  // A blank without format is no cell at all.
  if (format > 0) Check(worksheet_write_blank(sheet_, row, col, FormatOf(format)), "celda");
}

void XlsxWorkbook::Commit(const QString& fileName) {
  lxw_workbook* book = book_;
  // Cleared before closing, because workbook_close frees the book even when it fails and the
  // destructor would otherwise close it again.
  book_ = nullptr;
  Check(workbook_close(book), "cierre");
  CopyThroughSaveFile(path_, fileName);
}

}  // namespace brivel::office
