/*
 * Carries the operations of the native-storage and database document service over SOAP. Small
 * writer functions put the parameters into the request, the client sends it under the contract
 * held in the process registry, and the reply is read as an outcome or as bytes. Two operations
 * instead send a whole message object and read the answer back into that object. Contract, writers
 * and proxy methods must agree on names and namespaces, since only strings link them. The
 * conversions between T_OPTIONS values and their XML names are here too.
 */
#include "docservice/SMTOMServiceManager.h"

#include <array>
#include <mutex>

#include "docservice/SoapMessageCodec.h"
#include "docservice/SoapNamespaces.h"
#include "docservice/SoapRegistry.h"

namespace brivel::docservice {

QString MtomDataContractNamespace() {
  return kMtomDataContractNamespace;
}
QString MtomServiceNamespace() {
  return kMtomServiceNamespace;
}

namespace {

// The position of a name is the number of its T_OPTIONS value: EnumToXml indexes this table and
// EnumFromXml casts the index back. Reordering the names without the same change in T_OPTIONS
// would send the wrong option with no error.
constexpr std::array<const char*, 7> kOptionNames = {"SaveAll",           "SaveToData", "SaveToDataFile",
                                                     "SaveToDataService", "SaveToFile", "SaveToFileService",
                                                     "SaveToService"};

InterfaceInfo MakeContract() {
  InterfaceInfo c;
  c.name = QStringLiteral("IMTOMServiceManager");
  c.serviceNamespace = kMtomServiceNamespace;
  c.dataContractNamespace = kMtomDataContractNamespace;
  c.actionPattern = QStringLiteral("Corvatek.MTOM.Documentation/IMTOMServiceManager/%operationName%");
  auto op = [&](const char* name, ResultKind kind, std::vector<ParamInfo> params = {}) {
    const QString n = QLatin1String(name);
    c.operations.push_back(
        {n, kind == ResultKind::kNone ? QString() : n + QStringLiteral("Result"), kind, std::move(params)});
  };
  // The last flag matches the namespace the proxy writes the parameter with: false for the file
  // and text parameters, which go out with none, true for P_KEY_FILE and the element "parameters",
  // which go out in the service namespace. Change both sides together.
  const ParamInfo file{QStringLiteral("P_ObjectFileSOAP"), true, false};
  const ParamInfo key{QStringLiteral("P_KEY_FILE"), true, true};
  auto text = [](const char* name) { return ParamInfo{QLatin1String(name), true, false}; };
  using R = ResultKind;
  // There is no result element to name, because the answer comes back in the element "parameters",
  // which InOut reads.
  op("LoadFileOnNativeStorage", R::kNone, {{QStringLiteral("parameters"), false, true}});
  op("LoadFileOnNativeStorageMiravel", R::kOutcome, {file});
  op("MigrateFileOnNativeStorage", R::kOutcome, {file});
  op("ViewListOfAttachments", R::kOutcome);
  op("GetFileFromNativeStorage", R::kBytes);
  op("DropFileOnNativeStorage", R::kOutcome);
  op("DropAllFilesOnNativeStorage", R::kOutcome);
  op("CreateItemsAppSettings", R::kOutcome);
  op("SetDBConnectionAppSettings", R::kOutcome, {text("CONN"), text("PROVIDER")});
  op("SetImpersonationAppSettings", R::kOutcome, {text("USER"), text("PASSWORD"), text("DOMAIN")});
  op("IsServiceOnline", R::kOutcome);
  op("LoadFileInServer", R::kNone, {{QStringLiteral("parameters"), false, true}});
  op("GetFileUploadFromDataBase", R::kBytes);
  op("DeleteFileOnDataBase", R::kOutcome);
  op("DeleteAllFileOnDataBase", R::kOutcome);
  op("GetFileNameFromDataBase", R::kOutcome);
  // From here on the key travels in the request body as P_KEY_FILE. Its type depends on the
  // operation although the entry is the same: GetFileNameFromGuidW sends a T_KEY_HEADER_ATACHMENT,
  // GetFileNameFromDataBaseW a T_KEY_FILE.
  op("GetFileNameFromGuidW", R::kOutcome, {key});
  op("GetFileNameFromDataBaseW", R::kOutcome, {key});
  op("GetFileUploadFromDataBaseW", R::kBytes, {key});
  op("DeleteFileOnDataBaseW", R::kOutcome, {key});
  op("DropFileOnNativeStorageW", R::kOutcome, {key});
  op("GetFileFromNativeStorageW", R::kBytes, {key});
  op("GetFileFromStorageGUID", R::kBytes, {key});
  op("ViewListOfAttachmentsW", R::kOutcome, {key});
  return c;
}

void RegisterTypes(InvokableRegistry& r) {
  const QString dc = kMtomDataContractNamespace;
  // Registers two type names under one XML name: T_KEY_FILE2 and T_KEY_FILE both map to
  // T_KEY_FILE. The first call copies the member renames and the second moves them away, so the
  // two cannot simply be swapped.
  auto pair = [&](const char* name, std::vector<std::pair<QString, QString>> external = {}) {
    r.RegisterType({QLatin1String(name) + QLatin1Char('2'), QLatin1String(name), dc, external});
    r.RegisterType({QLatin1String(name), QLatin1String(name), dc, std::move(external)});
  };
  // Unlike the T_ types, the message types ObjectFileMTOM and ObjectFileSOAP are registered in the
  // service namespace.
  r.RegisterType(
      {QStringLiteral("ObjectFileMTOM"), QStringLiteral("ObjectFileMTOM"), kMtomServiceNamespace, {}});
  pair("T_KEY_HEADER_ATACHMENT");
  pair("T_KEY_FILE");
  pair("T_SALIDA");
  pair("T_FILE_DATABASE", {{QStringLiteral("FILE_"), QStringLiteral("FILE")}});
  pair("T_KEY_DETAIL_ATACHMENT");
  r.RegisterType({QStringLiteral("T_OPTIONS"), QStringLiteral("T_OPTIONS"), dc, {}});
  r.RegisterType(
      {QStringLiteral("ObjectFileSOAP"), QStringLiteral("ObjectFileSOAP"), kMtomServiceNamespace, {}});
  pair("T_INFO_FILE");
}

std::unique_ptr<T_SALIDA> ReadOutcome(const SoapReply& reply) {
  // A missing or nil result becomes null, so callers can tell it from an outcome that carries a
  // failure code.
  if (!reply.result || reply.result->nil) return nullptr;
  auto outcome = std::make_unique<T_SALIDA>();
  ReadObject(*reply.result, *outcome, kMtomDataContractNamespace);
  return outcome;
}

class MTOMServiceManagerProxy final : public IMTOMServiceManager {
 public:
  // The client must not be null, which OpenMTOMServiceManager ensures by creating one when none is
  // given.
  explicit MTOMServiceManagerProxy(std::shared_ptr<SoapHttpClient> client)
      : client_(std::move(client)), contract_(MTOMServiceManagerContract()) {}

