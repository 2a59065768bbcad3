#pragma once
// The application server in process: one session on a ServerCore, behind the same interface
// the gRPC channel offers. Tests of the client side use it on a temporary SQLite file.
//
//   ServerCore core(ServerSettings{.databaseUrl = "sqlite:" + path, .createDatabase = true});
//   core.AddCompany(1, "Empresa", "EMP", 9001, {}, true);
//   core.AddUser("ANA", "Ana", "clave", "C");
//   core.GrantCompany("ANA", 1, "C", "SSSSSSSSS");
//   LocalAppServer server(core);
//   server.Login("ANA", "clave");                       // or LocalAppServer::Trusted(core)

#include <memory>

#include "appserver/core/ServerCore.h"
#include "appserver/core/Session.h"
#include "wire/IAppServer.h"

namespace brivel::appserver {

class LocalAppServer final : public wire::IAppServer {
 public:
  // Confirms the identity asked for (empty: the networked server's). Throws rtl::EDatabaseError.
  explicit LocalAppServer(ServerCore& core, const QString& classId = QString(),
                          const QString& progId = QString());
  // No login gate and every company visible.
  static std::unique_ptr<LocalAppServer> Trusted(ServerCore& core);

  // ProgramLogin with this user; throws rtl::EDatabaseError with the server's reason on failure.
  void Login(const QString& user, const QString& password, int company = 0);

  void GetRecords(const wire::GetRecordsRequest& request,
                  const std::function<void(const wire::RecordPacket&)>& onPacket) override;
  void GetRecordBytes(const wire::GetRecordsRequest& request,
                      const std::function<void(std::string_view)>& onPacket) override;
  wire::ApplyReply ApplyUpdates(const wire::ApplyRequest& request) override;
  wire::InvokeReply Invoke(const wire::InvokeRequest& request) override;

  Session& CurrentSession() { return *session_; }

 private:
  struct TrustedTag {};
  LocalAppServer(ServerCore& core, TrustedTag);

  std::unique_ptr<Session> session_;
};

}  // namespace brivel::appserver
