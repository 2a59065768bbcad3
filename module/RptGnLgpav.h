#pragma once
// frxRptGnLgpav: the printed interface log. One block per log row under the company letterhead,
// read from the report data sets "frxDBDGnLgpav" (the log) and "QryGnEmpre" (the company record),
// with the screen's variables answered by frxRptGnLgpavGetValue. The preview and the print
// without dialog serve the screen's spbPreviewClick.

#include <QString>
#include <QVariant>
#include <functional>

#include "platform/report/PrinterSetup.h"
#include "platform/report/ReportModel.h"
#include "reports/ReportDataSetAdapter.h"

class QObject;
class QWidget;
class TDataSet;

class TRptGnLgpav final {
 public:
  // Where the variables come from, read each time a report is prepared.
  struct Valores {
    std::function<int()> empresa;           // the data module's company
    std::function<QString()> usuario;       // the data module's user
    std::function<QString()> formatoFecha;  // gStDateFormat
  };

  // Neither data set is owned; the log's position is kept across a preview or print.
  TRptGnLgpav(TDataSet* pLog, TDataSet* pEmpresa, Valores pValores);

  brivel::report::Report& frxRptGnLgpav() { return FReport; }

  // Variable names are matched by containment, in this order: gSmCodEmpr, gStNomProg,
  // gStCodUsua, gStDateFormat.
  void frxRptGnLgpavGetValue(const QString& VarName, QVariant& Value) const;

  // Prepares the report and shows it in the preview window.
  void ShowReport(QWidget* parent = nullptr);
  // Prepares the report and prints it without the printer dialog, on the printer of the set-up
  // (the default printer until one is chosen).
  void Print(QWidget* parent = nullptr);
  // "Preparar Página ...": the printer set-up dialog; its choices serve the prints that follow.
  void PrepararPagina(QWidget* parent = nullptr);
  // spbPreview and Imprimir3 preview, spbReporte and Imprimir1 print; other senders do nothing.
  void spbPreviewClick(const QObject* Sender, QWidget* parent = nullptr);

 private:
  void Disenar();

  TDataSet* FLog;
  brivel::reports::ReportDataSetAdapter FrxDBDGnLgpav;
  brivel::reports::ReportDataSetAdapter FrxDBDGnEmpre;
  Valores FValores;
  brivel::report::Report FReport;
  brivel::report::PrinterSetup PrinterSetupDialog;
};
