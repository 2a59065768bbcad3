#pragma once
// The named providers the server offers. Every provider reads the client's command text (checked
// as a SELECT); a provider with a main table applies deltas to that table only, and the generic
// ones apply to the first table of their command text.

#include <QString>
#include <vector>

namespace brivel::appserver {

struct ProviderDef {
  QString name;
  QString mainTable;  // empty: the first table of the command text
  bool readOnly = false;
};

class Providers final {
 public:
  static const Providers& Standard();
  const ProviderDef* Find(const QString& name) const;  // exact name, nullptr when unknown
  const std::vector<ProviderDef>& All() const { return providers_; }

 private:
  std::vector<ProviderDef> providers_;
};

}  // namespace brivel::appserver
