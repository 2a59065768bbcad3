#pragma once
// Compact in-memory rows of a dataset. Each row is one block in an arena:
//   [null bitmap][fixed slots][var lengths: one varint per text/blob column][var bytes]
// Numbers, dates and booleans sit at fixed offsets; texts are kept as Latin-1 when every
// character fits, blobs as raw bytes. A var length is (bytes << 1 | utf16), seven bits a byte,
// so a text under 64 characters costs one byte of length.
// A stored row never changes: an edit encodes a new block and swaps the row's pointer, so the
// change log can keep the block as fetched without copying it.

#include <QString>
#include <QVariant>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/db/DBTypes.h"

namespace brivel::db {

using RowRef = const std::byte*;

// One value as it arrives, before the store keeps it: the encoder reads it in place, so a
// fetch builds no QVariant or QString per value. Text is UTF-8, bytes raw, date-times civil
// milliseconds (a date its midnight, a time its milliseconds since midnight).
struct RawValue {
  enum class Kind : std::uint8_t { Null, Int, Float, Bool, Utf8, Bytes, CivilMs };
  Kind kind = Kind::Null;
  std::int64_t integer = 0;  // Int, Bool, CivilMs
  double real = 0;
  const char* data = nullptr;  // Utf8, Bytes
  std::size_t size = 0;
};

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
  // True iff the value can be kept in the column exactly as the QVariant path would keep it.
  bool Accepts(int col, const RawValue& value) const;
  // Where the bytes of one variable column come from while a raw row is encoded.
  struct VarSource {
    std::uint32_t word = 0;  // the length word, as stored
    const void* from = nullptr;
    bool narrow = false;  // from is UTF-16 to be kept as Latin-1
  };
  // REQUIRES: Accepts(col, values[col]) for every column. Fills sources (one per variable
  // column; non-ASCII texts are decoded into wide, which must outlive EncodeRawInto) and
  // answers the encoded size.
  std::size_t PrepareRaw(const std::vector<RawValue>& values, std::vector<VarSource>& sources,
                         std::vector<QString>& wide) const;
  void EncodeRawInto(const std::vector<RawValue>& values, const std::vector<VarSource>& sources,
                     std::byte* out) const;

  bool IsNull(RowRef row, int col) const {
    return (static_cast<unsigned>(row[col >> 3]) & (1u << (col & 7))) != 0;
  }
  std::int64_t Int(RowRef row, int col) const;
  double Float(RowRef row, int col) const;
  bool Bool(RowRef row, int col) const { return row[slot_[col]] != std::byte{0}; }
  // Copies the text into out, reusing its buffer when out is not shared.
  void Text(RowRef row, int col, QString& out) const;
  // The text in place when the row keeps it as Latin-1 (false when it keeps UTF-16). The view
  // lives as long as the row block does.
  bool Latin1(RowRef row, int col, QLatin1StringView& out) const;
  QByteArray Bytes(RowRef row, int col) const;
  // The text as UTF-8, into out (its buffer reused).
  void Utf8(RowRef row, int col, std::string& out) const;
  QVariant Value(RowRef row, int col) const;
  std::size_t RowSize(RowRef row) const;

 private:
  struct VarSpan {
    RowRef data;
    std::uint32_t bytes;
    bool wide;
  };
  // REQUIRES: col is a variable column.
  VarSpan Span(RowRef row, int col) const;

  std::vector<TFieldType> types_;
  std::vector<int> slot_;    // byte offset of a fixed column, or -1 for a variable one
  std::vector<int> varIdx_;  // index among the variable columns, -1 for fixed ones
  int nullBytes_ = 0;
  int fixedEnd_ = 0;  // first byte after the fixed slots
  int varCount_ = 0;
};

namespace detail {
// Latin-1 bytes to UTF-16 code units, sixteen at a time where the processor allows.
inline void WidenLatin1(const unsigned char* from, qsizetype length, char16_t* to) {
  qsizetype k = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  for (; k + 16 <= length; k += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + k));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + k), _mm_unpacklo_epi8(bytes, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + k + 8), _mm_unpackhi_epi8(bytes, zero));
  }
