/*
 * A least-recently-used cache whose list order is the order of use. Finding or storing a document
 * brings it to the front, and storing drops entries from the back until both limits hold.
 */
#include "module/DocumentPreviewCache.h"

DocumentPreviewCache::DocumentPreviewCache(int documents, qint64 bytes)
    : maxDocuments_(documents), maxBytes_(bytes) {}

// The line breaks keep neighbouring fields apart, and 17 digits tell any two doubles apart.
QString DocumentPreviewCache::Identity(const brivel::docservice::DocumentKey& key) {
  return key.url + u'\n' + QString::number(key.radicado, 'g', 17) + u'\n' + key.expediente.trimmed() + u'\n' +
         key.identificador.trimmed();
}

std::optional<QByteArray> DocumentPreviewCache::Find(const brivel::docservice::DocumentKey& key) {
  const QString id = Identity(key);
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (it->identity != id) continue;
    entries_.splice(entries_.begin(), entries_, it);
    return entries_.front().bytes;
  }
  return std::nullopt;
}

void DocumentPreviewCache::Put(const brivel::docservice::DocumentKey& key, const QByteArray& bytes) {
  const QString id = Identity(key);
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (it->identity != id) continue;
    bytes_ -= it->bytes.size();
    entries_.erase(it);
    break;
  }
  // Checked after the old entry is gone, so a document that outgrew the budget leaves no outdated
  // copy behind.
  if (bytes.size() > maxBytes_ || maxDocuments_ <= 0) return;
  entries_.push_front({id, bytes});
  bytes_ += bytes.size();
  // With 64 MiB allowed, 40 held and 30 added make 70, so the 40 leaves.
  while (static_cast<int>(entries_.size()) > maxDocuments_ || bytes_ > maxBytes_) {
    bytes_ -= entries_.back().bytes.size();
    entries_.pop_back();
  }
}

void DocumentPreviewCache::Clear() {
  entries_.clear();
  bytes_ = 0;
}
