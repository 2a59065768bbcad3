#include "platform/db/TDCOMConnection.h"

#include "platform/Registry.h"
#include "rtl/Exceptions.h"
#include "wire/Conversions.h"
#include "wire/GrpcAppServer.h"

TDCOMConnection::TDCOMConnection(QObject* owner) : TCustomRemoteServer(owner) {}

TDCOMConnection::~TDCOMConnection() = default;

TAppServerConnector& TDCOMConnection::DefaultConnector() {
  static TAppServerConnector connector = [](const TConnectTarget& target) {
    return brivel::wire::ConnectGrpc(QStringLiteral("%1:%2").arg(target.host).arg(target.port),
                                     target.classId, target.progId);
  };
  return connector;
}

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
      try {
        port = reg.ReadInteger(QStringLiteral("Port"));
      } catch (const ERegistryException&) {
        port = reg.ReadString(QStringLiteral("Port")).toInt();
      }
    }
  }
  target.port = port > 0 && port <= 65535 ? port : kDefaultPort;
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
  std::unique_ptr<brivel::wire::IAppServer> server = connect(target);
  if (!server)
    throw rtl::EDatabaseError(QStringLiteral("No se pudo conectar con el servidor de aplicaciones"));
  appServer_ = std::move(server);
  if (AfterConnect) AfterConnect(*this);
}

void TDCOMConnection::DoDisconnect() {
  if (BeforeDisconnect) BeforeDisconnect(*this);
  appServer_.reset();
  if (AfterDisconnect) AfterDisconnect(*this);
}

brivel::wire::IAppServer& TDCOMConnection::AppServer() {
  SetConnected(true);
  return *appServer_;
}

QVariant TDCOMConnection::Invoke(const QString& method, QVariantList& args) {
  brivel::wire::InvokeRequest request;
  request.set_method(method.toStdString());
  for (const QVariant& a : args) *request.add_args() = brivel::wire::ToWire(a);
  const brivel::wire::InvokeReply reply = AppServer().Invoke(request);
  for (int i = 0; i < args.size() && i < reply.args_size(); ++i)
    args[i] = brivel::wire::FromWire(reply.args(i));
  return brivel::wire::FromWire(reply.result());
}
