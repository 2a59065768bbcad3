/*
 * Packs typed rows into compact arena blocks, reads them back, and keeps their order and ids.
 * Storing takes two passes: one measures the row, the arena hands out a block of that size, and
 * the other fills it, so both must compute the same lengths or the write overruns the block.
 * QVariant rows and raw rows take separate paths to one block format. RowStore holds only pointers
 * to blocks, and adding a stored block to the order is a separate step. Blocks of removed or
 * replaced rows stay in the arena until Reset frees everything, which leaves earlier RowRefs
 * dangling.
 */
#include "platform/db/RowStore.h"

#include <algorithm>
#include <cstring>

#include "platform/db/CivilTime.h"

namespace brivel::db {
namespace {

// The width reserved for a column; it must match what PutFixed and EncodeRawInto write and what
// RowLayout::Int and Float read. Zero marks a variable column. A time fits four bytes because a
// day has 86,400,000 milliseconds.
int FixedSize(TFieldType type) {
  switch (type) {
    case TFieldType::ftBoolean:
      return 1;
    case TFieldType::ftSmallint:
    case TFieldType::ftWord:
      return 2;
    case TFieldType::ftInteger:
    case TFieldType::ftDate:
    case TFieldType::ftTime:
      return 4;
    case TFieldType::ftLargeint:
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
    case TFieldType::ftDateTime:
      return 8;
    default:
      return 0;  // variable
  }
}

// Meaningful only for variable columns: fixed types answer true as well, so callers check the slot
// first.
bool IsText(TFieldType type) {
  return type != TFieldType::ftBlob;
}

// Tests UTF-16 code units. Surrogates start at 0xD800, so characters outside the basic plane fail;
// an empty text passes and is kept as Latin-1.
bool FitsLatin1(const QString& s) {
  return std::all_of(s.cbegin(), s.cend(), [](QChar c) { return c.unicode() < 256; });
}

// Must agree with the number of bytes PutVarint writes, since blocks are sized from it.
int VarintSize(std::uint32_t value) {
  int size = 1;
  while (value >= 0x80) {
    value >>= 7;
    ++size;
  }
  return size;
}

// Writes the low seven bits first and sets the high bit on every byte but the last. A
// 150-character Latin-1 text has length word 300, written as 0xAC 0x02. Returns the position after
// the last byte.
std::byte* PutVarint(std::byte* at, std::uint32_t value) {
  while (value >= 0x80) {
    *at++ = static_cast<std::byte>((value & 0x7f) | 0x80);
    value >>= 7;
  }
  *at++ = static_cast<std::byte>(value);
  return at;
}

// The length word of a variable value: its bytes, shifted, and whether it is UTF-16.
std::uint32_t VarWord(TFieldType type, const QVariant& v) {
  // A null and an empty value both get word 0; only the null bitmap tells them apart.
  if (v.isNull()) return 0;
  if (!IsText(type)) return static_cast<std::uint32_t>(v.toByteArray().size()) << 1;
  const QString s = v.toString();
  // Five Latin-1 characters give 5 << 1 = 10. Two characters with a euro sign among them need four
  // UTF-16 bytes, giving (4 << 1) | 1 = 9.
  return FitsLatin1(s) ? static_cast<std::uint32_t>(s.size()) << 1
                       : (static_cast<std::uint32_t>(s.size() * 2) << 1) | 1u;
}

template <typename T>
void Put(std::byte* at, T value) {
  // Slots are packed without padding, so a smallint can sit at offset 1; memcpy avoids a
  // misaligned access.
  std::memcpy(at, &value, sizeof value);
}

template <typename T>
T Get(RowRef at) {
  T value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

void PutFixed(TFieldType type, const QVariant& v, std::byte* at) {
  switch (type) {
    case TFieldType::ftBoolean:
      Put<std::uint8_t>(at, v.toBool() ? 1 : 0);
      break;
    case TFieldType::ftSmallint:
      Put<std::int16_t>(at, static_cast<std::int16_t>(v.toInt()));
      break;
    case TFieldType::ftWord:
      Put<std::uint16_t>(at, static_cast<std::uint16_t>(v.toUInt()));
      break;
    case TFieldType::ftInteger:
      Put<std::int32_t>(at, v.toInt());
      break;
    case TFieldType::ftDate:
      Put<std::int32_t>(at, CivilDays(v.toDate()));
      break;
    case TFieldType::ftTime:
      Put<std::int32_t>(at, v.toTime().msecsSinceStartOfDay());
      break;
    case TFieldType::ftLargeint:
      Put<std::int64_t>(at, v.toLongLong());
      break;
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
      Put<double>(at, v.toDouble());
      break;
    case TFieldType::ftDateTime:
      Put<std::int64_t>(at, CivilMs(v.toDateTime()));
      break;
    default:
      break;
  }
}

constexpr std::int64_t kMsPerDay = 86400000;
// Civil milliseconds of 0001-01-01 and 10000-01-01: the years a QDateTime round-trips.
constexpr std::int64_t kFirstCivilMs = -62135596800000LL;
constexpr std::int64_t kEndCivilMs = 253402300800000LL;

bool IsAscii(const char* p, std::size_t n) {
  std::size_t k = 0;
#if defined(__SSE2__)
  // The mask collects the top bit of each of the 16 bytes, so any nonzero result means a byte of
  // 0x80 or more.
  for (; k + 16 <= n; k += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
    if (_mm_movemask_epi8(bytes) != 0) return false;
  }
#endif
  // The remaining bytes are ORed together and tested once. With n = 0 nothing is read and the
  // answer is true.
  unsigned char high = 0;
  for (; k < n; ++k) high |= static_cast<unsigned char>(p[k]);
  return high < 0x80;
}

std::int64_t FloorDays(std::int64_t ms) {
  std::int64_t days = ms / kMsPerDay;
  // Division truncates toward zero, which would put times before 1970 on the following day: -1 ms
  // gives 0 with remainder -1, corrected to day -1.
  if (ms % kMsPerDay < 0) --days;
  return days;
}

}  // namespace

// Assigns each column either a fixed slot or an index among the variable ones. For integer,
// string, date the bitmap takes 1 byte, the integer sits at offset 1, the date at 5, the string
// has variable index 0, and fixedEnd_ is 9.
RowLayout::RowLayout(const std::vector<TFieldType>& types) : types_(types) {
  const int n = static_cast<int>(types.size());
  nullBytes_ = (n + 7) / 8;
  int offset = nullBytes_;
  slot_.assign(n, -1);
  varIdx_.assign(n, -1);
  for (int i = 0; i < n; ++i) {
    const int size = FixedSize(types[i]);
    if (size > 0) {
      slot_[i] = offset;
      offset += size;
    } else {
      varIdx_[i] = varCount_++;
    }
  }
  fixedEnd_ = offset;
}

// In a layout of integer, string, date, the text "Ana" adds one length byte and three data bytes
// to the 9 fixed ones: 13 in all.
std::size_t RowLayout::EncodedSize(const std::vector<QVariant>& values) const {
  std::size_t size = fixedEnd_;
  for (int i = 0; i < ColumnCount(); ++i) {
    if (slot_[i] >= 0) continue;
    const std::uint32_t word = VarWord(types_[i], values[i]);
    size += VarintSize(word) + (word >> 1);
  }
  return size;
}

void RowLayout::EncodeInto(const std::vector<QVariant>& values, std::byte* out) const {
  // Arena memory arrives uninitialised. Clearing it here lets null bits merely be ORed in and
  // leaves the slot of a null value at zero.
  std::memset(out, 0, fixedEnd_);
  std::byte* lengths = out + fixedEnd_;
  for (int i = 0; i < ColumnCount(); ++i) {
    const QVariant& v = values[i];
    const bool null = v.isNull();
    if (null) out[i >> 3] |= static_cast<std::byte>(1u << (i & 7));
    if (slot_[i] >= 0) {
      if (!null) PutFixed(types_[i], v, out + slot_[i]);
    } else {
      // A null also gets its length byte, because readers expect one varint per variable column.
      lengths = PutVarint(lengths, VarWord(types_[i], v));
    }
  }
  // The data starts where the last varint ended, which is known only after all lengths are
  // written; hence the second loop.
  std::byte* data = lengths;
  for (int i = 0; i < ColumnCount(); ++i) {
    const QVariant& v = values[i];
    if (slot_[i] >= 0 || v.isNull()) continue;
    if (!IsText(types_[i])) {
      const QByteArray b = v.toByteArray();
      std::memcpy(data, b.constData(), b.size());
      data += b.size();
      continue;
    }
    const QString s = v.toString();
    if (FitsLatin1(s)) {
      for (qsizetype k = 0; k < s.size(); ++k) data[k] = static_cast<std::byte>(s[k].unicode());
      data += s.size();
    } else {
      std::memcpy(data, s.utf16(), s.size() * 2);
      data += s.size() * 2;
    }
  }
}

// The range checks are what let EncodeRawInto narrow integers without losing bits. For example,
// 70000 is refused for a smallint column, and PacketRows then sends the row through its QVariant
// path.
bool RowLayout::Accepts(int col, const RawValue& v) const {
  const TFieldType t = types_[col];
  using K = RawValue::Kind;
  switch (v.kind) {
    case K::Null:
      return true;
    case K::Int:
      switch (t) {
        case TFieldType::ftSmallint:
          return v.integer >= INT16_MIN && v.integer <= INT16_MAX;
        case TFieldType::ftWord:
          return v.integer >= 0 && v.integer <= UINT16_MAX;
        case TFieldType::ftInteger:
          return v.integer >= INT32_MIN && v.integer <= INT32_MAX;
        case TFieldType::ftLargeint:
        case TFieldType::ftFloat:
        case TFieldType::ftCurrency:
          return true;
        default:
          return false;
      }
    case K::Float:
      return t == TFieldType::ftFloat || t == TFieldType::ftCurrency;
    case K::Bool:
      return t == TFieldType::ftBoolean;
    case K::Utf8:
      return slot_[col] < 0 && t != TFieldType::ftBlob;
    case K::Bytes:
      return t == TFieldType::ftBlob;
    case K::CivilMs:
      // 86,400,000 would be 24:00 and is refused.
      if (t == TFieldType::ftTime) return v.integer >= 0 && v.integer < kMsPerDay;
      // A date column may receive a time of day too; FloorDays drops it when the row is encoded.
      return (t == TFieldType::ftDateTime || t == TFieldType::ftDate) && v.integer >= kFirstCivilMs &&
             v.integer < kEndCivilMs;
  }
  return false;
}

std::size_t RowLayout::PrepareRaw(const std::vector<RawValue>& values, std::vector<VarSource>& sources,
                                  std::vector<QString>& wide) const {
  sources.resize(varCount_);
  wide.resize(varCount_);
  std::size_t size = fixedEnd_;
  for (int i = 0; i < ColumnCount(); ++i) {
    if (slot_[i] >= 0) continue;
    const RawValue& v = values[i];
    VarSource& src = sources[varIdx_[i]];
    // sources is reused from row to row, so a null must not inherit the previous row's word and
    // pointer.
    src = VarSource{};
    // ASCII text has the same bytes in UTF-8 and Latin-1, so it can be copied from the input
    // without decoding, as blobs are.
    if (v.kind == RawValue::Kind::Bytes || (v.kind == RawValue::Kind::Utf8 && IsAscii(v.data, v.size))) {
      src.word = static_cast<std::uint32_t>(v.size) << 1;
      src.from = v.data;
    } else if (v.kind == RawValue::Kind::Utf8) {
      // src.from will point into this string's buffer. wide already has its final size, so no
      // later column moves or replaces the string.
      QString& s = wide[varIdx_[i]];
      s = QString::fromUtf8(v.data, static_cast<qsizetype>(v.size));
      src.from = s.utf16();
      // "ñ" arrives as two UTF-8 bytes but decodes to the single unit 0xF1, so it is stored in one
      // byte with word 2.
      src.narrow = FitsLatin1(s);
      src.word = src.narrow ? static_cast<std::uint32_t>(s.size()) << 1
                            : (static_cast<std::uint32_t>(s.size() * 2) << 1) | 1u;
    }
    size += VarintSize(src.word) + (src.word >> 1);
  }
  return size;
}

// Takes the sources filled by PrepareRaw for these same values; the input buffers and the decoded
// strings must still be alive.
void RowLayout::EncodeRawInto(const std::vector<RawValue>& values, const std::vector<VarSource>& sources,
                              std::byte* out) const {
  std::memset(out, 0, fixedEnd_);
  std::byte* lengths = out + fixedEnd_;
  for (int i = 0; i < ColumnCount(); ++i) {
    const RawValue& v = values[i];
    if (v.kind == RawValue::Kind::Null) out[i >> 3] |= static_cast<std::byte>(1u << (i & 7));
    if (slot_[i] < 0) {
      lengths = PutVarint(lengths, sources[varIdx_[i]].word);
      continue;
    }
    std::byte* at = out + slot_[i];
    switch (v.kind) {
      case RawValue::Kind::Null:
        break;
      case RawValue::Kind::Bool:
        Put<std::uint8_t>(at, v.integer != 0 ? 1 : 0);
        break;
      case RawValue::Kind::Float:
        Put<double>(at, v.real);
        break;
      case RawValue::Kind::Int:
        switch (types_[i]) {
          case TFieldType::ftSmallint:
            Put<std::int16_t>(at, static_cast<std::int16_t>(v.integer));
            break;
          case TFieldType::ftWord:
            Put<std::uint16_t>(at, static_cast<std::uint16_t>(v.integer));
            break;
          case TFieldType::ftInteger:
            Put<std::int32_t>(at, static_cast<std::int32_t>(v.integer));
            break;
          case TFieldType::ftLargeint:
            Put<std::int64_t>(at, v.integer);
            break;
          default:  // float and currency
            Put<double>(at, static_cast<double>(v.integer));
            break;
        }
        break;
      case RawValue::Kind::CivilMs:
        if (types_[i] == TFieldType::ftDate)
          Put<std::int32_t>(at, static_cast<std::int32_t>(FloorDays(v.integer)));
        else if (types_[i] == TFieldType::ftTime)
          Put<std::int32_t>(at, static_cast<std::int32_t>(v.integer));
        else
          Put<std::int64_t>(at, v.integer);
        break;
      default:
        break;
    }
  }
  // sources is in variable-column order, the order in which the lengths were written, so the bytes
  // line up with them.
  std::byte* data = lengths;
  for (const VarSource& src : sources) {
    const std::uint32_t bytes = src.word >> 1;
    // Also skips nulls, whose source pointer is null.
    if (bytes == 0) continue;
    // For narrow text, bytes equals the number of UTF-16 units, each cut to its low byte.
    if (src.narrow) {
      const auto* from = static_cast<const char16_t*>(src.from);
      for (std::uint32_t k = 0; k < bytes; ++k) data[k] = static_cast<std::byte>(from[k]);
    } else {
      std::memcpy(data, src.from, bytes);
    }
    data += bytes;
  }
}

void RowLayout::Utf8(RowRef row, int col, std::string& out) const {
  const VarSpan span = Span(row, col);
  const auto* from = reinterpret_cast<const char*>(span.data);
  if (span.wide) {
    const QByteArray utf8 = QStringView(reinterpret_cast<const char16_t*>(from), span.bytes / 2).toUtf8();
    out.assign(utf8.constData(), static_cast<std::size_t>(utf8.size()));
    return;
  }
  if (IsAscii(from, span.bytes)) {
    out.assign(from, span.bytes);
    return;
  }
  out.clear();
  // A Latin-1 byte becomes at most two UTF-8 bytes, so the appends below need no further growth.
  out.reserve(span.bytes * 2);
  for (std::uint32_t k = 0; k < span.bytes; ++k) {
    const auto c = static_cast<unsigned char>(from[k]);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      // Example: 0xF1 becomes 0xC3 0xB1.
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
}

// Copies the bytes, so the result does not depend on the row block. A null yields an empty array
// here; callers that care must check IsNull first.
QByteArray RowLayout::Bytes(RowRef row, int col) const {
  const VarSpan span = Span(row, col);
  return QByteArray(reinterpret_cast<const char*>(span.data), span.bytes);
}

// Gives the holder each field type uses elsewhere: int for the small integers, qlonglong for
// ftLargeint, and an invalid QVariant for null.
QVariant RowLayout::Value(RowRef row, int col) const {
  if (IsNull(row, col)) return {};
  switch (types_[col]) {
    case TFieldType::ftBoolean:
      return Bool(row, col);
    case TFieldType::ftSmallint:
    case TFieldType::ftWord:
    case TFieldType::ftInteger:
      return static_cast<int>(Int(row, col));
    case TFieldType::ftLargeint:
      return static_cast<qlonglong>(Int(row, col));
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
      return Float(row, col);
    case TFieldType::ftDate:
      return FromCivilDays(static_cast<std::int32_t>(Int(row, col)));
    case TFieldType::ftTime:
      return QTime::fromMSecsSinceStartOfDay(static_cast<int>(Int(row, col)));
    case TFieldType::ftDateTime:
      return FromCivilMs(Int(row, col));
    case TFieldType::ftBlob:
      return Bytes(row, col);
    default: {
      QString s;
      Text(row, col, s);
      return s;
    }
  }
}

std::size_t RowLayout::RowSize(RowRef row) const {
  RowRef at = row + fixedEnd_;
  std::size_t bytes = 0;
  // ReadVarint also advances at, so afterwards at - row covers the bitmap, the slots and the
  // lengths.
  for (int v = 0; v < varCount_; ++v) bytes += ReadVarint(at) >> 1;
  return static_cast<std::size_t>(at - row) + bytes;
}

std::byte* RowArena::Allocate(std::size_t size) {
  // The unused tail of the current chunk is abandoned. A row larger than kChunk gets a chunk of
  // exactly its own size. Blocks are not aligned.
  if (size > left_) {
    const std::size_t chunk = std::max(kChunk, size);
    // Not zero-filled: every row written is set in full (its fixed part cleared first).
    chunks_.push_back(std::make_unique_for_overwrite<std::byte[]>(chunk));
    next_ = chunks_.back().get();
    left_ = chunk;
    bytes_ += chunk;
  }
  std::byte* at = next_;
  next_ += size;
  left_ -= size;
  return at;
}

void RowArena::Clear() {
  chunks_.clear();
  next_ = nullptr;
  left_ = 0;
  bytes_ = 0;
}

void RowStore::Reset(const std::vector<TFieldType>& types) {
  layout_ = RowLayout(types);
  arena_.Clear();
  rows_.clear();
  rows_.shrink_to_fit();
  ids_.clear();
  ids_.shrink_to_fit();
  sequential_ = true;
  nextId_ = 1;
}

// Writes out the ids implied by position. Must run before any change that breaks the rule that row
// i has id i + 1; from then on IndexOf searches linearly.
void RowStore::Materialize() {
  if (!sequential_) return;
  ids_.resize(rows_.size());
  for (std::size_t i = 0; i < ids_.size(); ++i) ids_[i] = static_cast<std::uint32_t>(i + 1);
  sequential_ = false;
}

std::optional<std::size_t> RowStore::IndexOf(std::uint32_t id) const {
  if (sequential_) {
    if (id == 0 || id > rows_.size()) return std::nullopt;
    return static_cast<std::size_t>(id - 1);
  }
  const auto it = std::find(ids_.begin(), ids_.end(), id);
  if (it == ids_.end()) return std::nullopt;
  return static_cast<std::size_t>(it - ids_.begin());
}

// Only encodes; the row joins the order once its block is passed to Append, InsertAt, Reinsert or
// Replace.
RowRef RowStore::Store(const std::vector<QVariant>& values) {
  const std::size_t size = layout_.EncodedSize(values);
  std::byte* block = arena_.Allocate(size);
  layout_.EncodeInto(values, block);
  return block;
}

RowRef RowStore::Store(const std::vector<RawValue>& values) {
  const std::size_t size = layout_.PrepareRaw(values, sources_, wide_);
  std::byte* block = arena_.Allocate(size);
  layout_.EncodeRawInto(values, sources_, block);
  return block;
}

std::uint32_t RowStore::Append(RowRef row) {
  // Implied ids hold only while the next id is the row count plus one. A store emptied by Absorb
  // keeps its nextId_ and so fails this test. Materialize must run before the push, or the new row
  // would get two ids.
  if (sequential_ && nextId_ != rows_.size() + 1) Materialize();
  rows_.push_back(row);
  if (!sequential_) ids_.push_back(nextId_);
  return nextId_++;
}

// The new row takes the next unused id whatever its position: inserting at 1 among ids 1, 2, 3
// gives 1, 4, 2, 3.
std::uint32_t RowStore::InsertAt(std::size_t index, RowRef row) {
  Reinsert(index, row, nextId_);
  return nextId_++;
}

// The caller supplies the id, which must not belong to a row still present, since IndexOf answers
// the first match. An index past the end appends.
void RowStore::Reinsert(std::size_t index, RowRef row, std::uint32_t id) {
  Materialize();
  index = std::min(index, rows_.size());
  rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(index), row);
  ids_.insert(ids_.begin() + static_cast<std::ptrdiff_t>(index), id);
}

// The index must be below Count(). The row's block stays readable, so it can be put back with
// Reinsert.
void RowStore::Remove(std::size_t index) {
  Materialize();
  rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(index));
  ids_.erase(ids_.begin() + static_cast<std::ptrdiff_t>(index));
}

void RowStore::Reserve(std::size_t rows) {
  rows_.reserve(rows);
  if (!sequential_) ids_.reserve(rows);
}

void RowArena::Adopt(RowArena&& other) {
  // Moving the owners leaves the chunks where they are, so existing RowRefs stay valid. next_ and
  // left_ are untouched: this arena goes on filling its own current chunk.
  for (auto& chunk : other.chunks_) chunks_.push_back(std::move(chunk));
  bytes_ += other.bytes_;
  other.chunks_.clear();
  other.next_ = nullptr;
  other.left_ = other.bytes_ = 0;
}

void RowStore::Absorb(RowStore&& other) {
  arena_.Adopt(std::move(other.arena_));
  // Rows get fresh ids from this store; the ids they had in other are lost.
  for (const RowRef row : other.rows_) Append(row);
  other.rows_.clear();
  other.ids_.clear();
}

void RowStore::Compact() {
  rows_.shrink_to_fit();
  ids_.shrink_to_fit();
}

// Counts whole chunks and vector capacity, including space not yet used.
std::size_t RowStore::MemoryBytes() const {
  return arena_.Bytes() + rows_.capacity() * sizeof(RowRef) + ids_.capacity() * sizeof(std::uint32_t);
}

}  // namespace brivel::db
