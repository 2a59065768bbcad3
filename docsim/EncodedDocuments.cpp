/*
 * Caches the base64 text of each document in a temporary folder, keyed by absolute path and
 * renewed when the source's size or modification time changes.
 */
#include "docsim/EncodedDocuments.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSaveFile>
#include <QTemporaryDir>

#include "rtl/SaveFile.h"

namespace brivel::docsim {
namespace {

constexpr qint64 kChunk = 3 * 1024 * 1024;  // a multiple of 3: no padding inside the text

struct Encoded {
  qint64 size = -1;
  QDateTime modified;
  QString path;
};

bool Encode(const QString& from, const QString& to) {
  QFile in(from);
  QSaveFile out(to);
  if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly)) return false;
  while (!in.atEnd()) {
    const QByteArray raw = in.read(kChunk);
    // An empty read alone is not a failure; the error state tells a failed read from an empty one.
    if (raw.isEmpty() && in.error() != QFileDevice::NoError) return false;
    if (out.write(raw.toBase64()) < 0) return false;
  }
  return rtl::CommitWhole(out);
}

}  // namespace

QString EncodedDocument(const QString& file) {
  static QMutex mutex;
  static QTemporaryDir folder;
  static QHash<QString, Encoded> known;
  // Held during encoding too, so concurrent callers wait rather than write the same text twice.
  const QMutexLocker lock(&mutex);
  if (!folder.isValid()) return {};
  const QFileInfo info(file);
  Encoded& e = known[info.absoluteFilePath()];
  if (e.size == info.size() && e.modified == info.lastModified() && QFileInfo::exists(e.path)) return e.path;
  // The lookup above has already inserted the entry, so the first file is 1.b64. Entries are never
  // erased, which keeps the numbers unique, and a changed document reuses its path.
  if (e.path.isEmpty()) e.path = folder.filePath(QString::number(known.size()) + QStringLiteral(".b64"));
  if (!Encode(file, e.path)) {
    // No real file has size -1, so the next call encodes again.
    e.size = -1;
    return {};
  }
  e.size = info.size();
  e.modified = info.lastModified();
  return e.path;
}

}  // namespace brivel::docsim
