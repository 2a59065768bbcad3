#pragma once
// A small word-processing document writer: paragraphs of plain text on one page set-up, saved as
// an Office Open XML package (.docx) with libzip. The package holds only what a word processor
// needs to open it: content types, the package relation, the document part and its relations.
//
//   brivel::office::DocxWriter doc;          // Letter page by default
//   doc.Page().marginLeftMm = 30;
//   doc.Save("/home/ana/plantilla.docx");   // throws rtl::EInOutError on failure

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace brivel::office {

struct DocxPageSetup {
  double widthMm = 215.9;  // Letter
  double heightMm = 279.4;
  double marginLeftMm = 25.4;
  double marginRightMm = 25.4;
  double marginTopMm = 25.4;
  double marginBottomMm = 25.4;
};

// Millimetres as twentieths of a point, the unit of page sizes in the document part.
int MmToTwips(double mm);

class DocxWriter final {
 public:
  DocxPageSetup& Page() { return page_; }
  const DocxPageSetup& Page() const { return page_; }

  // Adds a paragraph of plain text; an empty text gives an empty paragraph. Characters that XML
  // cannot carry are dropped.
  void AddParagraph(const QString& text);

  // The document part (word/document.xml); a document without paragraphs has one empty paragraph.
  QByteArray DocumentXml() const;

  // Writes the package to `path`, replacing a file there only once the whole package is written.
  // Throws rtl::EInOutError with the reason when it cannot.
  void Save(const QString& path) const;

 private:
  DocxPageSetup page_;
  QStringList paragraphs_;
};

}  // namespace brivel::office
