#pragma once
// Helpers shared by the fuzz targets: the raw input as Qt types, a selector byte taken off the
// front, and a throw-away file holding the input for readers that take a file name.

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace fuzz {

class Input {
 public:
  Input(const uint8_t* data, size_t size)
      : data_(reinterpret_cast<const char*>(data)), size_(qsizetype(size)) {}

  // Next byte, 0 once the input is used up.
  uint8_t TakeByte() {
    if (pos_ >= size_) return 0;
    return uint8_t(data_[pos_++]);
  }
  // The rest, without copying; valid while the input lives.
  QByteArray Rest() const { return QByteArray::fromRawData(data_ + pos_, size_ - pos_); }
  QString RestText() const { return QString::fromUtf8(data_ + pos_, size_ - pos_); }
  // The rest split at the first NUL byte into two texts.
  std::pair<QString, QString> TwoTexts() const {
    const QByteArray rest = Rest();
    const qsizetype nul = rest.indexOf('\0');
    if (nul < 0) return {QString::fromUtf8(rest), QString()};
    return {QString::fromUtf8(rest.left(nul)), QString::fromUtf8(rest.mid(nul + 1))};
  }

 private:
  const char* data_;
  qsizetype size_;
  qsizetype pos_ = 0;
};

// A file in the process's temporary folder, rewritten for every input.
inline QString WriteScratchFile(const char* name, const QByteArray& bytes) {
  const QString path = QDir::temp().filePath(
      QStringLiteral("brivel-fuzz-%1-%2").arg(QCoreApplication::applicationPid()).arg(QLatin1String(name)));
  QFile f(path);
  if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(bytes);
  return path;
}

}  // namespace fuzz
