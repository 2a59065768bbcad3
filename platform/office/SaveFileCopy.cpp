/*
 * Copies a file in chunks into a QSaveFile and commits it only after the source was read to its
 * end without error; every failure becomes one exception that names the target.
 */
#include "platform/office/SaveFileCopy.h"

#include <QFile>
#include <QSaveFile>

#include "rtl/Exceptions.h"
#include "rtl/SaveFile.h"

namespace brivel::office {

QString WriteFailureMessage(const QString& target, const QString& reason) {
  return QStringLiteral("No se pudo escribir el archivo %1: %2").arg(target, reason);
}

void CopyThroughSaveFile(const QString& source, const QString& target) {
  QFile in(source);
  if (!in.open(QIODevice::ReadOnly)) throw rtl::EInOutError(WriteFailureMessage(target, in.errorString()));
  QSaveFile out(target);
  if (!out.open(QIODevice::WriteOnly)) throw rtl::EInOutError(WriteFailureMessage(target, out.errorString()));
  QByteArray chunk;
  // At most 1 MiB is held at once. An empty chunk means either the end of the file or a read
  // error, which is told apart after the loop.
  while (!(chunk = in.read(1 << 20)).isEmpty()) {
    if (out.write(chunk) != chunk.size()) {
      // Taken before cancelling, so the reason is that of the failed write.
      const QString reason = out.errorString();
      out.cancelWriting();
      throw rtl::EInOutError(WriteFailureMessage(target, reason));
    }
  }
  if (in.error() != QFileDevice::NoError) {
    out.cancelWriting();
    throw rtl::EInOutError(WriteFailureMessage(target, in.errorString()));
  }
  if (!rtl::CommitWhole(out)) throw rtl::EInOutError(WriteFailureMessage(target, out.errorString()));
}

}  // namespace brivel::office
