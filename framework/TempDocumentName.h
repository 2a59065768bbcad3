#pragma once
// The file name under which a fetched document is written to the temporary folder. The stored
// name comes from outside, so only its last path component is kept: nothing can be written
// outside the temporary folder.

#include <QString>

namespace brivel {

// The base name of `storedName` (text after the last "/" or "\", blanks trimmed). An empty
// result, "." , ".." or a name with control characters is replaced by a generated
// "Documento_<unique>" name that keeps the stored name's extension when it has a plain one.
QString SafeTempFileName(const QString& storedName);

// `tempFolder` (with or without a trailing "/") + SafeTempFileName(storedName).
QString TempDocumentPath(const QString& tempFolder, const QString& storedName);

}  // namespace brivel
