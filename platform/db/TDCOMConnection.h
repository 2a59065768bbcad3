#pragma once
// The connection to the application server. ComputerName is "host[:port]" (blank: this
// machine, 127.0.0.1). Without a port in ComputerName the port of the server identity is read
// from the registry, HKEY_CLASSES_ROOT\CLSID\{ServerGUID} value "Port" (integer), else 21100.
// Connecting asks the server to confirm ServerGUID and ServerName. The transport is a swappable
// factory, so tests can hand in an in-process server.
//
// Registry layout of a server identity (all under HKEY_CLASSES_ROOT):
//   CLSID\{GUID}   ProgID = "Name.Class" (text), Port = 21100 (integer, optional),
//                  CAFile = PEM file of the certificate authority (text, optional): when set the
//                  connection runs over TLS and the server's certificate must chain to it
//   Name.Class     CLSID = "{GUID}" (text)
//
// A session lost under the connection (the server restarted or closed it) is opened again on
// the next call: the calls that set the session up (Set_Appserver, ProgramLogin, AsignaEmpresa)
// are made again with their last arguments and the refused call is retried once. A server that
// cannot be reached fails that call with EServerUnreachable; the next call starts a new channel.
// Datasets and their change logs are never touched by either.

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/TCustomRemoteServer.h"

struct TConnectTarget {
  QString host;
  int port = 0;
  QString classId;  // "{GUID}"
  QString progId;
  QString caFile;  // empty: plain connection
};

using TAppServerConnector = std::function<std::unique_ptr<brivel::wire::IAppServer>(const TConnectTarget&)>;

class TDCOMConnection : public TCustomRemoteServer {
 public:
  static constexpr int kDefaultPort = 21100;

  explicit TDCOMConnection(QObject* owner = nullptr);
  ~TDCOMConnection() override;

  QString Name() const { return objectName(); }
  void SetName(const QString& name) { setObjectName(name); }

  const QString& ComputerName() const { return computerName_; }
  void SetComputerName(const QString& value);
  const QString& ServerGUID() const { return serverGuid_; }
  void SetServerGUID(const QString& value);
  const QString& ServerName() const { return serverName_; }
  void SetServerName(const QString& value);

  bool Connected() const override { return appServer_ != nullptr; }
  // Connecting raises rtl::EDatabaseError with the transport's or the server's reason.
  void SetConnected(bool value) override;
  brivel::wire::IAppServer& AppServer() override;
  std::shared_ptr<brivel::wire::IAppServer> WatchTransport() override;

  // Late-bound call: args are passed by reference and hold what the server left in them.
  QVariant Invoke(const QString& method, QVariantList& args);
  QVariant Invoke(const QString& method) {
    QVariantList none;
    return Invoke(method, none);
  }

  // The transport for this connection; empty uses DefaultConnector().
  TAppServerConnector Connector;
  static TAppServerConnector& DefaultConnector();

  // Where ComputerName and the registry say the server listens.
  TConnectTarget Target() const;
  // The class identifier the registry gives a programmatic identifier, or empty.
  static QString ClassIdOfProgId(const QString& progId);
  static QString ProgIdOfClassId(const QString& classId);

  std::function<void(TDCOMConnection&)> BeforeConnect, AfterConnect, BeforeDisconnect, AfterDisconnect;

  // True after a call found the server unreachable, until a call reaches it again.
  bool Broken() const { return broken_; }

 protected:
  virtual void DoConnect();
  virtual void DoDisconnect();

 private:
  QString computerName_;
  QString serverGuid_;
  QString serverName_;
  class SessionKeeper;
  friend class SessionKeeper;
  // A new session on a new transport, set up again as the last one was.
  void Reconnect();
  static std::unique_ptr<brivel::wire::IAppServer> SetUpSession(
      std::unique_ptr<brivel::wire::IAppServer> server, const std::vector<brivel::wire::InvokeRequest>& setUp);
  bool IsSessionSetUp(const std::string& method) const;

  std::shared_ptr<brivel::wire::IAppServer> appServer_;  // shared with a running watch
  std::unique_ptr<SessionKeeper> keeper_;
  // The session set-up calls that succeeded, in the order first made, with the last arguments.
  std::vector<brivel::wire::InvokeRequest> setUp_;
  bool broken_ = false;
};
