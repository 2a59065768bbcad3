// The client's in-place reader of row packets on any bytes: it must read exactly what a message
// parse of the same bytes reads, and refuse what that parse refuses.
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <google/protobuf/stubs/logging.h>

#include "rtl/Exceptions.h"
#include "wire/PacketDecoder.h"

using namespace brivel::wire;

namespace {

// Every row of the packet as the screen's reader takes it: in place where it can, else as a
// message. Throws rtl::EDatabaseError where the reader refuses the bytes.
std::vector<std::string> ReadInPlace(std::string_view bytes, std::vector<std::string>& fields) {
  const PacketDecoder decoder(bytes);
  for (const FieldDef& f : decoder.Fields()) fields.push_back(f.SerializeAsString());
  std::vector<std::string> rows;
  std::vector<ValueView> values;
  for (std::size_t i = 0; i < decoder.RowCount(); ++i) {
    Row row;
    if (decoder.Values(i, values)) {
      for (const ValueView& v : values) *row.add_values() = ToMessage(v);
    } else {
      row = decoder.RowMessage(i);
    }
    rows.push_back(row.SerializeAsString());
  }
  return rows;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  google::protobuf::SetLogHandler(nullptr);  // malformed UTF-8 in strings is logged on every input
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  RecordPacket packet;
  const bool parses = packet.ParseFromArray(bytes.data(), static_cast<int>(bytes.size()));
  std::vector<std::string> fields;
  std::vector<std::string> rows;
  bool read = true;
  try {
    rows = ReadInPlace(bytes, fields);
  } catch (const rtl::Exception&) {
    read = false;
  }
  if (read != parses) std::abort();
  if (!parses) return 0;
  if (fields.size() != size_t(packet.fields_size()) || rows.size() != size_t(packet.rows_size())) std::abort();
  for (int i = 0; i < packet.fields_size(); ++i)
    if (fields[size_t(i)] != packet.fields(i).SerializeAsString()) std::abort();
  for (int i = 0; i < packet.rows_size(); ++i)
    if (rows[size_t(i)] != packet.rows(i).SerializeAsString()) std::abort();
  return 0;
}
