#pragma once
// Compact in-memory rows of a dataset. Each row is one block in an arena:
//   [null bitmap][fixed slots][var ends: uint32 per text/blob column][var bytes]
// Numbers, dates and booleans sit at fixed offsets; texts are kept as Latin-1 when every
// character fits (the high bit of the column's end word marks UTF-16), blobs as raw bytes.
// A stored row never changes: an edit encodes a new block and swaps the row's pointer, so the
// change log can keep the block as fetched without copying it.

#include <QString>
#include <QVariant>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "platform/db/DBTypes.h"

namespace brivel::db {

using RowRef = const std::byte*;

class RowLayout final {
 public:
  RowLayout() = default;
  explicit RowLayout(const std::vector<TFieldType>& types);

  int ColumnCount() const { return static_cast<int>(types_.size()); }
  TFieldType Type(int col) const { return types_[col]; }
  bool IsVariable(int col) const { return slot_[col] < 0; }

  // REQUIRES: values.size() == ColumnCount(); values already converted to the column's type.
  std::size_t EncodedSize(const std::vector<QVariant>& values) const;
  void EncodeInto(const std::vector<QVariant>& values, std::byte* out) const;

  bool IsNull(RowRef row, int col) const {
    return (static_cast<unsigned>(row[col >> 3]) & (1u << (col & 7))) != 0;
  }
  std::int64_t Int(RowRef row, int col) const;
  double Float(RowRef row, int col) const;
  bool Bool(RowRef row, int col) const { return row[slot_[col]] != std::byte{0}; }
  // Copies the text into out, reusing its buffer when out is not shared.
  void Text(RowRef row, int col, QString& out) const;
  QByteArray Bytes(RowRef row, int col) const;
  QVariant Value(RowRef row, int col) const;
  std::size_t RowSize(RowRef row) const;

 private:
  void VarRange(RowRef row, int col, std::uint32_t& begin, std::uint32_t& end, bool& wide) const;

  std::vector<TFieldType> types_;
  std::vector<int> slot_;    // byte offset of a fixed column, or -1 for a variable one
  std::vector<int> varIdx_;  // index among the variable columns, -1 for fixed ones
  int nullBytes_ = 0;
  int fixedEnd_ = 0;  // first byte after the fixed slots
  int varCount_ = 0;
};

namespace detail {
template <typename T>
inline T GetRaw(RowRef at) {
  T value;
  std::memcpy(&value, at, sizeof value);
  return value;
}
inline constexpr std::uint32_t kWideBit = 0x80000000u;
}  // namespace detail
using detail::GetRaw;
using detail::kWideBit;

inline std::int64_t RowLayout::Int(RowRef row, int col) const {
  RowRef at = row + slot_[col];
  switch (types_[col]) {
    case TFieldType::ftBoolean:
      return GetRaw<std::uint8_t>(at);
    case TFieldType::ftSmallint:
      return GetRaw<std::int16_t>(at);
    case TFieldType::ftWord:
      return GetRaw<std::uint16_t>(at);
    case TFieldType::ftInteger:
    case TFieldType::ftDate:
    case TFieldType::ftTime:
      return GetRaw<std::int32_t>(at);
    case TFieldType::ftLargeint:
    case TFieldType::ftDateTime:
      return GetRaw<std::int64_t>(at);
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
      return static_cast<std::int64_t>(GetRaw<double>(at));
    default:
      return 0;
  }
}
inline double RowLayout::Float(RowRef row, int col) const {
  const TFieldType t = types_[col];
  if (t == TFieldType::ftFloat || t == TFieldType::ftCurrency) return GetRaw<double>(row + slot_[col]);
  return static_cast<double>(Int(row, col));
}
inline void RowLayout::VarRange(RowRef row, int col, std::uint32_t& begin, std::uint32_t& end,
                                bool& wide) const {
  RowRef ends = row + fixedEnd_;
  const int v = varIdx_[col];
  begin = v == 0 ? 0 : (GetRaw<std::uint32_t>(ends + 4 * (v - 1)) & ~detail::kWideBit);
  const std::uint32_t word = GetRaw<std::uint32_t>(ends + 4 * v);
  end = word & ~detail::kWideBit;
  wide = (word & detail::kWideBit) != 0;
}
inline void RowLayout::Text(RowRef row, int col, QString& out) const {
  std::uint32_t begin, end;
  bool wide;
  VarRange(row, col, begin, end, wide);
  RowRef data = row + fixedEnd_ + 4 * varCount_ + begin;
  const qsizetype length = wide ? (end - begin) / 2 : (end - begin);
  out.resize(length);
  QChar* dst = out.data();
  if (wide) {
    std::memcpy(dst, data, length * 2);
  } else {
    for (qsizetype k = 0; k < length; ++k) dst[k] = QChar(static_cast<char16_t>(data[k]));
  }
}

// Bump allocator for row blocks; frees everything at once.
class RowArena final {
 public:
  std::byte* Allocate(std::size_t size);
  void Clear();
  std::size_t Bytes() const { return bytes_; }

 private:
  static constexpr std::size_t kChunk = 1 << 20;
  std::vector<std::unique_ptr<std::byte[]>> chunks_;
  std::byte* next_ = nullptr;
  std::size_t left_ = 0;
  std::size_t bytes_ = 0;
};

// The ordered rows of a dataset, each with a stable id used for bookmarks and the change log.
class RowStore final {
 public:
  void Reset(const std::vector<TFieldType>& types);
  const RowLayout& Layout() const { return layout_; }

  std::size_t Count() const { return rows_.size(); }
  RowRef Row(std::size_t index) const { return rows_[index]; }
  std::uint32_t Id(std::size_t index) const { return ids_[index]; }
  std::optional<std::size_t> IndexOf(std::uint32_t id) const;

  RowRef Store(const std::vector<QVariant>& values);
  std::uint32_t Append(RowRef row);
  std::uint32_t InsertAt(std::size_t index, RowRef row);
  void Reinsert(std::size_t index, RowRef row, std::uint32_t id);
  std::uint32_t ReserveId() { return nextId_++; }
  void Replace(std::size_t index, RowRef row) { rows_[index] = row; }
  void Remove(std::size_t index);
  void Reserve(std::size_t rows);

  // Bytes held: arena chunks plus the row and id vectors.
  std::size_t MemoryBytes() const;

 private:
  RowLayout layout_;
  RowArena arena_;
  std::vector<RowRef> rows_;
  std::vector<std::uint32_t> ids_;
  std::uint32_t nextId_ = 1;
};

}  // namespace brivel::db
