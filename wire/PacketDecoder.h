#pragma once
// Reads the bytes of one RecordPacket in place: the field definitions as messages, each row's
// values as views into the bytes (no message or string per value). A row in another form than
// the plain one the server writes (one kind per value, nothing else) is read as a message, so
// every packet a RecordPacket parses from reads the same.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "wire/brivel.pb.h"

namespace brivel::wire {

// One value as it lies in the packet. kind is Value's oneof case; integer holds int_value,
// datetime_ms, bool_value and is_null (0 or 1); data/size the text (valid UTF-8) or blob bytes.
struct ValueView {
  Value::KindCase kind = Value::KIND_NOT_SET;
  std::int64_t integer = 0;
  double real = 0;
  const char* data = nullptr;
  std::size_t size = 0;
};

// The view of a message's value (pointing into it) and the message of a view.
ValueView ViewOf(const Value& value);
Value ToMessage(const ValueView& view);

class PacketDecoder final {
 public:
  // The bytes must outlive the decoder. Throws rtl::EDatabaseError when they are not a
  // RecordPacket.
  explicit PacketDecoder(std::string_view bytes);

  const std::vector<FieldDef>& Fields() const { return fields_; }
  std::size_t RowCount() const { return rows_.size(); }
  // Row i's values, in place; false when the row is not in the plain form: RowMessage reads it.
  bool Values(std::size_t i, std::vector<ValueView>& out) const;
  // Row i as a message. Throws rtl::EDatabaseError when it does not parse.
  Row RowMessage(std::size_t i) const;
  // True iff the packet ends a paged call that stopped at the server's per-call limit.
  bool More() const { return more_; }

 private:
  // The general reading of a packet in an unusual form.
  void ParseMessage(std::string_view bytes);

  std::vector<FieldDef> fields_;
  std::vector<std::string_view> rows_;  // each row's encoded body
  std::vector<Row> parsed_;             // when the packet was read as a message
  bool more_ = false;
};

// Throws the rtl::EDatabaseError of a packet that cannot be read.
[[noreturn]] void UnreadablePacket();

// The packet as a message. Throws rtl::EDatabaseError when the bytes do not parse.
RecordPacket ParsePacket(std::string_view bytes);

// True iff the bytes are well-formed UTF-8 (no overlong forms, surrogates or code points past
// U+10FFFF), as a string field must be.
bool IsValidUtf8(const char* text, std::size_t size);

}  // namespace brivel::wire
