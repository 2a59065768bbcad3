#pragma once
// The gRPC face of the server: Connect opens a session after confirming the identity asked
// for; every other call names its session in the metadata "brivel-session". Failures travel as
// the status message, in Spanish, for the client to raise.

#include <grpcpp/grpcpp.h>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "appserver/core/ServerCore.h"
#include "appserver/core/Session.h"
#include "wire/brivel.grpc.pb.h"

namespace brivel::appserver {

class AppServerService final : public wire::AppServer::Service {
 public:
  // Sessions unused for longer than idleLimitMs are closed.
  // Sessions not logged in are closed after the settings' pending idle time and are limited in
  // number per peer and in total.
  explicit AppServerService(ServerCore& core, qint64 idleLimitMs = 8LL * 3600 * 1000);
  ~AppServerService() override;

  grpc::Status Connect(grpc::ServerContext* context, const wire::ConnectRequest* request,
                       wire::ConnectReply* reply) override;
  grpc::Status Disconnect(grpc::ServerContext* context, const wire::Empty* request,
                          wire::Empty* reply) override;
  // GetRecords, sending each packet as the bytes the session encoded.
  grpc::Status StreamRecords(grpc::ServerContext* context,
                             grpc::ServerSplitStreamer<wire::GetRecordsRequest, grpc::ByteBuffer>* stream);
  grpc::Status ApplyUpdates(grpc::ServerContext* context, const wire::ApplyRequest* request,
                            wire::ApplyReply* reply) override;
  grpc::Status Invoke(grpc::ServerContext* context, const wire::InvokeRequest* request,
                      wire::InvokeReply* reply) override;

  size_t SessionCount() const;

 private:
  std::shared_ptr<Session> Find(grpc::ServerContext* context) const;
  void CloseIdle();
  void Reap();
  // Throws rtl::EDatabaseError when the peer or the server has too many sessions not logged in.
  void CheckPending(const QString& peer) const;
  template <typename Work>
  grpc::Status Guard(grpc::ServerContext* context, const char* what, Work&& work);

  ServerCore& core_;
  qint64 idleLimitMs_;
  mutable std::mutex mutex_;
  std::map<std::string, std::shared_ptr<Session>> sessions_;
  std::mutex reaperMutex_;
  std::condition_variable reaperWake_;
  bool stopping_ = false;
  std::thread reaper_;  // last: starts once the rest is built
};

}  // namespace brivel::appserver
