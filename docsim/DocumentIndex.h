#pragma once
// The stand-in's documents: DIR/index.tsv, one document per line, tab-separated
//   RADICADO  EXPEDIENTE  IDENTIFICADOR  KEY  FILE  NAME
// RADICADO is compared as a number, EXPEDIENTE and IDENTIFICADOR as trimmed texts, KEY is the text
// form of the key header (see KeyHeaderText; may be empty), FILE a path relative to DIR (no
// absolute path, no ".."), NAME the file name reported. Lines starting with "#" and blank lines are
// ignored. Deletions and uploads live in memory only; the folder is never written.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace brivel::docsim {

struct Document {
  double radicado = 0;
  QString expediente;
  QString identificador;
  QString key;
  QString file;  // absolute path inside the root; empty for an uploaded document
  QString name;
  QByteArray uploaded;  // content of a document received by LoadInIntegrationServer
  bool IsUpload() const { return file.isEmpty(); }
};

class DocumentIndex final {
 public:
  explicit DocumentIndex(QString root);

  // Reads index.tsv again when it changed on disk; lines that cannot be used are reported in
  // Warnings() and skipped. A missing index gives no documents.
  void Refresh();
  const QStringList& Warnings() const { return warnings_; }
  qsizetype Size() const { return qsizetype(documents_.size()); }

  // Index of the document with that filing number, file number and identifier, or -1.
  int FindBySearchKey(double radicado, const QString& expediente, const QString& identificador) const;
  // Index of the document with that non-empty key, or -1.
  int FindByKey(const QString& key) const;
  const Document& At(int index) const;
  void Remove(int index);
  void AddUpload(const QString& key, const QString& name, QByteArray content);
  // Bytes held by the uploads, and what they would hold with content stored under key.
  qint64 UploadedBytes() const;
  qint64 UploadedBytesWith(const QString& key, qint64 contentSize) const;

 private:
  std::optional<Document> ParseLine(const QString& line, int lineNumber);

  QString root_;
  QString canonicalRoot_;
  QDateTime loadedStamp_;
  qint64 loadedSize_ = -1;
  std::vector<Document> documents_;
  std::vector<Document> uploads_;
  std::vector<QString> removedKeys_;  // identity of removed index lines, kept across reloads
  QStringList warnings_;
};

// Text form of a key header for the KEY column: EMPRESA/EMPLEADO/REGISTRO/PROGRAMA/TIPOLOGIA/PID,
// e.g. "1/0/25/KGnLgpav/0/0".
QString KeyHeaderText(const QString& empresa, const QString& empleado, const QString& registro,
                      const QString& programa, const QString& tipologia, const QString& pid);

// A filing number as written by a client: digits with '.' or ',' as decimal separator.
std::optional<double> ParseRadicado(const QString& text);

}  // namespace brivel::docsim
