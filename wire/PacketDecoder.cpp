/*
 * Splits an encoded packet into parsed field definitions and raw row spans, then decodes a row's
 * values only when asked. The constructor walks the top level once; Values reads one row in place,
 * and a caller it refuses turns to RowMessage for that row. When the top level holds anything
 * unexpected, the whole packet is parsed as a message instead, and a non-empty parsed_ then steers
 * both row methods to that copy.
 */
#include "wire/PacketDecoder.h"

#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "rtl/Exceptions.h"

namespace brivel::wire {

namespace {

// A tag is the field number shifted left three bits plus the wire type, so 0x12 is field 2 with a
// length. kFieldsTag and kValuesTag can be equal because one is read at packet level and the other
// inside a row.
constexpr unsigned char kFieldsTag = 0x0a;
constexpr unsigned char kRowsTag = 0x12;
constexpr unsigned char kValuesTag = 0x0a;
constexpr unsigned char kMoreTag = 0x18;

// A varint of at most 64 bits; false when it runs past end or is longer than ten bytes.
bool ReadVarint(const char*& p, const char* end, std::uint64_t& value) {
  std::uint64_t v = 0;
  for (int shift = 0; shift < 64 && p < end; shift += 7) {
    const auto byte = static_cast<unsigned char>(*p++);
    // The tenth byte can supply only bit 63, so anything above 1 would overflow; this also refuses
    // a further continuation bit.
    if (shift == 63 && byte > 1) return false;
    v |= static_cast<std::uint64_t>(byte & 0x7f) << shift;
    if (!(byte & 0x80)) {
      value = v;
      return true;
    }
  }
  return false;
}

// A length as a message parse takes it: a varint of at most five bytes below 2^31.
bool ReadLength(const char*& p, const char* end, std::uint64_t& value) {
  std::uint64_t v = 0;
  for (int shift = 0; shift <= 28 && p < end; shift += 7) {
    const auto byte = static_cast<unsigned char>(*p++);
    // The fifth byte supplies bits 28 to 30; a value of 8 would set bit 31.
    if (shift == 28 && byte >= 8) return false;
    v |= static_cast<std::uint64_t>(byte & 0x7f) << shift;
    if (!(byte & 0x80)) {
      value = v;
      return true;
    }
  }
  return false;
}

// A length and the bytes it covers; false when they run past end.
bool ReadSpan(const char*& p, const char* end, const char*& data, std::size_t& size) {
  std::uint64_t n = 0;
  // Comparing n with the bytes left avoids forming a pointer past end.
  if (!ReadLength(p, end, n) || n > static_cast<std::uint64_t>(end - p)) return false;
  data = p;
  size = static_cast<std::size_t>(n);
  p += n;
  return true;
}

std::int64_t UnZigZag(std::uint64_t v) {
  // Even codes are the non-negative numbers and odd ones the negative: 14 gives 7, and 3 gives 1 ^
  // -1 = -2.
  return static_cast<std::int64_t>(v >> 1) ^ -static_cast<std::int64_t>(v & 1);
}

// One value's body holding exactly one member of the oneof.
bool ReadValue(const char* p, const char* end, ValueView& v) {
  v = ValueView{};
  if (p == end) return true;  // no kind set
  const auto tag = static_cast<unsigned char>(*p++);
  std::uint64_t n = 0;
  switch (tag) {
    case 0x08:
      if (!ReadVarint(p, end, n)) return false;
      v.kind = Value::kIsNull;
      v.integer = n != 0;
      break;
    case 0x10:
      if (!ReadVarint(p, end, n)) return false;
      v.kind = Value::kIntValue;
      v.integer = UnZigZag(n);
      break;
    case 0x19:
      if (end - p < 8) return false;
      // Copied because the eight bytes can lie at any alignment.
      std::memcpy(&v.real, p, sizeof v.real);
      p += 8;
      v.kind = Value::kFloatValue;
      break;
    case 0x22:
      if (!ReadSpan(p, end, v.data, v.size) || !IsValidUtf8(v.data, v.size)) return false;
      v.kind = Value::kTextValue;
      break;
    case 0x2a:
      if (!ReadSpan(p, end, v.data, v.size)) return false;
      v.kind = Value::kBlobValue;
      break;
    case 0x30:
      if (!ReadVarint(p, end, n)) return false;
      v.kind = Value::kBoolValue;
      v.integer = n != 0;
      break;
    case 0x38:
      if (!ReadVarint(p, end, n)) return false;
      v.kind = Value::kDatetimeMs;
      v.integer = UnZigZag(n);
      break;
    default:
      return false;
  }
  // Leftover bytes mean a second member or an unknown field, which is left to the message parse.
  return p == end;
}

}  // namespace

void UnreadablePacket() {
  throw rtl::EDatabaseError(QStringLiteral("El servidor de aplicaciones envió un paquete de filas ilegible"));
}

ValueView ViewOf(const Value& value) {
  ValueView v;
  v.kind = value.kind_case();
  switch (v.kind) {
    case Value::kIsNull:
      v.integer = value.is_null();
      break;
    case Value::kIntValue:
      v.integer = value.int_value();
      break;
    case Value::kFloatValue:
      v.real = value.float_value();
      break;
    case Value::kTextValue:
      v.data = value.text_value().data();
      v.size = value.text_value().size();
      break;
    case Value::kBlobValue:
      v.data = value.blob_value().data();
      v.size = value.blob_value().size();
      break;
    case Value::kBoolValue:
      v.integer = value.bool_value();
      break;
    case Value::kDatetimeMs:
      v.integer = value.datetime_ms();
      break;
    case Value::KIND_NOT_SET:
      break;
  }
  return v;
}

Value ToMessage(const ValueView& v) {
  Value out;
  switch (v.kind) {
    case Value::kIsNull:
      // Setting false still selects this kind, so a view with integer 0 does not become an unset
      // value.
      out.set_is_null(v.integer != 0);
      break;
    case Value::kIntValue:
      out.set_int_value(v.integer);
      break;
    case Value::kFloatValue:
      out.set_float_value(v.real);
      break;
    case Value::kTextValue:
      out.set_text_value(v.data, v.size);
      break;
    case Value::kBlobValue:
      out.set_blob_value(v.data, v.size);
      break;
    case Value::kBoolValue:
      out.set_bool_value(v.integer != 0);
      break;
    case Value::kDatetimeMs:
      out.set_datetime_ms(v.integer);
      break;
    case Value::KIND_NOT_SET:
      break;
  }
  return out;
}

bool IsValidUtf8(const char* text, std::size_t size) {
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  std::size_t i = 0;
  while (i < size) {
#if defined(__SSE2__)
    // The mask gathers the top bit of 16 bytes; zero means all are ASCII and can be skipped
    // together.
    while (i + 16 <= size && _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i))) == 0)
      i += 16;
    // The blocks may end exactly at size, and s[i] would then read past the text.
    if (i >= size) break;
