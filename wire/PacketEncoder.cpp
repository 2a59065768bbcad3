/*
 * Appends protobuf encoding to one growing buffer through the raw pointers pos_ and end_. Each
 * write reserves its room first, since Grow may move the buffer. A row is opened with BeginRow,
 * filled with values and closed by EndRow, which fills in the length left blank; Take then hands
 * the buffer over.
 */
#include "wire/PacketEncoder.h"

#include <algorithm>

namespace brivel::wire {

namespace {

constexpr char kFieldsTag = 0x0a;  // RecordPacket.fields
constexpr char kRowsTag = 0x12;    // RecordPacket.rows
constexpr std::size_t kFirstBlock = 64 << 10;

}  // namespace

void PacketEncoder::Grow(std::size_t bytes) {
  const std::size_t used = Size();
  const std::size_t capacity = static_cast<std::size_t>(end_ - buffer_.get());
  // Doubling keeps repeated growth cheap: a full 65,536-byte buffer needing 100 more goes to at
  // least 131,072.
  const std::size_t wanted = std::max({used + bytes, capacity * 2, lastSize_ + lastSize_ / 8, kFirstBlock});
  std::unique_ptr<char[]> bigger(new char[wanted]);
  if (used) std::memcpy(bigger.get(), buffer_.get(), used);
  buffer_ = std::move(bigger);
  pos_ = buffer_.get() + used;
  end_ = buffer_.get() + wanted;
}

void PacketEncoder::Field(const FieldDef& def) {
  // ByteSizeLong also caches the sizes the serialization below relies on, so def must not change
  // in between.
  const std::size_t size = def.ByteSizeLong();
  Ensure(1 + 10 + size);
  *pos_++ = kFieldsTag;
  pos_ = PutVarint(pos_, size);
  pos_ = reinterpret_cast<char*>(def.SerializeWithCachedSizesToArray(reinterpret_cast<std::uint8_t*>(pos_)));
}

void PacketEncoder::BeginRow() {
  Ensure(1 + kRowLengthRoom);
  // Kept as offsets, not pointers, because a later value may move the buffer.
  rowBegin_ = Size();
  *pos_++ = kRowsTag;
  pos_ += kRowLengthRoom;
  rowStart_ = Size();
}

void PacketEncoder::EndRow() {
  const std::size_t body = Size() - rowStart_;
  const std::size_t length = VarintSize(body);
  char* start = buffer_.get() + rowStart_;
  if (length != kRowLengthRoom) {
    // A row shorter or longer than the room kept: move its body next to its real length.
    Ensure(length);
    // Taken again because Ensure may have moved the buffer. A 5-byte body then shifts one byte
    // left, a 20,000-byte one a byte right.
    start = buffer_.get() + rowStart_;
    std::memmove(start - kRowLengthRoom + length, start, body);
    pos_ += static_cast<std::ptrdiff_t>(length) - static_cast<std::ptrdiff_t>(kRowLengthRoom);
  }
  PutVarint(start - kRowLengthRoom, body);
  ++rows_;
}

void PacketEncoder::DropRow() {
  // Cuts everything from the last row's tag on, so call it once, directly after EndRow.
  pos_ = buffer_.get() + rowBegin_;
  --rows_;
}

void PacketEncoder::More() {
  Ensure(2);
  *pos_++ = 0x18;  // RecordPacket.more
  *pos_++ = 1;
}

void PacketEncoder::Null() {
  Ensure(4);
  pos_[0] = 0x0a;
  pos_[1] = 2;
  pos_[2] = 0x08;  // is_null
  pos_[3] = 1;
  pos_ += 4;
}

void PacketEncoder::Float(double value) {
  Ensure(11);
  pos_[0] = 0x0a;
  pos_[1] = 9;
  pos_[2] = kFloatTag;
  std::memcpy(pos_ + 3, &value, sizeof value);
  pos_ += 11;
}

void PacketEncoder::Value(const wire::Value& value) {
  const std::size_t size = value.ByteSizeLong();
  Ensure(1 + 10 + size);
  *pos_++ = 0x0a;
  pos_ = PutVarint(pos_, size);
  pos_ =
      reinterpret_cast<char*>(value.SerializeWithCachedSizesToArray(reinterpret_cast<std::uint8_t*>(pos_)));
}

PacketBytes PacketEncoder::Take() {
  // Read before the move, as Size() measures from buffer_.
  const std::size_t size = Size();
  PacketBytes out{std::move(buffer_), size};
  lastSize_ = out.size;
  pos_ = end_ = nullptr;
  rows_ = 0;
  return out;
}

}  // namespace brivel::wire
