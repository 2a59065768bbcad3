#pragma once
// A decoded document written to its file while it arrives. The bytes go to a temporary file beside
// the target, which takes the target's name only once the document is whole, so a failure (full
// disk, broken reply, limit reached, cancellation) never leaves a file, whole or cut, under it.

#include <QString>
#include <atomic>

#include "docservice/SoapEnvelopeParser.h"

namespace brivel::docservice {

class DocumentFileSink final : public DecodedBytesSink {
 public:
  // maxBytes bounds the document; cancelled, when given, is looked at before every write.
  DocumentFileSink(QString fileName, qint64 maxBytes, const std::atomic<bool>* cancelled = nullptr);
  // Removes the temporary file unless committed.
  ~DocumentFileSink() override;
  DocumentFileSink(const DocumentFileSink&) = delete;
  DocumentFileSink& operator=(const DocumentFileSink&) = delete;

  // Creates the temporary file. Throws rtl::EInOutError.
  void Open();
  // Appends a piece. Throws rtl::EInOutError when the disk takes it not, ESoapTransportError past
  // the limit, rtl::Exception once cancelled. REQUIRES: Open() succeeded.
  void Write(const char* data, qsizetype size) override;
  // Puts the document under its name, replacing a file there. Throws rtl::EInOutError.
  void Commit();
  // Bytes written so far.
  qint64 Size() const { return written_; }

 private:
  [[noreturn]] void ThrowWriteError(int error) const;

  QString fileName_;
  QString tempName_;
  qint64 maxBytes_;
  const std::atomic<bool>* cancelled_;
  int fd_ = -1;
  qint64 written_ = 0;
};

}  // namespace brivel::docservice
