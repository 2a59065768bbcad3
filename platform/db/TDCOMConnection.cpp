#include "platform/db/TDCOMConnection.h"

#include <mutex>

#include "platform/PumpedCall.h"
#include "platform/Registry.h"
#include "rtl/Exceptions.h"
#include "rtl/Variants.h"
#include "wire/Conversions.h"
#include "wire/GrpcAppServer.h"

namespace wire = brivel::wire;

// The connection's face to its datasets: every call goes to the current transport; a lost
// session is opened again and the call retried once, an unreachable server marks the transport
// for replacement on the next call. Calls from the interface thread are pumped (PumpedCall.h):
// one at a time reaches the transport, and their packets are handed on in the interface thread.
class TDCOMConnection::SessionKeeper final : public wire::IAppServer {
 public:
  explicit SessionKeeper(TDCOMConnection& owner) : owner_(owner) {}

  void GetRecords(const wire::GetRecordsRequest& request,
                  const std::function<void(const wire::RecordPacket&)>& onPacket) override {
    Run([&](wire::IAppServer& server) {
      server.GetRecords(request, [&](const wire::RecordPacket& packet) {
        brivel::OnCallingThread([&] { onPacket(packet); });
      });
    });
  }
  void GetRecordBytes(const wire::GetRecordsRequest& request,
                      const std::function<void(std::string_view)>& onPacket) override {
    Run([&](wire::IAppServer& server) {
      server.GetRecordBytes(
          request, [&](std::string_view bytes) { brivel::OnCallingThread([&] { onPacket(bytes); }); });
    });
  }
  wire::ApplyReply ApplyUpdates(const wire::ApplyRequest& request) override {
    wire::ApplyReply reply;
    Run([&](wire::IAppServer& server) { reply = server.ApplyUpdates(request); });
    return reply;
  }
  wire::InvokeReply Invoke(const wire::InvokeRequest& request) override {
    wire::InvokeReply reply;
    Run([&](wire::IAppServer& server) { reply = server.Invoke(request); });
    if (owner_.IsSessionSetUp(request.method()) && wire::FromWire(reply.result()).toInt() != 1)
      Remember(request);
    return reply;
  }

 private:
  template <typename Call>
  void Run(const Call& call) {
    try {
      if (owner_.broken_) owner_.Reconnect();
      try {
        Pumped(call);
      } catch (const wire::ESessionLost&) {
        owner_.Reconnect();
        Pumped(call);
      }
    } catch (const wire::EServerUnreachable&) {
      owner_.broken_ = true;
      throw;
    }
  }

  // One call at a time reaches the transport: a dataset fetching on a worker shares the session
  // with the interface thread, whose calls then wait (pumped, the window painting) for the
  // worker's to end. Recursive, for a call made from a packet handler on the worker's thread.
  template <typename Call>
  void Pumped(const Call& call) {
    brivel::RunPumped([&] {
      const std::lock_guard one(calling_);
      const std::shared_ptr<wire::IAppServer> server = owner_.appServer_;
      call(*server);
    });
  }

  // Keeps one entry per method: a repeated call overwrites the stored request in place, so the
  // replay order stays that of the first calls. ProgramLogin followed by AsignaEmpresa twice
  // leaves two entries, the second with the later arguments.
  void Remember(const wire::InvokeRequest& request) {
    for (wire::InvokeRequest& known : owner_.setUp_) {
      if (known.method() == request.method()) {
        known = request;
        return;
      }
    }
    owner_.setUp_.push_back(request);
  }

  TDCOMConnection& owner_;
  std::recursive_mutex calling_;
};

TDCOMConnection::TDCOMConnection(QObject* owner) : TCustomRemoteServer(owner) {}

// Defined here because keeper_ is a unique_ptr to SessionKeeper, which is incomplete in the header
// and could not be deleted from there.
TDCOMConnection::~TDCOMConnection() = default;

// Returns a reference to one shared static, so assigning to it changes the transport of the
// connections whose own Connector is empty, from their next connect on.
TAppServerConnector& TDCOMConnection::DefaultConnector() {
  static TAppServerConnector connector = [](const TConnectTarget& target) {
    wire::GrpcOptions options;
    options.tls = !target.caFile.isEmpty();
    options.rootCertFile = target.caFile;
    return wire::ConnectGrpc(QStringLiteral("%1:%2").arg(target.host).arg(target.port), target.classId,
                             target.progId, options);
  };
  return connector;
}

