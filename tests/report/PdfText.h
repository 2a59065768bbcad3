#pragma once
// Reads a PDF back with the poppler tools: its text per page and its page count.

#include <QString>
#include <QStringList>

namespace brivel::test {

// Text of every page, in order (pdftotext -layout, split at form feeds).
QStringList PdfPages(const QString& pdfPath);
// Page count as pdfinfo reports it.
int PdfPageCount(const QString& pdfPath);

}  // namespace brivel::test