  void LoadFileOnNativeStorage(ObjectFileMTOM& parameters) override {
    InOut("LoadFileOnNativeStorage", parameters);
  }
  std::unique_ptr<T_SALIDA> LoadFileOnNativeStorageMiravel(const TByteDynArray& P_ObjectFileSOAP) override {
    return Outcome("LoadFileOnNativeStorageMiravel", FileParam(P_ObjectFileSOAP));
  }
  std::unique_ptr<T_SALIDA> MigrateFileOnNativeStorage(const TByteDynArray& P_ObjectFileSOAP) override {
    return Outcome("MigrateFileOnNativeStorage", FileParam(P_ObjectFileSOAP));
  }
  std::unique_ptr<T_SALIDA> ViewListOfAttachments() override { return Outcome("ViewListOfAttachments"); }
  TByteDynArray GetFileFromNativeStorage() override { return Bytes("GetFileFromNativeStorage"); }
  std::unique_ptr<T_SALIDA> DropFileOnNativeStorage() override { return Outcome("DropFileOnNativeStorage"); }
  std::unique_ptr<T_SALIDA> DropAllFilesOnNativeStorage() override {
    return Outcome("DropAllFilesOnNativeStorage");
  }
  std::unique_ptr<T_SALIDA> CreateItemsAppSettings() override { return Outcome("CreateItemsAppSettings"); }
  std::unique_ptr<T_SALIDA> SetDBConnectionAppSettings(const QString& CONN,
                                                       const QString& PROVIDER) override {
    return Outcome("SetDBConnectionAppSettings", TextParams({{"CONN", CONN}, {"PROVIDER", PROVIDER}}));
  }
  std::unique_ptr<T_SALIDA> SetImpersonationAppSettings(const QString& USER, const QString& PASSWORD,
                                                        const QString& DOMAIN) override {
    return Outcome("SetImpersonationAppSettings",
                   TextParams({{"USER", USER}, {"PASSWORD", PASSWORD}, {"DOMAIN", DOMAIN}}));
  }
  std::unique_ptr<T_SALIDA> IsServiceOnline() override { return Outcome("IsServiceOnline"); }
  void LoadFileInServer(ObjectFileSOAP& parameters) override { InOut("LoadFileInServer", parameters); }
  TByteDynArray GetFileUploadFromDataBase() override { return Bytes("GetFileUploadFromDataBase"); }
  std::unique_ptr<T_SALIDA> DeleteFileOnDataBase() override { return Outcome("DeleteFileOnDataBase"); }
  std::unique_ptr<T_SALIDA> DeleteAllFileOnDataBase() override { return Outcome("DeleteAllFileOnDataBase"); }
  std::unique_ptr<T_SALIDA> GetFileNameFromDataBase() override { return Outcome("GetFileNameFromDataBase"); }
  std::unique_ptr<T_SALIDA> GetFileNameFromGuidW(const T_KEY_HEADER_ATACHMENT* P_KEY_FILE) override {
    return Outcome("GetFileNameFromGuidW", KeyParam(P_KEY_FILE));
  }
  std::unique_ptr<T_SALIDA> GetFileNameFromDataBaseW(const T_KEY_FILE* P_KEY_FILE) override {
    return Outcome("GetFileNameFromDataBaseW", KeyParam(P_KEY_FILE));
  }
  TByteDynArray GetFileUploadFromDataBaseW(const T_KEY_FILE* P_KEY_FILE) override {
    return Bytes("GetFileUploadFromDataBaseW", KeyParam(P_KEY_FILE));
  }
  std::unique_ptr<T_SALIDA> DeleteFileOnDataBaseW(const T_KEY_FILE* P_KEY_FILE) override {
    return Outcome("DeleteFileOnDataBaseW", KeyParam(P_KEY_FILE));
  }
  std::unique_ptr<T_SALIDA> DropFileOnNativeStorageW(const T_KEY_DETAIL_ATACHMENT* P_KEY_FILE) override {
    return Outcome("DropFileOnNativeStorageW", KeyParam(P_KEY_FILE));
  }
  TByteDynArray GetFileFromNativeStorageW(const T_KEY_DETAIL_ATACHMENT* P_KEY_FILE) override {
    return Bytes("GetFileFromNativeStorageW", KeyParam(P_KEY_FILE));
  }
  TByteDynArray GetFileFromStorageGUID(const T_KEY_HEADER_ATACHMENT* P_KEY_FILE) override {
    return Bytes("GetFileFromStorageGUID", KeyParam(P_KEY_FILE));
  }
  std::unique_ptr<T_SALIDA> ViewListOfAttachmentsW(const T_KEY_HEADER_ATACHMENT* P_KEY_FILE) override {
    return Outcome("ViewListOfAttachmentsW", KeyParam(P_KEY_FILE));
  }

