#pragma once
// TscExcelExport: the rows of a data set, restricted to the chosen fields, as a workbook with
// titles, number and date formats and column widths. With a spreadsheet program on this desktop
// (platform/office/SpreadsheetProgram.h) the workbook goes to the temporary folder (or to
// FileName) and opens in that program; without one the user picks a file and gets a workbook of
// text cells. Values go out in blocks of 20 rows, written in constant memory.

#include <QObject>
#include <QString>
#include <QStringList>

#include "rtl/Exceptions.h"
#include "rtl/FormatSettings.h"

class TDataSet;
class TField;

namespace brivel::office {
class XlsxWorkbook;
}

// The column limit of the workbook was passed.
class EMaxColumnsReached : public rtl::Exception {
 public:
  using rtl::Exception::Exception;
};

struct RecRestriccionesExcel {
  int MaxNumRows = 0;
  int MaxNumCols = 0;
  int MaxStringLength = 0;
};

class TscExcelExport : public QObject {
 public:
  explicit TscExcelExport(QObject* owner = nullptr);
  ~TscExcelExport() override;

  TDataSet* Dataset = nullptr;
  QStringList Campos;
  bool ExcelVisible = false;
  QString FileName;
  QString WorkSheetTitle;
  bool ShowExcelAfterExport = true;

  // Exports Dataset restricted to Campos. Throws rtl::Exception with the user's message; a
  // cancelled save dialog ends it without error.
  void ExportDataSet();

  // The version read from the registry (16 ... 8; 99 when none) and its limits, as of the last
  // export.
  int ExcelVersion() const { return FIntExcelVersion; }
  const RecRestriccionesExcel& Restricciones() const { return FRecExcelRestrictions; }
  // Where the last export put its workbook; empty when none was written.
  const QString& ArchivoGenerado() const { return FArchivoGenerado; }
  // Whether the last export found a spreadsheet program.
  bool ExcelInstalado() const { return gBoExcelInstalled; }

  static int DetectarVersionExcel();
  static RecRestriccionesExcel RestriccionesDeVersion(int version);
  // Bijective base 26: 1 "A", 26 "Z", 27 "AA".
  static QString LetraColumna(int column);
  // A date-time picture of the classic syntax as a workbook format code.
  static QString FormatoFechaExcel(const QString& picture, const rtl::FormatSettings& settings);
  // Codes and identification numbers are written without thousands separators.
  static bool EsCodigo(const TField& field);
  // The workbook format code of a field's column; `withTime` for date-time fields whose current
  // value has a time part. Empty for fields without format (boolean).
  static QString FormatoColumna(const TField& field, bool withTime, const rtl::FormatSettings& settings);
  // A value as the text the workbook of text cells receives; empty for values left out.
  static QString TextoCelda(const TField& field, const rtl::FormatSettings& settings);

 private:
  void ValidarDatos() const;
  void ExportarExcel(const QString& target, bool temporal);
  void ExportarSinExcel();
  void EscribirTitulos(brivel::office::XlsxWorkbook& book, std::vector<int>& formats,
                       std::vector<bool>& asText);
  void EscribirDatos(brivel::office::XlsxWorkbook& book, const std::vector<int>& formats,
                     const std::vector<bool>& asText);
  QString NombreHoja() const;
  QString ArchivoTemporal() const;

  int FIntExcelVersion = 99;
  RecRestriccionesExcel FRecExcelRestrictions;
  bool gBoExcelInstalled = false;
  QString FArchivoGenerado;
};
