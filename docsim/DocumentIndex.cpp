/*
 * Serves document lookups from two lists: lines parsed from index.tsv and uploads held in memory.
 * Refresh() rebuilds the first list when the file's time or size changes, passing each line
 * through ParseLine() and leaving out lines removed earlier. The Find methods return a position in
 * the two lists taken end to end, which At() and Remove() accept. Such a position holds only until
 * the next Refresh() or Remove(), since both can shift the entries.
 */
#include "docsim/DocumentIndex.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <algorithm>
#include <cmath>

namespace brivel::docsim {
namespace {

// Seventeen significant digits are enough to tell any two doubles apart, so different filing
// numbers never share an identity. Tabs are unambiguous separators because the fields come from a
// line split at tabs.
QString Identity(const Document& d) {
  return QString::number(d.radicado, 'g', 17) + u'\t' + d.expediente + u'\t' + d.identificador + u'\t' +
         d.key;
}

}  // namespace

// Empty parts keep their slashes, so six empty values give "/////", which is not an empty key.
QString KeyHeaderText(const QString& empresa, const QString& empleado, const QString& registro,
                      const QString& programa, const QString& tipologia, const QString& pid) {
  return QStringList{empresa.trimmed(),  empleado.trimmed(),  registro.trimmed(),
                     programa.trimmed(), tipologia.trimmed(), pid.trimmed()}
      .join(u'/');
}

std::optional<double> ParseRadicado(const QString& text) {
  QString t = text.trimmed();
  // Both separators end up as a point: "12,5" reads as 12.5, while "1.234,5" becomes "1.234.5" and
  // is refused.
  t.replace(u',', u'.');
  bool ok = false;
  const double v = t.toDouble(&ok);
  if (!ok || !std::isfinite(v)) return std::nullopt;
  return v;
}

DocumentIndex::DocumentIndex(QString root) : root_(std::move(root)) {
  canonicalRoot_ = QFileInfo(root_).canonicalFilePath();
}

std::optional<Document> DocumentIndex::ParseLine(const QString& line, int lineNumber) {
  const QStringList f = line.split(u'\t');
  auto warn = [&](const QString& why) {
    warnings_ << QStringLiteral("index.tsv, línea %1: %2").arg(lineNumber).arg(why);
    return std::nullopt;
  };
  // Splitting keeps empty fields, so an empty KEY still counts towards the six as long as its tabs
  // are present.
  if (f.size() != 6) return warn(QStringLiteral("se esperaban 6 campos separados por tabuladores"));
  const auto radicado = ParseRadicado(f[0]);
  if (!radicado) return warn(QStringLiteral("RADICADO «%1» no es un número").arg(f[0]));
  const QString relative = f[4].trimmed();
  if (relative.isEmpty() || QDir::isAbsolutePath(relative) ||
      relative.split(u'/').contains(QStringLiteral("..")))
    return warn(QStringLiteral("FILE «%1» debe ser una ruta relativa a la carpeta, sin «..»").arg(relative));
  const QString path = QDir(root_).filePath(relative);
  // A symbolic link must not lead outside the folder either.
  const QString canonical = QFileInfo(path).canonicalFilePath();
  // The canonical path is empty when the file does not exist, and such a line is still accepted.
  // The added slash stops a sibling such as /data-old from passing as part of /data.
  if (!canonical.isEmpty() && !canonical.startsWith(canonicalRoot_ + u'/'))
    return warn(QStringLiteral("FILE «%1» queda fuera de la carpeta").arg(relative));
  Document d;
  d.radicado = *radicado;
  d.expediente = f[1].trimmed();
  d.identificador = f[2].trimmed();
  d.key = f[3].trimmed();
  d.file = path;
  d.name = f[5].trimmed();
  if (d.name.isEmpty()) d.name = QFileInfo(relative).fileName();
  return d;
}

void DocumentIndex::Refresh() {
  const QFileInfo info(QDir(root_).filePath(QStringLiteral("index.tsv")));
  // A missing file never takes this shortcut, so its documents are cleared below.
  if (info.exists() && info.lastModified() == loadedStamp_ && info.size() == loadedSize_) return;
  documents_.clear();
  warnings_.clear();
  loadedStamp_ = info.lastModified();
  loadedSize_ = info.exists() ? info.size() : -1;
  QFile file(info.filePath());
  if (!file.open(QIODevice::ReadOnly)) return;
  QTextStream in(&file);
  in.setEncoding(QStringConverter::Utf8);
  int lineNumber = 0;
  while (!in.atEnd()) {
    QString line = in.readLine();
    ++lineNumber;
    if (line.endsWith(u'\r')) line.chop(1);
    if (line.trimmed().isEmpty() || line.startsWith(u'#')) continue;
    if (auto d = ParseLine(line, lineNumber)) {
      // Removal does not touch the file, so a reload would bring the line back without this check.
      if (std::find(removedKeys_.begin(), removedKeys_.end(), Identity(*d)) == removedKeys_.end())
        documents_.push_back(std::move(*d));
    }
  }
}

int DocumentIndex::FindBySearchKey(double radicado, const QString& expediente,
                                   const QString& identificador) const {
  const QString e = expediente.trimmed(), i = identificador.trimmed();
  for (size_t n = 0; n < documents_.size(); ++n) {
    const Document& d = documents_[n];
    // Uploads are not searched here, as they carry no search fields.
    if (d.radicado == radicado && d.expediente == e && d.identificador == i) return int(n);
  }
  return -1;
}

int DocumentIndex::FindByKey(const QString& key) const {
  // Index lines may have an empty KEY, and an empty search would match the first of them.
  if (key.isEmpty()) return -1;
  // Uploads come after the index, so they are numbered from documents_.size() on.
  for (size_t n = 0; n < documents_.size(); ++n)
    if (documents_[n].key == key) return int(n);
  // With three index documents, the second upload is number 4. An index line wins over an upload
  // with the same key.
  for (size_t n = 0; n < uploads_.size(); ++n)
    if (uploads_[n].key == key) return int(documents_.size() + n);
  return -1;
}

const Document& DocumentIndex::At(int index) const {
  // A negative index turns into a huge unsigned number, so uploads_.at() throws instead of reading
  // out of bounds.
  const size_t n = size_t(index);
  return n < documents_.size() ? documents_[n] : uploads_.at(n - documents_.size());
}

void DocumentIndex::Remove(int index) {
  if (size_t(index) < documents_.size()) {
    // The identity has to be taken before the erase destroys the entry. Uploads need none, since
    // no reload restores them.
    removedKeys_.push_back(Identity(documents_[size_t(index)]));
    documents_.erase(documents_.begin() + index);
  } else {
    uploads_.erase(uploads_.begin() + (index - int(documents_.size())));
  }
}

void DocumentIndex::AddUpload(const QString& key, const QString& name, QByteArray content) {
  // A repeated key replaces the earlier upload in its place, so keys stay unique among uploads and
  // positions do not move.
  for (auto& u : uploads_)
    if (u.key == key) {
      u.name = name;
      u.uploaded = std::move(content);
      return;
    }
  Document d;
  d.key = key;
  d.name = name;
  d.uploaded = std::move(content);
  uploads_.push_back(std::move(d));
}

qint64 DocumentIndex::UploadedBytes() const {
  qint64 total = 0;
  for (const auto& u : uploads_) total += u.uploaded.size();
  return total;
}

qint64 DocumentIndex::UploadedBytesWith(const QString& key, qint64 contentSize) const {
  qint64 total = contentSize;
  // The entry that would be replaced is left out: with A at 100 bytes and B at 50, storing 30
  // under A gives 80.
  for (const auto& u : uploads_)
    if (u.key != key) total += u.uploaded.size();
  return total;
}

}  // namespace brivel::docsim
