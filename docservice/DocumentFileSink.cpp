/*
 * Streams a document's pieces into a hidden temporary file and renames that file to the target
 * once it is complete. The calls run in the order Open, Write for each piece, Commit. The
 * destructor cleans up from two fields: fd_ at 0 or above means a descriptor to close, and a
 * non-empty tempName_ means a file to delete.
 */
#include "docservice/DocumentFileSink.h"

#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "docservice/SoapErrors.h"
#include "rtl/Exceptions.h"

namespace brivel::docservice {
namespace {

QString ErrorText(int error) {
  return QString::fromLocal8Bit(std::strerror(error));
}

}  // namespace

DocumentFileSink::DocumentFileSink(QString fileName, qint64 maxBytes, const std::atomic<bool>* cancelled)
    : fileName_(std::move(fileName)), maxBytes_(maxBytes), cancelled_(cancelled) {}

DocumentFileSink::~DocumentFileSink() {
  if (fd_ >= 0) ::close(fd_);
  if (!tempName_.isEmpty()) ::unlink(QFile::encodeName(tempName_).constData());
}

void DocumentFileSink::Open() {
  const QFileInfo target(fileName_);
  // Beside the target, so the final rename stays on one file system.
  QByteArray pattern = QFile::encodeName(target.absolutePath() + u'/' + u'.' + target.fileName()) + ".XXXXXX";
  fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd_ < 0)
    throw rtl::EInOutError(
        QStringLiteral("No se puede crear el archivo «%1»: %2").arg(fileName_, ErrorText(errno)));
  // mkostemp fills in the X's in place, so pattern now holds the real name. It is stored only
  // after success, so a failed Open leaves the destructor nothing to unlink.
  tempName_ = QFile::decodeName(pattern);
}

void DocumentFileSink::ThrowWriteError(int error) const {
  throw rtl::EInOutError(
      QStringLiteral("No se puede escribir el archivo «%1»: %2").arg(fileName_, ErrorText(error)));
}

void DocumentFileSink::Write(const char* data, qsizetype size) {
  if (cancelled_ && *cancelled_)
    throw rtl::Exception(QStringLiteral("Se canceló la obtención del documento"));
  // The whole piece is weighed before any of it is written: with a limit of 100 and 90 written, 10
  // more bytes pass and 11 throw.
  if (written_ + size > maxBytes_)
    throw ESoapTransportError(
        QStringLiteral("El documento supera el límite de %1 bytes del servicio de documentos")
            .arg(maxBytes_));
  while (size > 0) {
    const ssize_t n = ::write(fd_, data, size_t(size));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ThrowWriteError(errno);
    // Without this a write that accepts nothing would loop forever.
    if (n == 0) ThrowWriteError(ENOSPC);
    data += n;
    size -= n;
    written_ += n;
  }
}

void DocumentFileSink::Commit() {
  const int fd = fd_;
  // Cleared before the close, so the destructor cannot close the descriptor again even when this
  // close fails.
  fd_ = -1;
  if (::close(fd) != 0) ThrowWriteError(errno);
  // The temporary file is private (0600), like every document the screens keep.
  if (std::rename(QFile::encodeName(tempName_).constData(), QFile::encodeName(fileName_).constData()) != 0)
    throw rtl::EInOutError(
        QStringLiteral("No se puede crear el archivo «%1»: %2").arg(fileName_, ErrorText(errno)));
  tempName_.clear();
}

}  // namespace brivel::docservice
