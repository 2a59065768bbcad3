#pragma once
// A one-sheet workbook written row by row in constant memory: each row's cells must be written
// before the next row's (titles first), so a hundred thousand rows never sit in memory. The file
// is built in a private temporary folder and reaches its name only through Commit, which copies
// it with a QSaveFile: a failed or abandoned workbook never leaves a file under that name.
//
//   XlsxWorkbook book(QStringLiteral("BriveL - Datos"));
//   const int text = book.Format(QStringLiteral("@"));
//   book.SetColumn(0, 40, text);
//   book.WriteString(0, 0, QStringLiteral("Nombre"));
//   book.WriteString(1, 0, QStringLiteral("Ana"), text);
//   book.Commit(QStringLiteral("/home/ana/datos.xlsx"));

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QTemporaryDir>
#include <memory>

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

namespace brivel::office {

class XlsxWorkbook final {
 public:
  // Starts a workbook whose only sheet is named `sheetName` (cut to the 31 characters a sheet name
  // may have; characters a sheet name may not carry become "_"). Throws rtl::EInOutError.
  explicit XlsxWorkbook(const QString& sheetName);
  ~XlsxWorkbook();
  XlsxWorkbook(const XlsxWorkbook&) = delete;
  XlsxWorkbook& operator=(const XlsxWorkbook&) = delete;

  // A cell format with the number-format code `code` (workbook codes: "@", "0", "#,##0.00",
  // "dd/mm/yyyy hh:mm"); one handle per distinct code. Handle 0 is "no format".
  int Format(const QString& code);
  // Width (in characters) and format of column `col` (0-based).
  void SetColumn(int col, double width, int format = 0);

  // Cells (0-based row and column). A row may not be written after a later one.
  void WriteString(int row, int col, const QString& text, int format = 0);
  void WriteNumber(int row, int col, double value, int format = 0);
  void WriteDateTime(int row, int col, const QDateTime& value, int format = 0);
  void WriteBoolean(int row, int col, bool value, int format = 0);
  void WriteBlank(int row, int col, int format = 0);

  // Finishes the workbook and puts it under `fileName` (replacing a file of that name only once
  // the whole workbook is written). Throws rtl::EInOutError; afterwards the workbook is closed.
  void Commit(const QString& fileName);

 private:
  lxw_format* FormatOf(int handle) const;
  void Check(int error, const char* what) const;

  QTemporaryDir dir_;
  QString path_;
  QByteArray tmpdir_;
  lxw_workbook* book_ = nullptr;
  lxw_worksheet* sheet_ = nullptr;
  QHash<QString, int> codes_;
  std::vector<lxw_format*> formats_{nullptr};
};

}  // namespace brivel::office
