#pragma once
// Shared pieces of the report tests: local data sets filled from tables of values, and a PDF
// export of whatever preview a command shows.

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <memory>
#include <vector>

#include "platform/ScriptedDesktopServices.h"
#include "platform/db/TClientDataSet.h"

namespace brivel::test {

// A local data set with these fields and rows (values in field order).
std::unique_ptr<TClientDataSet> LocalDataSet(const std::vector<TFieldDef>& fields,
                                             const std::vector<QVariantList>& rows);

// Queues a modal answer that exports the preview window being shown to `pdfPath` and closes it.
void QueuePreviewToPdf(ScriptedDesktopServices& desktop, const QString& pdfPath);

// The whole text of a PDF, pages joined.
QString PdfText(const QString& pdfPath);

}  // namespace brivel::test
