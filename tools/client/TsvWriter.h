#pragma once
// The TSV form of brivel-client's output. A value is written as its text; tab, line break,
// carriage return and backslash inside a value are escaped (\t \n \r \\) so that one record
// stays one line. Query rows are formatted straight from the wire into a reused byte buffer:
// numbers, dates and texts build no QString on the way.

#include <QString>
#include <QVariant>
#include <cstdio>
#include <string>
#include <vector>

#include "wire/PacketDecoder.h"
#include "wire/brivel.pb.h"

namespace brivel::client {

// The escaped text of one value: floats with up to 15 significant digits and '.', date-times
// "yyyy-MM-dd HH:mm:ss", dates ISO, booleans True/False, bytes in base64, arrays "[a, b]".
QString TsvCell(const QVariant& value);

class TsvWriter final {
 public:
  explicit TsvWriter(std::FILE* out) : out_(out) {}
  TsvWriter(const TsvWriter&) = delete;
  TsvWriter& operator=(const TsvWriter&) = delete;

  // The header line; remembers the field types for the rows that follow.
  void Header(const google::protobuf::RepeatedPtrField<wire::FieldDef>& fields);
  void Header(const std::vector<wire::FieldDef>& fields);
  // One line, the same text as TsvCell(FromValue(value, type)) for each value.
  void Row(const wire::Row& row);
  void Row(const std::vector<wire::ValueView>& values);
  // Writes what is buffered; call it once the rows are done. Throws rtl::EInOutError when the
  // output refuses the bytes.
  void Flush();

 private:
  template <typename Fields>
  void WriteHeader(const Fields& fields);
  void Value(const wire::ValueView& value, wire::FieldType type);
  void EndRow();

  std::FILE* out_;
  std::string buffer_;
  std::vector<wire::FieldType> types_;
};

}  // namespace brivel::client
