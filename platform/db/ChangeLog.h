#pragma once
// The pending changes of a client dataset, one entry per record id: an insert, a modification
// (with the row as fetched) or a deletion (with the row as fetched and where it stood). Later
// changes of the same record fold into its entry: a modified insert stays an insert, a deleted
// insert disappears, a deleted modification keeps the fetched row.

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "platform/db/DBTypes.h"
#include "platform/db/RowStore.h"

namespace brivel::db {

struct Change {
  std::uint32_t id = 0;
  TUpdateKind kind = TUpdateKind::ukModify;
  RowRef original = nullptr;     // modify and delete: the row as fetched
  std::size_t deletedIndex = 0;  // delete: position the record had
  std::uint64_t sequence = 0;    // order of the first change; a deletion takes a new one
};

class ChangeLog final {
 public:
  int Count() const { return static_cast<int>(entries_.size()); }
  const Change* Find(std::uint32_t id) const;
  Change* Find(std::uint32_t id);

  void Inserted(std::uint32_t id);
  void Modified(std::uint32_t id, RowRef original);
  void Deleted(std::uint32_t id, RowRef current, std::size_t index);
  // Puts an entry back as it was (loading a saved packet).
  void Restore(const Change& change);
  void Erase(std::uint32_t id) { entries_.erase(id); }
  void Clear() { entries_.clear(); }

  // Entries in the order they were first made.
  std::vector<Change> Ordered() const;

 private:
  std::unordered_map<std::uint32_t, Change> entries_;
  std::uint64_t nextSequence_ = 1;
};

}  // namespace brivel::db