  void SendHeader(const TSOAPHeader& header) override { client_->SendHeader(&header); }
  SoapHttpClient& Client() override { return *client_; }

 private:
  using ParamWriter = std::function<void(QXmlStreamWriter&)>;

  // Holds a reference to the caller's array, which spares a copy of a large document. The writer
  // must therefore run while that array is alive: use it within the proxy method that received the
  // array and do not store it.
  static ParamWriter FileParam(const TByteDynArray& bytes) {
    return [&bytes](QXmlStreamWriter& xml) {
      WriteBytesParam(xml, QString(), QStringLiteral("P_ObjectFileSOAP"), bytes);
    };
  }
  // Owns its list, unlike the file writer, because the calling method builds the list as a
  // temporary. The names remain bare pointers and must outlive the writer, as string literals do.
  // Elements are written in list order.
  static ParamWriter TextParams(std::vector<std::pair<const char*, QString>> params) {
    return [params = std::move(params)](QXmlStreamWriter& xml) {
      for (const auto& [name, value] : params) WriteTextElement(xml, QString(), QLatin1String(name), value);
    };
  }
  // Holds only the pointer, so the key must outlive the call. A null key is still written, as a
  // nil P_KEY_FILE, instead of being left out of the request.
  template <typename Key>
  static ParamWriter KeyParam(const Key* key) {
    return [key](QXmlStreamWriter& xml) {
      if (key)
        WriteObject(xml, kMtomServiceNamespace, QStringLiteral("P_KEY_FILE"), *key,
                    kMtomDataContractNamespace);
      else
        WriteNilElement(xml, kMtomServiceNamespace, QStringLiteral("P_KEY_FILE"));
    };
  }

