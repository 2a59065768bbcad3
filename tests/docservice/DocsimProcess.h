#pragma once
// A brivel-docsim process on a free loopback port with its own document folder.

#include <QByteArray>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <string>

class DocsimProcess final {
 public:
  // Starts bin/brivel-docsim (BRIVEL_BIN_DIR) with extra arguments such as {"--fault", "nil"}, after
  // writing the documents that the tests use. Check Running() afterwards.
  explicit DocsimProcess(const QStringList& extraArgs = {});
  ~DocsimProcess();

  bool Running() const { return !url_.isEmpty(); }
  const QString& Url() const { return url_; }
  QString Root() const { return dir_.path(); }
  QString Output() const { return output_; }
  // Adds a document file and its index line.
  void AddDocument(const QString& radicado, const QString& expediente, const QString& identificador,
                   const QString& key, const QString& file, const QString& name, const QByteArray& content);

 private:
  QTemporaryDir dir_;
  std::unique_ptr<QProcess> process_;
  QString url_;
  QString output_;
};

// Bytes that tell their position apart, for comparing documents.
QByteArray PatternBytes(qsizetype size, int seed);
QString BinDir();
// An address on this machine where nothing listens.
QString DeadUrl();
// Every name in folder, hidden ones included, joined by "|".
std::string FolderEntries(const QString& folder);
