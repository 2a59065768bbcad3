#pragma once
// Runs the gRPC server for one ServerCore on HOST:PORT, with TLS when a certificate and key
// are given. Port 0 picks a free port (tests).

#include <QString>
#include <memory>

#include "appserver/core/ServerCore.h"

namespace grpc {
class Server;
}

namespace brivel::appserver {

class AppServerService;
class HealthService;

struct ListenOptions {
  QString listen = QStringLiteral("127.0.0.1:21100");
  QString tlsCert;  // PEM files; both or neither
  QString tlsKey;
};

class ServerHost final {
 public:
  // Throws rtl::Exception when the address cannot be bound (a port in use too: it is never
  // shared) or the TLS files cannot be read.
  ServerHost(ServerCore& core, const ListenOptions& options);
  ~ServerHost();

  int Port() const { return port_; }
  QString Address() const;
  void Wait();
  void Shutdown();
  AppServerService& Service() { return *service_; }

  static bool IsLoopback(const QString& host);

 private:
  ServerCore& core_;
  QString host_;
  int port_ = 0;
  std::unique_ptr<AppServerService> service_;
  std::unique_ptr<HealthService> health_;
  std::unique_ptr<grpc::Server> server_;
};

}  // namespace brivel::appserver