// A new value drops the live connection first, since its transport was opened to the old target;
// the same value leaves it open.
void TDCOMConnection::SetComputerName(const QString& value) {
  if (value == computerName_) return;
  SetConnected(false);
  computerName_ = value;
}

void TDCOMConnection::SetServerGUID(const QString& value) {
  if (value == serverGuid_) return;
  SetConnected(false);
  serverGuid_ = value;
}

void TDCOMConnection::SetServerName(const QString& value) {
  if (value == serverName_) return;
  SetConnected(false);
  serverName_ = value;
  // Looks the GUID up only when none is set, so an explicit ServerGUID keeps precedence.
  if (serverGuid_.isEmpty()) serverGuid_ = ClassIdOfProgId(value);
}

QString TDCOMConnection::ClassIdOfProgId(const QString& progId) {
  if (progId.isEmpty()) return {};
  TRegistry reg(HKEY_CLASSES_ROOT);
  if (!reg.OpenKeyReadOnly(QStringLiteral("\\") + progId)) return {};
  return reg.ReadString(QStringLiteral("CLSID"));
}

QString TDCOMConnection::ProgIdOfClassId(const QString& classId) {
  if (classId.isEmpty()) return {};
  TRegistry reg(HKEY_CLASSES_ROOT);
  if (!reg.OpenKeyReadOnly(QStringLiteral("\\CLSID\\") + classId)) return {};
  return reg.ReadString(QStringLiteral("ProgID"));
}

TConnectTarget TDCOMConnection::Target() const {
  TConnectTarget target;
  target.classId = serverGuid_.isEmpty() ? ClassIdOfProgId(serverName_) : serverGuid_;
  target.progId = serverName_;
  QString host = computerName_.trimmed();
  int port = 0;
  const qsizetype colon = host.lastIndexOf(u':');
  // A port is split off only with exactly one colon and no bracket, so an IPv6 address stays whole
  // as the host. "srv:21200" gives host "srv" and port 21200; "srv:" raises because the empty port
  // does not parse.
  if (colon >= 0 && !host.contains(u']') && host.count(u':') == 1) {
    bool ok = false;
    port = host.mid(colon + 1).toInt(&ok);
    if (!ok || port <= 0 || port > 65535)
      throw rtl::EDatabaseError(
          QStringLiteral("Puerto no válido en el nombre del equipo '%1'").arg(computerName_));
    host = host.left(colon);
  }
  target.host = host.isEmpty() ? QStringLiteral("127.0.0.1") : host;
  if (port == 0 && !target.classId.isEmpty()) {
    TRegistry reg(HKEY_CLASSES_ROOT);
    if (reg.OpenKeyReadOnly(QStringLiteral("\\CLSID\\") + target.classId) &&
        reg.ValueExists(QStringLiteral("Port"))) {
      // The port may be stored as a number or as text: when ReadInteger raises, the text is parsed
      // instead, and text that is no number gives 0.
      try {
        port = reg.ReadInteger(QStringLiteral("Port"));
      } catch (const ERegistryException&) {
        port = reg.ReadString(QStringLiteral("Port")).toInt();
      }
    }
  }
  // A missing or out-of-range registry port falls back to the default, whereas a bad one in
  // ComputerName has already raised above.
  target.port = port > 0 && port <= 65535 ? port : kDefaultPort;
  if (!target.classId.isEmpty()) {
    TRegistry reg(HKEY_CLASSES_ROOT);
    if (reg.OpenKeyReadOnly(QStringLiteral("\\CLSID\\") + target.classId) &&
        reg.ValueExists(QStringLiteral("CAFile")))
      target.caFile = reg.ReadString(QStringLiteral("CAFile")).trimmed();
  }
  return target;
}

void TDCOMConnection::SetConnected(bool value) {
  if (value == Connected()) return;
  if (value)
    DoConnect();
  else
    DoDisconnect();
}

