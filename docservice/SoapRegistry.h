#pragma once
// Process-wide registry of the SOAP contracts: for each interface its namespace, SOAP action
// pattern and operations (result element, result kind, parameters), and the message types with
// their XML names. Proxies take the wire details of every call from here.

#include <QString>
#include <deque>
#include <vector>

namespace brivel::docservice {

enum class ResultKind {
  kNone,     // in-and-out message type, no result element
  kOutcome,  // T_SALIDA, members in the contract's data-contract namespace
  kBytes,    // base64Binary, nillable
  kInteger,  // int
};

struct ParamInfo {
  QString name;
  bool nillable = false;
  bool qualified = true;  // element in the service namespace; false: no namespace
};

struct OperationInfo {
  QString name;
  QString resultElement;  // empty for kNone
  ResultKind result = ResultKind::kNone;
  std::vector<ParamInfo> params;
};

struct InterfaceInfo {
  QString name;
  QString serviceNamespace;
  QString dataContractNamespace;
  QString actionPattern;  // "%operationName%" stands for the operation
  QString encoding = QStringLiteral("UTF-8");
  bool documentStyle = true;
  std::vector<OperationInfo> operations;

  // SOAP action of the named operation.
  QString SoapAction(const QString& operation) const;
  // The named operation; throws rtl::Exception when the contract has none of that name.
  const OperationInfo& Operation(const QString& operation) const;
};

struct TypeInfo {
  QString className;
  QString xmlName;
  QString ns;
  // Members held under another name in the class: {class member, element name}.
  std::vector<std::pair<QString, QString>> externalNames;
};

class InvokableRegistry final {
 public:
  static InvokableRegistry& Instance();
  // Adds or replaces an interface.
  void RegisterInterface(InterfaceInfo info);
  void RegisterType(TypeInfo info);
  // The interface of that name, or null.
  const InterfaceInfo* Interface(const QString& name) const;
  const std::deque<TypeInfo>& Types() const { return types_; }

 private:
  std::deque<InterfaceInfo> interfaces_;  // stable addresses: callers keep references
  std::deque<TypeInfo> types_;
};

}  // namespace brivel::docservice
