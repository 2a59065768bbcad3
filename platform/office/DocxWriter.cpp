/*
 * Turns a list of plain paragraphs and a page set-up into a .docx package. DocumentXml builds the
 * main part in memory from the stored paragraphs and page, and Save zips it together with three
 * fixed parts that describe the package. Neither changes the writer, so a document can be extended
 * and saved again. Each libzip failure ends in one exception that carries the library's reason.
 */
#include "platform/office/DocxWriter.h"

#include <zip.h>

#include <QFile>
#include <QFileInfo>
#include <QXmlStreamWriter>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "rtl/Exceptions.h"

namespace brivel::office {

namespace {

const QString kMainNs = QStringLiteral("http://schemas.openxmlformats.org/wordprocessingml/2006/main");

const char kContentTypes[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Override PartName=\"/word/document.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
    "</Types>";

// This relation is how a reader finds the main part. Its target must match the entry name used in
// Save, as must the part name in the content types.
const char kPackageRels[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
    "Target=\"word/document.xml\"/>"
    "</Relationships>";

// Empty because the document part refers to no styles, images or other parts.
const char kDocumentRels[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"/>";

// XML 1.0 allows TAB, LF, CR and the characters from U+0020 on (surrogate pairs stay whole).
QString XmlSafe(const QString& text) {
  // Dropped characters leave no gap: "a", U+0001, "b" becomes "ab". Without this one control
  // character would make the whole part malformed.
  QString out;
  out.reserve(text.size());
  for (QChar c : text)
    if (c.unicode() >= 0x20 || c == u'\t' || c == u'\n' || c == u'\r') out.append(c);
  return out;
}

// The reason of the last libzip failure on `archive`.
QString ZipError(zip_t* archive) {
  return QString::fromLocal8Bit(zip_strerror(archive));
}

}  // namespace

// An inch is 25.4 mm or 1440 twips. Letter width 215.9 mm gives exactly 12240; A4 width 210 mm
// gives 11905.51, rounded to 11906.
int MmToTwips(double mm) {
  return static_cast<int>(std::lround(mm / 25.4 * 1440.0));
}

void DocxWriter::AddParagraph(const QString& text) {
  paragraphs_.append(text);
}

QByteArray DocxWriter::DocumentXml() const {
  QByteArray xml;
  QXmlStreamWriter w(&xml);
  w.writeStartDocument(QStringLiteral("1.0"), true);
  // Declared before the root element so that the prefix "w" lands on the root and serves every
  // element below it.
  w.writeNamespace(kMainNs, QStringLiteral("w"));
  w.writeStartElement(kMainNs, QStringLiteral("document"));
  w.writeStartElement(kMainNs, QStringLiteral("body"));
  // One empty string stands in for an empty list, so the loop below still writes a paragraph.
  const QStringList paragraphs = paragraphs_.isEmpty() ? QStringList{QString()} : paragraphs_;
  for (const QString& text : paragraphs) {
    w.writeStartElement(kMainNs, QStringLiteral("p"));
    // An empty paragraph is a bare "p" element, with no run or text inside.
    if (!text.isEmpty()) {
      w.writeStartElement(kMainNs, QStringLiteral("r"));
      w.writeStartElement(kMainNs, QStringLiteral("t"));
      // Word processors otherwise trim spaces at the start and end of the text.
      w.writeAttribute(QStringLiteral("xml:space"), QStringLiteral("preserve"));
      w.writeCharacters(XmlSafe(text));
      w.writeEndElement();
      w.writeEndElement();
    }
    w.writeEndElement();
  }
  // The format wants the section properties as the last child of the body, after all paragraphs.
  w.writeStartElement(kMainNs, QStringLiteral("sectPr"));
  // Attributes written after writeEmptyElement belong to that element, and it takes no
  // writeEndElement; the same holds for the margins below.
  w.writeEmptyElement(kMainNs, QStringLiteral("pgSz"));
  w.writeAttribute(kMainNs, QStringLiteral("w"), QString::number(MmToTwips(page_.widthMm)));
  w.writeAttribute(kMainNs, QStringLiteral("h"), QString::number(MmToTwips(page_.heightMm)));
  w.writeEmptyElement(kMainNs, QStringLiteral("pgMar"));
  w.writeAttribute(kMainNs, QStringLiteral("top"), QString::number(MmToTwips(page_.marginTopMm)));
  w.writeAttribute(kMainNs, QStringLiteral("right"), QString::number(MmToTwips(page_.marginRightMm)));
  w.writeAttribute(kMainNs, QStringLiteral("bottom"), QString::number(MmToTwips(page_.marginBottomMm)));
  w.writeAttribute(kMainNs, QStringLiteral("left"), QString::number(MmToTwips(page_.marginLeftMm)));
  // Also in twips: 720 is half an inch.
  w.writeAttribute(kMainNs, QStringLiteral("header"), QStringLiteral("720"));
  w.writeAttribute(kMainNs, QStringLiteral("footer"), QStringLiteral("720"));
  w.writeAttribute(kMainNs, QStringLiteral("gutter"), QStringLiteral("0"));
  w.writeEndElement();  // sectPr
  w.writeEndElement();  // body
  w.writeEndElement();  // document
  w.writeEndDocument();
  return xml;
}

void DocxWriter::Save(const QString& path) const {
  // It always throws, so nothing after a call to it runs. Callers therefore release the archive
  // first.
  auto fail = [&path](const QString& reason) {
    throw rtl::EInOutError(QStringLiteral("No se pudo escribir el documento %1: %2").arg(path, reason));
  };
  // libzip writes a temporary file beside the target and renames it on close, so a failure never
  // leaves half a package under the name.
  int code = 0;
  const QByteArray local = QFile::encodeName(path);
  // With truncation the entries of an existing file are ignored, so the package holds just the
  // parts added here.
  zip_t* archive = zip_open(local.constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!archive) {
    // There is no archive to ask for the reason, so the text is made from the error code.
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    const QString reason = QString::fromLocal8Bit(zip_error_strerror(&error));
    zip_error_fini(&error);
    fail(reason);
  }
  // Entries keep their bytes alive until zip_close reads them.
  const std::vector<std::pair<const char*, QByteArray>> entries = {
      {"[Content_Types].xml", QByteArray(kContentTypes)},
      {"_rels/.rels", QByteArray(kPackageRels)},
      {"word/document.xml", DocumentXml()},
      {"word/_rels/document.xml.rels", QByteArray(kDocumentRels)},
  };
  for (const auto& [name, bytes] : entries) {
    // The final 0 leaves the buffer with the caller; libzip neither copies nor frees it.
    zip_source_t* source = zip_source_buffer(archive, bytes.constData(), zip_uint64_t(bytes.size()), 0);
    // A successful add hands the source to the archive; after a failed one it is still ours to
    // free.
    if (!source || zip_file_add(archive, name, source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
      if (source) zip_source_free(source);
      // The message is read first, because zip_discard frees the archive that holds it.
      const QString reason = ZipError(archive);
      zip_discard(archive);
      fail(reason);
    }
  }
  // The parts are read and the file written here, so a full disk shows up at this point. A failed
  // close leaves the archive open, and it must be discarded.
  if (zip_close(archive) != 0) {
    const QString reason = ZipError(archive);
    zip_discard(archive);
    fail(reason);
  }
}

}  // namespace brivel::office
