#pragma once
// The export commands of a master form: spreadsheet (with the screen's export query when it has
// one), desktop database, text, XML packet and the mail library. The form's handlers forward here
// in one line; the object lives as long as the form and keeps the mail library loaded.

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "platform/LibraryLoader.h"

class QWidget;
class SClientDataSet;
class TClientDataSet;
class TCustomRemoteServer;
class TDataSet;
class TDtmGnArbol;
class TField;

namespace brivel::exporting {

// What the commands need of the screen. Getters are read when a command runs.
struct ExportScreen {
  QWidget* form = nullptr;
  TCustomRemoteServer* connection = nullptr;  // the form's connection
  SClientDataSet* exportQuery = nullptr;      // CdsTmpExpExcel (provider "DtsPExpExcel")
  std::function<TClientDataSet*()> dataSet;   // the screen's data set
  std::function<QString()> exportSql;         // gStSqlExcel: blank when the screen exports what it shows
  std::function<QString()> userType;          // gStTipoUsua
  std::function<bool()> auditor;              // gBoAuditor
  std::function<QString()> programName;       // gStNomProg
  std::function<QString()> userCode;          // gStCodUsua
  std::function<QString()> password;          // the password the user logged in with
  std::function<QString()> companyCode;       // gStCodEmpr
  std::function<TDtmGnArbol*()> arbol;        // the organisation-tree data module, when assigned
};

class ExportCommands final {
 public:
  explicit ExportCommands(ExportScreen screen);
  ~ExportCommands();
  ExportCommands(const ExportCommands&) = delete;
  ExportCommands& operator=(const ExportCommands&) = delete;

  void SpBExcelClick();
  void spAccessExportClick();
  void Texto1Click();
  void MnuIExportXMLClick();
  void SpdBttnCorreoClick();
  // Calculated-field handler of the export query: the row's level names.
  void ExpExcelOnCalcFields(TDataSet& dataSet);

  // The fields the text export writes, in order.
  static std::vector<const TField*> CamposTexto(const TDataSet& dataSet, bool auditor);
  // Writes `dataSet`'s rows as TAB-separated Windows-1252 lines to `fileName` (through a
  // QSaveFile). Throws rtl::EInOutError; the file is then left as it was.
  static void EscribirTexto(TDataSet& dataSet, bool auditor, const QString& fileName);
  // The export query's command text: `exportSql`, a blank and `screenSql` from its first WHERE on;
  // nothing of the screen query when it has no WHERE.
  static QString TextoConsultaExportacion(const QString& exportSql, const QString& screenSql);

 private:
  TClientDataSet* ScreenDataSet() const;
  void ExportarConsulta(TClientDataSet& screen);
  void PrepararConsulta(TClientDataSet& screen);
  std::optional<QString> PedirArchivo(const QString& ext, const QString& filter) const;

  ExportScreen screen_;
  HMODULE quenlar_ = nullptr;
};

// `text` in Windows-1252; characters outside it become "?".
QByteArray ToWindows1252(const QString& text);

}  // namespace brivel::exporting
