// The TSV writer formats straight from the wire exactly as the general value text does.
#include <gtest/gtest.h>

#include <cstdio>

#include "tools/client/TsvWriter.h"
#include "wire/Conversions.h"

namespace {

using namespace brivel;

// Int, Float, Text and Civil each build a message with a single kind set. The field type is chosen
// apart from it, so a cell can pair an integer value with a float column.
wire::Value Int(std::int64_t v) {
  wire::Value x;
  x.set_int_value(v);
  return x;
}
wire::Value Float(double v) {
  wire::Value x;
  x.set_float_value(v);
  return x;
}
wire::Value Text(const std::string& v) {
  wire::Value x;
  x.set_text_value(v);
  return x;
}
wire::Value Civil(std::int64_t ms) {
  wire::Value x;
  x.set_datetime_ms(ms);
  return x;
}

TEST(TsvWriter, WritesEachValueAsItsGeneralText) {
  wire::Value null, yes, blob;
  null.set_is_null(true);
  yes.set_bool_value(true);
  blob.set_blob_value(std::string("\0\1\xff", 3));
  const qint64 day = 86400000;
  // -9007199254740993 is one past 2^53 in size, so a detour through double would change its last
  // digit. Counted from 1970-01-01, 1767337260000 is 2026-01-02 07:01, and the next value is one
  // millisecond before 1899-12-30.
  const std::vector<std::pair<wire::Value, wire::FieldType>> cells = {
      {null, wire::FT_STRING},
      {wire::Value(), wire::FT_INTEGER},
      {Int(-9007199254740993LL), wire::FT_LARGEINT},
      {Int(42), wire::FT_INTEGER},
      {Int(3), wire::FT_FLOAT},
      {Int(123456789012345678LL), wire::FT_CURRENCY},
      {Float(0.0), wire::FT_FLOAT},
      {Float(-0.5), wire::FT_FLOAT},
      {Float(2026000001.0), wire::FT_FLOAT},
      {Float(0.1 + 0.2), wire::FT_FLOAT},
      {Float(1e15), wire::FT_FLOAT},
      {Float(1e16), wire::FT_FLOAT},
      {Float(-1.25e-5), wire::FT_FLOAT},
      {Float(0.0001), wire::FT_FLOAT},
      {Float(99999999999999.99), wire::FT_FLOAT},
      {Float(1.5e300), wire::FT_FLOAT},
      {Float(1.0 / 0.0), wire::FT_FLOAT},
      {Text("Peña\tcon\\tab\ny\rfin"), wire::FT_STRING},
      {Text("日本語"), wire::FT_WIDESTRING},
      {yes, wire::FT_BOOLEAN},
      {blob, wire::FT_BLOB},
      {Civil(1767337260000LL), wire::FT_DATETIME},
      {Civil(-2209161600000LL - 1), wire::FT_DATETIME},
      {Civil(-62135596800000LL), wire::FT_DATETIME},
      {Civil(1767312000000LL), wire::FT_DATE},
      {Civil(day - 1), wire::FT_TIME},
  };
  // One row holds all the cells, each in a column of its own type, named C0, C1 and so on.
  wire::RecordPacket packet;
  wire::Row* row = packet.add_rows();
  QString want;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    wire::FieldDef* f = packet.add_fields();
    f->set_name("C" + std::to_string(i));
    f->set_type(cells[i].second);
    *row->add_values() = cells[i].first;
  }
  QStringList names, texts;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    names << QStringLiteral("C%1").arg(i);
    // The expected text takes the general route, from wire value to QVariant to cell, independent
    // of the writer.
    texts << client::TsvCell(wire::FromValue(cells[i].first, cells[i].second));
  }
  want = names.join('\t') + '\n' + texts.join('\t') + '\n';

  // Written from the message and from the packet's bytes read in place: the same text.
  const auto write = [&](bool inPlace) {
    std::FILE* file = std::tmpfile();
    EXPECT_NE(file, nullptr);
    client::TsvWriter writer(file);
    const std::string bytes = packet.SerializeAsString();
    // The decoder reads from bytes without a copy, so bytes must outlive it and the views in
    // values.
    const wire::PacketDecoder decoder(bytes);
    std::vector<wire::ValueView> values;
    if (inPlace) {
      writer.Header(decoder.Fields());
      EXPECT_TRUE(decoder.Values(0, values));
      writer.Row(values);
    } else {
      writer.Header(packet.fields());
      writer.Row(packet.rows(0));
    }
    writer.Flush();
    // The text must be flushed out of the writer before this. The rewind also meets the C rule
    // that a stream is repositioned between writing and reading.
    std::rewind(file);
    std::string text;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
    std::fclose(file);
    return text;
  };
  const std::string got = write(false);
  EXPECT_EQ(write(true), got);
  // Splitting on tabs alone leaves the last name and the first value in one piece, "C25" and a
  // line break before the value. Value i is therefore piece 25 + i: a failure at cell 28 is the
  // value 42. A tab left unescaped inside a text would change the count and stop at the assert.
  const QStringList gotCells = QString::fromStdString(got).split('\t');
  const QStringList wantCells = want.split('\t');
  ASSERT_EQ(gotCells.size(), wantCells.size());
  for (qsizetype i = 0; i < wantCells.size(); ++i) EXPECT_EQ(gotCells[i], wantCells[i]) << "cell " << i;
}

}  // namespace
