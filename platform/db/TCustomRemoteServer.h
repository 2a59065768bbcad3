#pragma once
// What a client dataset needs of its connection: the application server, connected on demand.

#include <QObject>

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
};
