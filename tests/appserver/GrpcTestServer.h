#pragma once
// A real gRPC server on 127.0.0.1 and a free port, over a TestDatabase.

#include <memory>

#include "appserver/server/ServerHost.h"
#include "tests/appserver/TestDatabase.h"
#include "wire/GrpcAppServer.h"

namespace brivel::appserver::testing {

inline constexpr const char* kNetClassId = "{907B211F-16A9-4557-B3AA-A2F27DB79C17}";
inline constexpr const char* kNetProgId = "KGnLgpavBD.KGnLgpav";

struct GrpcTestServer {
  explicit GrpcTestServer(const std::function<void(ServerSettings&)>& adjust = {});
  // Connected with the networked identity, not logged in.
  std::unique_ptr<wire::IAppServer> Connect() const;
  // Connected and logged in as user (password "clave-" + user).
  std::unique_ptr<wire::IAppServer> Login(const QString& user) const;
  QString Address() const { return host->Address(); }

  TestDatabase db;
  std::unique_ptr<ServerHost> host;
};

// ProgramLogin with the module's eight parameters; returns the result, D and E in `d`, `e`.
int ProgramLogin(wire::IAppServer& server, const QString& user, const QString& password, int company,
                 QVariantList* d = nullptr, QString* e = nullptr);

}  // namespace brivel::appserver::testing
