#pragma once
// What a client dataset needs of its connection: the application server, connected on demand.

#include <QObject>
#include <memory>

#include "wire/IAppServer.h"

class TCustomRemoteServer : public QObject {
 public:
  explicit TCustomRemoteServer(QObject* owner = nullptr) : QObject(owner) {}

  virtual bool Connected() const = 0;
  virtual void SetConnected(bool value) = 0;
  void Open() { SetConnected(true); }
  void Close() { SetConnected(false); }
  // The connected server; connects first when needed. Raises when it cannot connect.
  virtual brivel::wire::IAppServer& AppServer() = 0;
  // The transport of the session, for a watch on another thread: it lives as long as the watch
  // holds it, whatever the connection does meanwhile. The session is known to the server when
  // it returns (set up again if it was lost). Null when the connection has no such transport.
  virtual std::shared_ptr<brivel::wire::IAppServer> WatchTransport() { return nullptr; }
};
