#pragma once
// Reading a provider's result into row stores: each packet's rows appended in place, and the
// calls a large result takes (each after the rows already received, within the server's per-call
// limit).

#include <functional>
#include <string_view>
#include <vector>

#include "platform/db/DBTypes.h"
#include "platform/db/TFields.h"
#include "platform/db/RowStore.h"
#include "wire/IAppServer.h"
#include "wire/PacketDecoder.h"

namespace brivel::db {

// Appends the rows of each packet of a fetch to a store; the first packet of the fetch gives the
// field definitions, the first of each later call repeats them.
class PacketRows final {
 public:
  PacketRows(std::vector<TFieldDef>& defs, RowStore& rows) : defs_(defs), rows_(&rows) {}

  bool Started() const { return started_; }
  std::size_t Received() const { return received_; }
  // Later rows go to `rows`, set to the layout of the first packet's fields.
  // REQUIRES: Started().
  void SwitchTo(RowStore& rows);
  // Throws rtl::EDatabaseError when a row does not match the field definitions.
  void Add(const wire::PacketDecoder& packet, bool callStart);

 private:
  void Define(const wire::PacketDecoder& packet);
  bool AddDirect(const wire::PacketDecoder& packet, std::size_t r);
  void AddGeneral(const wire::PacketDecoder& packet, std::size_t r);
  [[noreturn]] void WrongWidth(std::size_t got) const;

  std::vector<TFieldDef>& defs_;
  RowStore* rows_;
  std::vector<TFieldType> columns_;
  std::vector<wire::FieldType> types_;
  std::vector<QVariant> values_;
  std::vector<wire::ValueView> views_;
  std::vector<RawValue> raw_;
  std::size_t received_ = 0;
  bool started_ = false;
};

// Reads the whole result of `request` into `rows`, in as many paged calls as it takes;
// `beforePacket` and `afterPacket` run around each packet's rows being added (empty: nothing). Throws rtl::EDatabaseError with the
// server's message, or when the server sends no field definitions.
void FetchPages(wire::IAppServer& server, wire::GetRecordsRequest request, PacketRows& rows,
                const std::function<void()>& beforePacket, const std::function<void()>& afterPacket = {});

}  // namespace brivel::db