#endif
  for (; k < length; ++k) to[k] = from[k];
}
template <typename T>
inline T GetRaw(RowRef at) {
  T value;
  std::memcpy(&value, at, sizeof value);
  return value;
}
// Reads one varint and moves past it.
inline std::uint32_t ReadVarint(RowRef& at) {
  std::uint32_t value = 0;
  int shift = 0;
  std::uint8_t byte;
  do {
    byte = static_cast<std::uint8_t>(*at++);
    value |= static_cast<std::uint32_t>(byte & 0x7f) << shift;
    shift += 7;
  } while (byte & 0x80);
  return value;
}
}  // namespace detail
using detail::GetRaw;
using detail::ReadVarint;
using detail::WidenLatin1;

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
inline RowLayout::VarSpan RowLayout::Span(RowRef row, int col) const {
  RowRef lengths = row + fixedEnd_;
  const int target = varIdx_[col];
  // Usually every length fits one byte: add them up without decoding.
  std::uint32_t offset = 0;
  std::uint8_t high = 0;
  for (int v = 0; v < varCount_; ++v) {
    const auto byte = static_cast<std::uint8_t>(lengths[v]);
    high |= byte;
    if (v < target) offset += byte >> 1;
  }
  if (!(high & 0x80)) {
    const auto word = static_cast<std::uint8_t>(lengths[target]);
    return {lengths + varCount_ + offset, static_cast<std::uint32_t>(word >> 1), (word & 1) != 0};
  }
  RowRef at = lengths;
  offset = 0;
  VarSpan span{nullptr, 0, false};
  std::uint32_t start = 0;
  for (int v = 0; v < varCount_; ++v) {
    const std::uint32_t word = ReadVarint(at);
    if (v == target) {
      span.bytes = word >> 1;
      span.wide = (word & 1) != 0;
      start = offset;
    }
    offset += word >> 1;
  }
  span.data = at + start;
  return span;
}
inline void RowLayout::Text(RowRef row, int col, QString& out) const {
  const VarSpan span = Span(row, col);
  const qsizetype length = span.wide ? span.bytes / 2 : span.bytes;
  out.resize(length);
  QChar* dst = out.data();
  if (span.wide) {
    std::memcpy(dst, span.data, length * 2);
  } else {
    WidenLatin1(reinterpret_cast<const unsigned char*>(span.data), length, reinterpret_cast<char16_t*>(dst));
  }
}

inline bool RowLayout::Latin1(RowRef row, int col, QLatin1StringView& out) const {
  const VarSpan span = Span(row, col);
  if (span.wide) return false;
  out = QLatin1StringView(reinterpret_cast<const char*>(span.data), static_cast<qsizetype>(span.bytes));
  return true;
}

// Bump allocator for row blocks; frees everything at once.
class RowArena final {
 public:
  std::byte* Allocate(std::size_t size);
  void Clear();
  std::size_t Bytes() const { return bytes_; }
  // Takes over every chunk of `other`, whose rows then live here.
  void Adopt(RowArena&& other);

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
  std::uint32_t Id(std::size_t index) const {
    return sequential_ ? static_cast<std::uint32_t>(index + 1) : ids_[index];
  }
  std::optional<std::size_t> IndexOf(std::uint32_t id) const;

  RowRef Store(const std::vector<QVariant>& values);
  // REQUIRES: values has ColumnCount() entries and Layout().Accepts(col, values[col]) for each.
  RowRef Store(const std::vector<RawValue>& values);
  std::uint32_t Append(RowRef row);
  std::uint32_t InsertAt(std::size_t index, RowRef row);
  void Reinsert(std::size_t index, RowRef row, std::uint32_t id);
  std::uint32_t ReserveId() {
    Materialize();
    return nextId_++;
  }
  void Replace(std::size_t index, RowRef row) { rows_[index] = row; }
  void Remove(std::size_t index);
  void Reserve(std::size_t rows);
  // Gives back the spare capacity of the row vectors once a fetch is complete.
  void Compact();
  // Appends every row of `other` (same layout, filled apart, e.g. on another thread), taking its
  // memory without copying the rows; `other` is left empty.
  void Absorb(RowStore&& other);

  // Bytes held: arena chunks plus the row and id vectors.
  std::size_t MemoryBytes() const;

 private:
  RowLayout layout_;
  RowArena arena_;
  // Reused while raw rows are stored.
  std::vector<RowLayout::VarSource> sources_;
  std::vector<QString> wide_;
  std::vector<RowRef> rows_;
  // While rows keep the order they were appended in, row i has id i + 1 and ids_ stays empty.
  void Materialize();

  std::vector<std::uint32_t> ids_;
  bool sequential_ = true;
  std::uint32_t nextId_ = 1;
};

}  // namespace brivel::db
