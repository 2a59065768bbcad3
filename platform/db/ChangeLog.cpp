#include "platform/db/ChangeLog.h"

#include <algorithm>

namespace brivel::db {

const Change* ChangeLog::Find(std::uint32_t id) const {
  const auto it = entries_.find(id);
  return it == entries_.end() ? nullptr : &it->second;
}

Change* ChangeLog::Find(std::uint32_t id) {
  const auto it = entries_.find(id);
  return it == entries_.end() ? nullptr : &it->second;
}

void ChangeLog::Inserted(std::uint32_t id) {
  entries_[id] = Change{id, TUpdateKind::ukInsert, nullptr, 0, nextSequence_++};
}

void ChangeLog::Modified(std::uint32_t id, RowRef original) {
  if (Find(id)) return;  // an insert stays an insert; a modification keeps its fetched row
  entries_[id] = Change{id, TUpdateKind::ukModify, original, 0, nextSequence_++};
}

void ChangeLog::Deleted(std::uint32_t id, RowRef current, std::size_t index) {
  if (Change* c = Find(id)) {
    if (c->kind == TUpdateKind::ukInsert) {
      entries_.erase(id);
      return;
    }
    c->kind = TUpdateKind::ukDelete;
    c->deletedIndex = index;
    // Undone in reverse order, a deletion must come after the changes made before it, or its
    // index no longer points at its place.
    c->sequence = nextSequence_++;
    return;
  }
  entries_[id] = Change{id, TUpdateKind::ukDelete, current, index, nextSequence_++};
}

void ChangeLog::Restore(const Change& change) {
  Change c = change;
  c.sequence = nextSequence_++;
  entries_[c.id] = c;
}

std::vector<Change> ChangeLog::Ordered() const {
  std::vector<Change> out;
  out.reserve(entries_.size());
  for (const auto& [id, c] : entries_) out.push_back(c);
  std::sort(out.begin(), out.end(), [](const Change& a, const Change& b) { return a.sequence < b.sequence; });
  return out;
}

}  // namespace brivel::db
