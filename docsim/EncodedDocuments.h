#pragma once
// The base64 text of the documents the stand-in sends, written once per document version to a
// private temporary folder, so that sending a large document is a plain copy of bytes and the
// stand-in does not set the pace of a fetch.

#include <QString>

namespace brivel::docsim {

// The path of the base64 text of file; writes it on first use and again when the file changed.
// Returns an empty string when the file cannot be read or the text cannot be written.
QString EncodedDocument(const QString& file);

}  // namespace brivel::docsim
