/*
 * Builds in-memory data sets for the report tests, scripts a click on a preview's PDF button and
 * joins the text of a PDF's pages with newlines.
 */
#include "tests/reports/ReportsTestSupport.h"

#include <QToolButton>
#include <QWidget>

#include "tests/report/PdfText.h"

namespace brivel::test {

std::unique_ptr<TClientDataSet> LocalDataSet(const std::vector<TFieldDef>& fields,
                                             const std::vector<QVariantList>& rows) {
  auto ds = std::make_unique<TClientDataSet>();
  ds->FieldDefs() = fields;
  ds->CreateDataSet();
  for (const QVariantList& row : rows) {
    ds->Append();
    for (int i = 0; i < row.size(); ++i) ds->Fields()[i]->SetValue(row[i]);
    ds->Post();
  }
  ds->First();
  return ds;
}

void QueuePreviewToPdf(ScriptedDesktopServices& desktop, const QString& pdfPath) {
  desktop.QueueModal([&desktop, pdfPath](QWidget& form) {
    // Queued only once the preview is up, so the path is pending just when the button's click asks
    // for a file name.
    desktop.QueueSaveFile(pdfPath);
    if (auto* pdf = form.findChild<QToolButton*>(QStringLiteral("BtnPdf"))) pdf->click();
    return mrOk;
  });
}

QString PdfText(const QString& pdfPath) {
  return PdfPages(pdfPath).join(QLatin1Char('\n'));
}

}  // namespace brivel::test