void TDCOMConnection::DoConnect() {
  if (BeforeConnect) BeforeConnect(*this);
  const TConnectTarget target = Target();
  const TAppServerConnector& connect = Connector ? Connector : DefaultConnector();
  std::unique_ptr<brivel::wire::IAppServer> server;
  brivel::RunPumped([&] { server = connect(target); });
  if (!server)
    throw rtl::EDatabaseError(QStringLiteral("No se pudo conectar con el servidor de aplicaciones"));
  appServer_ = std::move(server);
  keeper_ = std::make_unique<SessionKeeper>(*this);
  setUp_.clear();
  broken_ = false;
  if (AfterConnect) AfterConnect(*this);
}

void TDCOMConnection::DoDisconnect() {
  if (BeforeDisconnect) BeforeDisconnect(*this);
  appServer_.reset();
  keeper_.reset();
  setUp_.clear();
  broken_ = false;
  if (AfterDisconnect) AfterDisconnect(*this);
}

bool TDCOMConnection::IsSessionSetUp(const std::string& method) const {
  return method == "Set_Appserver" || method == "ProgramLogin" || method == "AsignaEmpresa";
}

// A new session on the target, set up as the current one was; made on a worker (pumped), from
// copies, so that what runs meanwhile on the interface thread may use the connection.
void TDCOMConnection::Reconnect() {
  const TAppServerConnector connect = Connector ? Connector : DefaultConnector();
  const TConnectTarget target = Target();
  const std::vector<wire::InvokeRequest> setUp = setUp_;
  std::unique_ptr<wire::IAppServer> server;
  brivel::RunPumped([&] { server = SetUpSession(connect(target), setUp); });
  appServer_ = std::move(server);
  broken_ = false;
}

std::unique_ptr<wire::IAppServer> TDCOMConnection::SetUpSession(
    std::unique_ptr<wire::IAppServer> server, const std::vector<wire::InvokeRequest>& setUp) {
  if (!server)
    throw rtl::EDatabaseError(QStringLiteral("No se pudo conectar con el servidor de aplicaciones"));
  for (const wire::InvokeRequest& call : setUp) {
    const wire::InvokeReply reply = server->Invoke(call);
    if (call.method() != "ProgramLogin") continue;
    // Refused (result 1, the reason in E) or denied (D[4], the reason in D[3]), as at start-up.
    const QVariantList d =
        reply.args_size() > 1 ? rtl::VarArrayItems(wire::FromWire(reply.args(1))) : QVariantList();
    QString reason;
    if (wire::FromWire(reply.result()).toInt() == 1)
      reason = reply.args_size() > 2 ? wire::FromWire(reply.args(2)).toString() : QString();
    else if (d.value(4).toBool())
      reason = d.value(3).toString();
    else
      continue;
    throw rtl::EDatabaseError(
        QStringLiteral("Error al iniciar sesión de nuevo en el servidor de aplicaciones: ") + reason);
  }
  return server;
}

brivel::wire::IAppServer& TDCOMConnection::AppServer() {
  SetConnected(true);
  return *keeper_;
}

std::shared_ptr<brivel::wire::IAppServer> TDCOMConnection::WatchTransport() {
  // A cheap call through the keeper, which sets the session up again when it was lost; a
  // transport it finds broken is replaced at the second.
  try {
    Invoke(QStringLiteral("BuscarFechaServidor"));
  } catch (const brivel::wire::EServerUnreachable&) {
    Invoke(QStringLiteral("BuscarFechaServidor"));
  }
  return appServer_;
}

QVariant TDCOMConnection::Invoke(const QString& method, QVariantList& args) {
  brivel::wire::InvokeRequest request;
  request.set_method(method.toStdString());
  for (const QVariant& a : args) *request.add_args() = brivel::wire::ToWire(a);
  const brivel::wire::InvokeReply reply = AppServer().Invoke(request);
  // Copies back only the positions both sides have, so a shorter reply leaves the remaining
  // arguments as the caller passed them.
  for (int i = 0; i < args.size() && i < reply.args_size(); ++i)
    args[i] = brivel::wire::FromWire(reply.args(i));
  return brivel::wire::FromWire(reply.result());
}