#endif
    const unsigned c = s[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t length = 0;
    std::uint32_t point = 0;
    std::uint32_t least = 0;
    // 0xc0 and 0xc1 could only begin overlong forms, so they fall through to the refusal.
    if (c >= 0xc2 && c <= 0xdf) {
      length = 2, point = c & 0x1f, least = 0x80;
    } else if ((c & 0xf0) == 0xe0) {
      length = 3, point = c & 0x0f, least = 0x800;
    } else if (c >= 0xf0 && c <= 0xf4) {
      length = 4, point = c & 0x07, least = 0x10000;
    } else {
      return false;
    }
    if (size - i < length) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const unsigned next = s[i + k];
      if ((next & 0xc0) != 0x80) return false;
      point = point << 6 | (next & 0x3f);
    }
    // The lead byte alone does not rule these out: e0 80 80 yields 0, below its least of 0x800,
    // and ed a0 80 yields the surrogate 0xd800.
    if (point < least || point > 0x10ffff || (point >= 0xd800 && point <= 0xdfff)) return false;
    i += length;
  }
  return true;
}

PacketDecoder::PacketDecoder(std::string_view bytes) {
  const char* p = bytes.data();
  const char* end = p + bytes.size();
  while (p < end) {
    const auto tag = static_cast<unsigned char>(*p);
    const char* data = nullptr;
    std::size_t size = 0;
    ++p;
    // Only the one-byte forms 0 and 1 are taken here; a longer varint goes on to the message parse
    // below. When the flag is repeated, the last one wins.
    if (tag == kMoreTag && p < end && static_cast<unsigned char>(*p) <= 1) {
      more_ = *p++ != 0;
      continue;
    }
    // The fallback starts again from the first byte and replaces whatever fields and rows were
    // collected so far.
    if ((tag != kFieldsTag && tag != kRowsTag) || !ReadSpan(p, end, data, size)) {
      ParseMessage(bytes);
      return;
    }
    if (tag == kRowsTag) {
      // The row's body is not checked here, so a malformed row shows only when Values or
      // RowMessage reads it.
      rows_.emplace_back(data, size);
    } else if (!fields_.emplace_back().ParseFromArray(data, static_cast<int>(size))) {
      ParseMessage(bytes);
      return;
    }
  }
}

RecordPacket ParsePacket(std::string_view bytes) {
  RecordPacket packet;
  if (!packet.ParseFromArray(bytes.data(), static_cast<int>(bytes.size()))) UnreadablePacket();
  return packet;
}

void PacketDecoder::ParseMessage(std::string_view bytes) {
  const RecordPacket packet = ParsePacket(bytes);
  fields_.assign(packet.fields().begin(), packet.fields().end());
  parsed_.assign(packet.rows().begin(), packet.rows().end());
  more_ = packet.more();
  // The empty views only keep RowCount right; Values and RowMessage look at parsed_ before they
  // would touch them.
  rows_.assign(parsed_.size(), std::string_view());
}

// Needs i below RowCount(). A row with an empty body succeeds with no values, while the bytes 0a
// 02 10 0e give one integer, 7. After false, out may hold the values read before the refusal, so
// it must not be used.
bool PacketDecoder::Values(std::size_t i, std::vector<ValueView>& out) const {
  out.clear();
  if (!parsed_.empty()) return false;
  const char* p = rows_[i].data();
  const char* end = p + rows_[i].size();
  while (p < end) {
    const char* data = nullptr;
    std::size_t size = 0;
    if (static_cast<unsigned char>(*p++) != kValuesTag || !ReadSpan(p, end, data, size) ||
        !ReadValue(data, data + size, out.emplace_back()))
      return false;
  }
  return true;
}

Row PacketDecoder::RowMessage(std::size_t i) const {
  if (!parsed_.empty()) return parsed_[i];
  Row row;
  if (!row.ParseFromArray(rows_[i].data(), static_cast<int>(rows_[i].size()))) UnreadablePacket();
  return row;
}

}  // namespace brivel::wire
