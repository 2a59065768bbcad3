/*
 * Opens a document in Writer, falling back to the desktop's default program when Writer is not
 * found or does not start.
 */
#include "platform/office/WordProcessor.h"

#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>

#include "platform/DesktopServices.h"

namespace brivel::office {

QString WriterProgram() {
  return QStandardPaths::findExecutable(QStringLiteral("soffice"));
}

bool OpenInWordProcessor(const QString& path) {
  // Made absolute so the path does not depend on the started program's working folder.
  const QString file = QFileInfo(path).absoluteFilePath();
  if (const QString writer = WriterProgram(); !writer.isEmpty())
    if (Desktop().StartProgram(writer, {QStringLiteral("--writer"), file})) return true;
  return Desktop().OpenDocument(file);
}

}  // namespace brivel::office
