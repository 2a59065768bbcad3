/*
 * Keeps the SOAP contracts and message types of the process in one shared instance, where
 * registering a known name replaces its entry and lookups are linear searches.
 */
#include "docservice/SoapRegistry.h"

#include "rtl/Exceptions.h"

namespace brivel::docservice {

QString InterfaceInfo::SoapAction(const QString& operation) const {
  QString action = actionPattern;
  return action.replace(QStringLiteral("%operationName%"), operation);
}

// The match is exact and case-sensitive. The reference points into operations, so it is valid only
// until that list is changed or replaced.
const OperationInfo& InterfaceInfo::Operation(const QString& operation) const {
  for (const auto& op : operations)
    if (op.name == operation) return op;
  throw rtl::Exception(QStringLiteral("El contrato %1 no tiene la operación %2").arg(name, operation));
}

InvokableRegistry& InvokableRegistry::Instance() {
  static InvokableRegistry registry;
  return registry;
}

void InvokableRegistry::RegisterInterface(InterfaceInfo info) {
  for (auto& existing : interfaces_)
    if (existing.name == info.name) {
      // Assigning in place keeps the entry's address, so a pointer obtained earlier from
      // Interface() now shows the new contract.
      existing = std::move(info);
      return;
    }
  interfaces_.push_back(std::move(info));
}

void InvokableRegistry::RegisterType(TypeInfo info) {
  for (auto& existing : types_)
    if (existing.className == info.className) {
      existing = std::move(info);
      return;
    }
  types_.push_back(std::move(info));
}

const InterfaceInfo* InvokableRegistry::Interface(const QString& name) const {
  for (const auto& i : interfaces_)
    if (i.name == name) return &i;
  return nullptr;
}

}  // namespace brivel::docservice
