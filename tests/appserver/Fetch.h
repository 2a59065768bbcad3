#pragma once
// Small client-side helpers for the server tests: read a provider into plain rows, build deltas.

#include <QVariant>
#include <functional>
#include <vector>

#include "wire/Conversions.h"
#include "wire/IAppServer.h"

namespace brivel::appserver::testing {

struct Result {
  std::vector<wire::FieldDef> fields;
  std::vector<QVariantList> rows;
  int Index(const char* name) const;
  QVariant Value(int row, const char* name) const { return rows.at(row).at(Index(name)); }
};

inline wire::Param MakeParam(const char* name, wire::FieldType type, const QVariant& value) {
  wire::Param p;
  p.set_name(name);
  p.set_type(type);
  *p.mutable_value() = wire::ToWire(value);
  return p;
}

Result Fetch(wire::IAppServer& server, const char* provider, const QString& sql,
             const std::vector<wire::Param>& params = {});

// A modification of one fetched row: `changes` maps field names to new values.
wire::DeltaRecord Modify(const Result& r, int row,
                         const std::vector<std::pair<const char*, QVariant>>& changes, int64_t id = 1);
wire::DeltaRecord Insert(const Result& r, const std::vector<std::pair<const char*, QVariant>>& values,
                         int64_t id = 1);
wire::DeltaRecord Delete(const Result& r, int row, int64_t id = 1);
wire::ApplyRequest MakeApply(const Result& r, const char* provider, const QString& sql,
                             std::vector<wire::DeltaRecord> records, int maxErrors = -1);

// The message of the rtl::EDatabaseError the call raises; empty when it raises none.
QString ErrorOf(const std::function<void()>& call);

// Invokes a method; returns the result and the arguments after the call.
QVariant Call(wire::IAppServer& server, const char* method, QVariantList& args);

// Waits for `condition` up to 30 s (stretched by the build's time factor), a bound meant to catch
// a hang only (what the tests wait for comes within a second on a loaded machine); false when it
// never came.
bool Eventually(const std::function<bool()>& condition);

}  // namespace brivel::appserver::testing
