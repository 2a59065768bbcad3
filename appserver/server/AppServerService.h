#pragma once
// The gRPC face of the server: Connect opens a session after confirming the identity asked
// for; every other call names its session in the metadata "brivel-session". Failures travel as
// the status message, in Spanish, for the client to raise.
//
// A session lives as long as its client: one whose client sent nothing (no call, no KeepAlive)
// for the settings' quiet time is closed, as is a logged-in one without a call for the idle
// limit, and one its rights ended. Logins are capped per user and in total; when the sessions
// not logged in are at their cap, the oldest idle one gives way to a new connection.

#include <grpcpp/grpcpp.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "appserver/core/ChangeSignal.h"
#include "appserver/core/ServerCore.h"
#include "appserver/core/Session.h"
#include "wire/brivel.grpc.pb.h"

namespace brivel::appserver {

// A session as the service holds it.
struct HeldSession {
  std::shared_ptr<Session> session;
  std::atomic<qint64> heardMs{0};   // steady ms of the client's last call or keepalive
  std::atomic<int> running{0};      // calls in progress
  QString user;                     // upper case once logged in (REQUIRES: the service's mutex)
  quint64 order = 0;                // when it connected, among the server's sessions
  std::atomic<bool> closed{false};  // the server forgot it: a watch of it ends
};

// Every call is taken as a stream, so that its message is read only once the call is known to
// need it: a request comes in the metadata wire::kRequestMetadata, or, larger, as the message of
// a logged-in session. A caller not logged in never makes the server read a message.
class AppServerService final : public wire::AppServer::Service {
 public:
  // A call's stream: its request read at most once, its reply written once.
  template <typename Request, typename Reply>
  using Streamer = grpc::ServerReaderWriter<Reply, Request>;

  // Limits and times come from the core's settings.
  explicit AppServerService(ServerCore& core);
  ~AppServerService() override;

  grpc::Status StreamConnect(grpc::ServerContext* context,
                             Streamer<wire::ConnectRequest, wire::ConnectReply>* stream);
  grpc::Status StreamDisconnect(grpc::ServerContext* context, Streamer<wire::Empty, wire::Empty>* stream);
  // GetRecords, sending each packet as the bytes the session encoded.
  grpc::Status StreamRecords(grpc::ServerContext* context,
                             Streamer<wire::GetRecordsRequest, grpc::ByteBuffer>* stream);
  grpc::Status StreamApply(grpc::ServerContext* context,
                           Streamer<wire::ApplyRequest, wire::ApplyReply>* stream);
  grpc::Status StreamInvoke(grpc::ServerContext* context,
                            Streamer<wire::InvokeRequest, wire::InvokeReply>* stream);
  grpc::Status StreamKeepAlive(grpc::ServerContext* context, Streamer<wire::Empty, wire::Empty>* stream);
  // The session's new log rows as they come, a packet without rows every kWatchBeatMs
  // meanwhile; ends when the client cancels, the session ends or StopWatches is called.
  grpc::Status StreamWatch(grpc::ServerContext* context,
                           Streamer<wire::WatchRequest, wire::WatchPacket>* stream);
  static constexpr int kWatchBeatMs = 2000;
  // Ends every watch (the server is stopping), with a message that says so.
  void StopWatches();

  size_t SessionCount() const;

 private:
  class LoginPlace;
  // Routes the call `name` of the service to `handler`.
  template <typename Handler>
  void Route(const char* name, Handler handler);
  grpc::Status OpenSession(grpc::ServerContext* context, const wire::ConnectRequest& request,
                           wire::ConnectReply* reply);
  grpc::Status Apply(grpc::ServerContext* context, HeldSession& held, const wire::ApplyRequest& request,
                     wire::ApplyReply* reply);
  grpc::Status Run(grpc::ServerContext* context, HeldSession& held, const wire::InvokeRequest& request,
                   wire::InvokeReply* reply);
  // A unary call of a known session: its request taken, work(held, request, reply) run, the reply
  // written when it succeeded.
  template <typename Request, typename Reply, typename Work>
  grpc::Status OfSession(grpc::ServerContext* context, Streamer<Request, Reply>* stream, Work&& work);
  // The call's request (see the class comment); a failed status when there is none to be had.
  template <typename Request, typename Stream>
  grpc::Status TakeRequest(grpc::ServerContext* context, Stream* stream, const HeldSession* held,
                           Request* request) const;
  // The call's session, marked as heard from; null when unknown.
  std::shared_ptr<HeldSession> Find(grpc::ServerContext* context) const;
  void Forget(const HeldSession& held);
  void CloseIdle();
  void Reap();
  // Closes the oldest idle session not logged in when the peer's or the server's are at their
  // cap; throws rtl::EDatabaseError when none is idle.
  void MakeRoomForPending(const QString& peer);
  ChangeSignal& Signal();
  template <typename Work>
  grpc::Status Guard(grpc::ServerContext* context, const char* what, const HeldSession* held, Work&& work);

  ServerCore& core_;
  mutable std::mutex mutex_;
  std::map<std::string, std::shared_ptr<HeldSession>> sessions_;
  // Logins in progress per user (upper case), counted against the caps (REQUIRES: mutex_).
  std::map<QString, int> loggingIn_;
  int loggingInTotal_ = 0;
  std::mutex reaperMutex_;
  std::condition_variable reaperWake_;
  bool stopping_ = false;
  // Started by the first watch (REQUIRES: mutex_ to create it).
  std::unique_ptr<ChangeSignal> signal_;
  std::atomic<bool> watchesStopping_{false};
  std::thread reaper_;  // last: starts once the rest is built
};

}  // namespace brivel::appserver