  // Without params the client receives an empty function, which is how operations that take no
  // parameters are called.
  std::unique_ptr<T_SALIDA> Outcome(const char* operation, const ParamWriter& params = {}) {
    return ReadOutcome(client_->Invoke(contract_, QLatin1String(operation), params));
  }
  TByteDynArray Bytes(const char* operation, const ParamWriter& params = {}) {
    return client_->Invoke(contract_, QLatin1String(operation), params).bytes;
  }
  // The message type goes out as the element "parameters" and comes back in the same element.
  template <typename Message>
  void InOut(const char* operation, Message& parameters) {
    // Nothing is read into parameters until Invoke has returned, so an error raised by the call
    // leaves no half-read answer there.
    const auto reply = client_->Invoke(contract_, QLatin1String(operation), [&](QXmlStreamWriter& xml) {
      WriteObject(xml, kMtomServiceNamespace, QStringLiteral("parameters"), parameters,
                  kMtomDataContractNamespace);
    });
    // A reply without this element is not treated as an error: parameters then keeps the values it
    // was sent with.
    if (const XmlNode* back = reply.response->Child(kMtomServiceNamespace, QStringLiteral("parameters")))
      ReadObject(*back, parameters, kMtomDataContractNamespace);
  }

  std::shared_ptr<SoapHttpClient> client_;
  const InterfaceInfo& contract_;
};

}  // namespace

void RegisterMTOMServiceManager() {
  static std::once_flag once;
  // If registering throws, the flag stays unset and the next caller runs the whole block again.
  std::call_once(once, [] {
    auto& registry = InvokableRegistry::Instance();
    registry.RegisterInterface(MakeContract());
    RegisterTypes(registry);
  });
}

const InterfaceInfo& MTOMServiceManagerContract() {
  RegisterMTOMServiceManager();
  return *InvokableRegistry::Instance().Interface(QStringLiteral("IMTOMServiceManager"));
}

}  // namespace brivel::docservice

// A value outside the table makes at() throw std::out_of_range instead of reading past the end.
QString EnumToXml(T_OPTIONS value) {
  return QLatin1String(brivel::docservice::kOptionNames.at(static_cast<size_t>(value)));
}

// Matches the exact name, case included. SaveToFile is found at index 4 and becomes the T_OPTIONS
// value 4; an unknown name returns false and leaves value as it was.
bool EnumFromXml(const QString& text, T_OPTIONS& value) {
  for (size_t i = 0; i < brivel::docservice::kOptionNames.size(); ++i)
    if (text == QLatin1String(brivel::docservice::kOptionNames[i])) {
      value = static_cast<T_OPTIONS>(i);
      return true;
    }
  return false;
}

std::shared_ptr<IMTOMServiceManager> OpenMTOMServiceManager(
    const QString& address, std::shared_ptr<brivel::docservice::SoapHttpClient> client) {
  using namespace brivel::docservice;
  RegisterMTOMServiceManager();
  if (!client) client = std::make_shared<SoapHttpClient>();
  // An empty address is stored as given; no local default replaces it, unlike in
  // OpenHTTPRIOServiceManager. A client passed in is changed in place, so a proxy that already
  // shares it sees this address too.
  client->URL = address;
  return std::make_shared<MTOMServiceManagerProxy>(std::move(client));
}
