#pragma once
// The documents the preview pane showed last, kept in memory so that going back to a row shows its
// document at once: at most 16 documents and 64 MiB, the least recently shown leaving first. A
// document larger than the whole budget is not kept.

#include <QByteArray>
#include <QString>
#include <list>
#include <optional>

#include "docservice/DocumentService.h"

class DocumentPreviewCache final {
 public:
  static constexpr int kDocumentos = 16;
  static constexpr qint64 kBytes = qint64(64) * 1024 * 1024;

  explicit DocumentPreviewCache(int documents = kDocumentos, qint64 bytes = kBytes);

  // The bytes kept for `key` (which then counts as just shown), or nullopt.
  std::optional<QByteArray> Find(const brivel::docservice::DocumentKey& key);
  void Put(const brivel::docservice::DocumentKey& key, const QByteArray& bytes);
  void Clear();

  int Count() const { return static_cast<int>(entries_.size()); }
  qint64 Bytes() const { return bytes_; }

 private:
  static QString Identity(const brivel::docservice::DocumentKey& key);
  struct Entry {
    QString identity;
    QByteArray bytes;
  };
  std::list<Entry> entries_;  // most recently shown first
  int maxDocuments_;
  qint64 maxBytes_;
  qint64 bytes_ = 0;
};
