#pragma once
// Writes the bytes of one RecordPacket straight from the values as they are read, without a
// message object per value: the same bytes RecordPacket::SerializeAsString gives for the packet
// built from those values (fields first, then the rows; each value one kind of its oneof).
//
//   PacketEncoder out;
//   out.Field(def);
//   out.BeginRow(); out.Int(7); out.Text("abc", 3); out.Null(); out.EndRow();
//   PacketBytes packet = out.Take();

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "wire/brivel.pb.h"

namespace brivel::wire {

// The encoded bytes of one packet, owned.
struct PacketBytes {
  std::unique_ptr<char[]> data;
  std::size_t size = 0;
  std::string_view View() const { return {data.get(), size}; }
};

class PacketEncoder final {
 public:
  void Field(const FieldDef& def);

  void BeginRow();
  void EndRow();
  // Takes back the row just ended, as if it had never been written.
  void DropRow();
  // Marks the packet as the last of a paged call whose result goes on (RecordPacket.more).
  void More();
  void Null();
  void Int(std::int64_t value) { Varint(kIntTag, ZigZag(value)); }
  void DateTimeMs(std::int64_t ms) { Varint(kDateTimeTag, ZigZag(ms)); }
  void Bool(bool value) { Varint(kBoolTag, value ? 1 : 0); }
  void Float(double value);
  // The bytes as they are: the reader refuses a text that is not UTF-8, as a message parse does.
  void Text(const char* text, std::size_t size) { Bytes(kTextTag, text, size); }
  void Blob(const void* bytes, std::size_t size) { Bytes(kBlobTag, bytes, size); }
  // Any value, as its message serializes.
  void Value(const wire::Value& value);

  std::size_t Rows() const { return rows_; }
  std::size_t Size() const { return static_cast<std::size_t>(pos_ - buffer_.get()); }
  // The packet so far; the encoder starts the next one empty.
  PacketBytes Take();

 private:
  static constexpr char kIntTag = 0x10;
  static constexpr char kFloatTag = 0x19;
  static constexpr char kTextTag = 0x22;
  static constexpr char kBlobTag = 0x2a;
  static constexpr char kBoolTag = 0x30;
  static constexpr char kDateTimeTag = 0x38;
  // Room kept for a row's length before its size is known: rows of 128 to 16,383 bytes fit.
  static constexpr std::size_t kRowLengthRoom = 2;

  static std::uint64_t ZigZag(std::int64_t v) {
    return (static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v >> 63);
  }
  static char* PutVarint(char* at, std::uint64_t v) {
    while (v >= 0x80) {
      *at++ = static_cast<char>(v | 0x80);
      v >>= 7;
    }
    *at++ = static_cast<char>(v);
    return at;
  }
  static std::size_t VarintSize(std::uint64_t v) {
    std::size_t n = 1;
    while (v >= 0x80) {
      v >>= 7;
      ++n;
    }
    return n;
  }
  void Ensure(std::size_t bytes) {
    if (static_cast<std::size_t>(end_ - pos_) < bytes) Grow(bytes);
  }
  void Grow(std::size_t bytes);
  void Varint(char tag, std::uint64_t v) {
    Ensure(13);
    const std::size_t body = 1 + VarintSize(v);
    pos_[0] = 0x0a;  // Row.values
    pos_[1] = static_cast<char>(body);
    pos_[2] = tag;
    pos_ = PutVarint(pos_ + 3, v);
  }
  void Bytes(char tag, const void* bytes, std::size_t size) {
    const std::size_t body = 1 + VarintSize(size) + size;
    Ensure(1 + 10 + body);
    *pos_++ = 0x0a;
    pos_ = PutVarint(pos_, body);
    *pos_++ = tag;
    pos_ = PutVarint(pos_, size);
    if (size) std::memcpy(pos_, bytes, size);
    pos_ += size;
  }

  std::unique_ptr<char[]> buffer_;
  char* pos_ = nullptr;
  char* end_ = nullptr;
  std::size_t rowStart_ = 0;  // offset of the open row's body
  std::size_t rowBegin_ = 0;  // offset of the open (or last ended) row's tag
  std::size_t rows_ = 0;
  std::size_t lastSize_ = 0;  // the size of the previous packet: the next one starts with room for it
};

}  // namespace brivel::wire
