// Packets encoded value by value are byte for byte the serialized message, and the in-place
// reader gives what a message parse gives for any packet, also in forms the server never writes.
#include <gtest/gtest.h>

#include <string>

#include "rtl/Exceptions.h"
#include "wire/PacketDecoder.h"
#include "wire/PacketEncoder.h"

using namespace brivel;

namespace {

// A row as the reader gives it, as a message.
wire::Row ReadRow(const wire::PacketDecoder& packet, std::size_t i) {
  std::vector<wire::ValueView> views;
  if (!packet.Values(i, views)) return packet.RowMessage(i);
  wire::Row row;
  for (const wire::ValueView& v : views) *row.add_values() = wire::ToMessage(v);
  return row;
}

// The packet as the reader gives it, serialized again.
std::string Reread(const std::string& bytes) {
  const wire::PacketDecoder decoder(bytes);
  wire::RecordPacket packet;
  for (const wire::FieldDef& f : decoder.Fields()) *packet.add_fields() = f;
  for (std::size_t i = 0; i < decoder.RowCount(); ++i) *packet.add_rows() = ReadRow(decoder, i);
  packet.set_more(decoder.More());
  packet.DiscardUnknownFields();
  return packet.SerializeAsString();
}

}  // namespace

TEST(PacketCodec, EncodedPacketsAreTheMessagesBytes) {
  wire::PacketEncoder encoder;
  wire::RecordPacket expected;
  for (const char* name : {"COD_EMPR", "NOM_EMPR"}) {
    wire::FieldDef f;
    f.set_name(name);
    f.set_type(wire::FT_STRING);
    f.set_size(40);
    f.set_key(true);
    encoder.Field(f);
    *expected.add_fields() = f;
  }
  // Rows shorter and longer than the two length bytes the encoder keeps, around every bound.
  const std::string nonAscii = "Ñandú €𝄞";
  for (const std::size_t textSize : {0, 1, 100, 200, 16300, 16500, 70000}) {
    const std::string text(textSize, 'x');
    wire::Row* row = expected.add_rows();
    encoder.BeginRow();
    encoder.Null();
    row->add_values()->set_is_null(true);
    for (const std::int64_t n : {std::int64_t{0}, std::int64_t{-1}, std::int64_t{1} << 62, INT64_MIN}) {
      encoder.Int(n);
      row->add_values()->set_int_value(n);
      encoder.DateTimeMs(n);
      row->add_values()->set_datetime_ms(n);
    }
    encoder.Float(-0.25);
    row->add_values()->set_float_value(-0.25);
    encoder.Bool(true);
    row->add_values()->set_bool_value(true);
    encoder.Bool(false);
    row->add_values()->set_bool_value(false);
    encoder.Text(text.data(), text.size());
    row->add_values()->set_text_value(text);
    encoder.Text(nonAscii.data(), nonAscii.size());
    row->add_values()->set_text_value(nonAscii);
    encoder.Blob("a\0b", 3);
    row->add_values()->set_blob_value(std::string("a\0b", 3));
    wire::Value general;
    general.set_text_value("por mensaje");
    encoder.Value(general);
    *row->add_values() = general;
    encoder.EndRow();
  }
  EXPECT_EQ(encoder.Rows(), 7u);
  const wire::PacketBytes bytes = encoder.Take();
  const std::string want = expected.SerializeAsString();
  ASSERT_EQ(std::string(bytes.View()), want);
  EXPECT_EQ(Reread(want), want);
  // The encoder starts the next packet empty.
  EXPECT_EQ(encoder.Take().size, 0u);
  encoder.BeginRow();
  encoder.EndRow();
  wire::RecordPacket oneEmptyRow;
  oneEmptyRow.add_rows();
  EXPECT_EQ(std::string(encoder.Take().View()), oneEmptyRow.SerializeAsString());
  // A row taken back leaves no trace; the more mark is the message's.
  for (const std::int64_t n : {1, 300}) {
    encoder.BeginRow();
    encoder.Int(n);
    encoder.EndRow();
  }
  encoder.DropRow();
  encoder.More();
  wire::RecordPacket cut;
  cut.add_rows()->add_values()->set_int_value(1);
  cut.set_more(true);
  const wire::PacketBytes cutBytes = encoder.Take();
  EXPECT_EQ(std::string(cutBytes.View()), cut.SerializeAsString());
  EXPECT_TRUE(wire::PacketDecoder(cutBytes.View()).More());
  EXPECT_EQ(wire::PacketDecoder(cutBytes.View()).RowCount(), 1u);
}

TEST(PacketCodec, ReaderGivesWhatAMessageParseGives) {
  // Raw bytes of packets in forms the server does not write.
  const std::string v = "\x12\x06\x0a\x04\x10\x02\x10\x04";  // a row: one value holding two ints
  struct Case {
    const char* name;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {"a value with two kinds (the last wins)", v},
      {"a value with no kind", std::string("\x12\x02\x0a\x00", 4)},
      {"an unknown field in a value", "\x12\x06\x0a\x04\x10\x02\x48\x01"},
      {"an unknown field in a row", "\x12\x06\x0a\x02\x10\x02\x10\x05"},
      {"an unknown field in the packet", "\x78\x07\x12\x04\x0a\x02\x10\x02"},
      {"the more mark spelled as 7, before the rows", "\x18\x07\x12\x04\x0a\x02\x10\x02"},
      {"fields after rows", "\x12\x04\x0a\x02\x10\x02\x0a\x03\x0a\x01X"},
      {"is_null written false", std::string("\x12\x04\x0a\x02\x08\x00", 6)},
      {"a varint tag spelled long", std::string("\x12\x05\x0a\x03\x90\x00\x02", 7)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    wire::RecordPacket parsed;
    ASSERT_TRUE(parsed.ParseFromString(c.bytes));
    parsed.DiscardUnknownFields();  // kept by a parse, read by no one
    EXPECT_EQ(Reread(c.bytes), parsed.SerializeAsString());
  }
  // What a parse refuses, the reader refuses with a message.
  const std::vector<Case> refused = {
      {"text that is not UTF-8", "\x12\x05\x0a\x03\x22\x01\xff"},
      {"an overlong UTF-8 form", "\x12\x06\x0a\x04\x22\x02\xc0\xaf"},
      {"a row cut short", "\x12\x09\x0a\x02\x10"},
      {"a value cut short", "\x12\x04\x0a\x02\x19\x00"},
      {"a row's length spelled in nine bytes",
       std::string("\x12\x00\x12\x80\x80\x80\x80\x80\x80\x80\x80\x00", 12)},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    wire::RecordPacket parsed;
    EXPECT_FALSE(parsed.ParseFromString(c.bytes));
    EXPECT_THROW((void)Reread(c.bytes), rtl::EDatabaseError);
  }
  EXPECT_TRUE(wire::IsValidUtf8("Ñandú €𝄞", std::strlen("Ñandú €𝄞")));
  EXPECT_FALSE(wire::IsValidUtf8("\xed\xa0\x80", 3));  // a surrogate
}
