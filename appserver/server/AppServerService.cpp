/*
 * Serves the gRPC calls of the application server against a map of connected sessions, each
 * reached by the id in a call's metadata. A call that carries a request passes through Find, then
 * TakeRequest, then the session's own work under Guard, which turns exceptions into statuses;
 * Connect alone starts without a session. mutex_ covers the session map, the login counts and the
 * creation of the watch signal. A reaper thread closes silent and idle sessions, and a Running
 * object keeps it away from those with a call in progress.
 */
#include "appserver/server/AppServerService.h"

#include <google/protobuf/descriptor.h>
#include <malloc.h>
#include <sodium.h>

#include <QUuid>
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <optional>
#include <thread>

#include "appserver/core/EngineGuard.h"
#include "appserver/core/LogWatch.h"
#include "rtl/Exceptions.h"
#include "rtl/Variants.h"
#include "wire/Conversions.h"
#include "wire/GrpcAppServer.h"

namespace brivel::appserver {

namespace {

// This id is all a later call shows to name its session, so it comes from libsodium's random
// generator: 24 bytes, written as 48 hex digits.
std::string NewSessionId() {
  unsigned char bytes[24];
  randombytes_buf(bytes, sizeof bytes);
  return QByteArray(reinterpret_cast<const char*>(bytes), sizeof bytes).toHex().toStdString();
}

QString Peer(grpc::ServerContext* context) {
  return QString::fromStdString(context->peer());
}

// The address of a peer without its port ("ipv4:127.0.0.1:5000" -> "127.0.0.1").
QString PeerHost(grpc::ServerContext* context) {
  QString peer = Peer(context);
  peer = peer.mid(peer.indexOf(':') + 1);
  // Cut at the last colon, since an IPv6 host has colons of its own. With no colon left, as for a
  // unix socket path, the rest is returned whole.
  const int colon = peer.lastIndexOf(':');
  return colon > 0 ? peer.left(colon) : peer;
}

CallControl ControlOf(grpc::ServerContext* context) {
  CallControl control;
  // Keeps the bare context pointer, so the control must not outlive the call.
  control.cancelled = [context] { return context->IsCancelled(); };
  const auto deadline = context->deadline();
  // gRPC reports a call without a deadline as the largest time point; deadlineMs then keeps its
  // default.
  if (deadline != std::chrono::system_clock::time_point::max()) {
    const qint64 left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::system_clock::now())
            .count();
    // Moves the deadline from the system clock to the steady one: with 3000 ms left it is
    // SteadyMs() + 3000. One that passed 200 ms ago gives -200, raised to 1.
    control.deadlineMs = EngineGuard::SteadyMs() + qMax<qint64>(1, left);
  }
  return control;
}

// Packets between the reading session thread and the sending handler thread; a few in flight.
class PacketQueue {
 public:
  // False once the consumer gave up.
  bool Push(wire::PacketBytes packet) {
    std::unique_lock lock(mutex_);
    // Waits while four packets are queued, so a slow client holds back the reading instead of
    // letting packets pile up in memory. Cancel has to wake it too, or a producer stuck on a full
    // queue would never end and StreamRecords could not join its thread.
    changed_.wait(lock, [&] { return cancelled_ || packets_.size() < kInFlight; });
    if (cancelled_) return false;
    packets_.push_back(std::move(packet));
    changed_.notify_all();
    return true;
  }
  // False when the producer is done and nothing is left.
  bool Pop(wire::PacketBytes& packet) {
    std::unique_lock lock(mutex_);
    // Packets queued before Close are still handed out, as closed_ matters only once the queue is
    // empty. Cancel does not end this wait: the consumer goes on popping until the producer calls
    // Close.
    changed_.wait(lock, [&] { return closed_ || !packets_.empty(); });
    if (packets_.empty()) return false;
    packet = std::move(packets_.front());
    packets_.pop_front();
    changed_.notify_all();
    return true;
  }
  // The producer's last call, with null after success or its exception after a failure. Without it
  // Pop would wait for ever.
  void Close(std::exception_ptr failure) {
    std::lock_guard lock(mutex_);
    closed_ = true;
    failure_ = failure;
    changed_.notify_all();
  }
  void Cancel() {
    std::lock_guard lock(mutex_);
    cancelled_ = true;
    packets_.clear();
    changed_.notify_all();
  }
  // Reads failure_ without the mutex, so it is to be called only after the producer thread has
  // been joined.
  void Rethrow() const {
    if (failure_) std::rethrow_exception(failure_);
  }

 private:
  static constexpr size_t kInFlight = 4;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<wire::PacketBytes> packets_;
  bool closed_ = false;
  bool cancelled_ = false;
  std::exception_ptr failure_;
};

// The packet's bytes as a message to send, without copying them.
grpc::ByteBuffer Message(wire::PacketBytes packet) {
  const size_t size = packet.size;
  // A message of no bytes still needs a buffer with one empty slice; a default-built ByteBuffer
  // holds no message.
  if (size == 0) {
    grpc::Slice empty;
    return grpc::ByteBuffer(&empty, 1);
  }
  // Ownership of the array passes from the packet to the slice, whose callback frees it with
  // delete[] once gRPC drops the last reference.
  char* data = packet.data.release();
  grpc::Slice slice(data, size, [](void* p) { delete[] static_cast<char*>(p); });
  return grpc::ByteBuffer(&slice, 1);
}

// A caller not logged in only connects and logs in: a few hundred bytes, sent in the metadata.
grpc::Status NotReadBeforeLogin(const ServerSettings& settings) {
  // The setting is in bytes and the text in KiB: 8192 >> 10 is shown as 8.
  return grpc::Status(grpc::StatusCode::RESOURCE_EXHAUSTED,
                      QStringLiteral("antes de iniciar sesión se admiten mensajes de hasta %1 KiB")
                          .arg(settings.maxLoginMessageBytes >> 10)
                          .toStdString());
}

grpc::Status Unreadable() {
  return grpc::Status(grpc::StatusCode::INVALID_ARGUMENT, "Solicitud ilegible");
}

grpc::Status UnknownSession() {
  return grpc::Status(grpc::StatusCode::UNAUTHENTICATED, "Sesión no válida o vencida");
}

// The reaper looks often enough to close a session within a quarter of its shortest limit.
std::chrono::milliseconds ReapEvery(const ServerSettings& s) {
  // Limits of 90000, 60000 and 1800000 ms give 60000 / 4 = 15000, cut to 5000. A shortest limit of
  // 120 ms gives 30, raised to 50 so that the reaper does not spin.
  const qint64 shortest = std::min<qint64>({s.quietMs, s.pendingIdleMs, s.loggedInIdleMs});
  return std::chrono::milliseconds(std::clamp<qint64>(shortest / 4, 50, 5000));
}

// The upper-case user code a ProgramLogin request asks for; empty when it names none.
QString LoginUser(const wire::InvokeRequest& request) {
  if (request.method() != "ProgramLogin" || request.args_size() == 0) return {};
  // The user is the second item of the array in the first argument; a shorter array gives an empty
  // variant and so an empty name. Upper case makes "ana" and "ANA" share one count.
  return rtl::VarArrayItems(wire::FromWire(request.args(0))).value(1).toString().trimmed().toUpper();
}

// A refused login as ProgramLogin answers one: result 1, the reason in E.
wire::InvokeReply LoginRefusal(const wire::InvokeRequest& request, const QString& reason) {
  // The args answer by position: the request's own first argument, an empty list, the reason. An
  // empty variant stands in when the request had no argument, so that the reason stays third.
  wire::InvokeReply reply;
  *reply.mutable_result() = wire::ToWire(1);
  *reply.add_args() = request.args_size() > 0 ? request.args(0) : wire::ToWire(QVariant());
  *reply.add_args() = wire::ToWire(QVariantList());
  *reply.add_args() = wire::ToWire(reason);
  return reply;
}

// A call in progress: its session is neither quiet nor idle meanwhile.
class Running final {
 public:
  explicit Running(HeldSession& held) : held_(held) { ++held_.running; }
  ~Running() {
    // Stamped when the call ends, so that the quiet time after a long call counts from its end and
    // not from its arrival.
    held_.heardMs = EngineGuard::SteadyMs();
    --held_.running;
  }
  Running(const Running&) = delete;
  Running& operator=(const Running&) = delete;

 private:
  // Only a reference: the caller keeps its shared_ptr to the session for longer than this object
  // lives.
  HeldSession& held_;
};

}  // namespace

// A login's place under the per-user and total caps, held while ProgramLogin runs; at its end
// the session counts as logged in as whoever it is logged in as now.
class AppServerService::LoginPlace final {
 public:
  LoginPlace(AppServerService& service, HeldSession& held, QString user)
      : service_(service), held_(held), user_(std::move(user)) {}
  // A refused login took no place and leaves the counts and the user alone. Otherwise the place is
  // given back and the user set under one lock, so another Take cannot miss this login in both.
  // The user comes from the session itself, whatever the call returned: after a failed login it is
  // empty unless the session is still logged in.
  ~LoginPlace() {
    if (!taken_) return;
    std::lock_guard lock(service_.mutex_);
    // Erased at zero, so that the map does not keep an entry for names that once tried to log in.
    if (--service_.loggingIn_[user_] == 0) service_.loggingIn_.erase(user_);
    --service_.loggingInTotal_;
    held_.user = held_.session->LoggedIn() ? held_.session->User().toUpper() : QString();
  }
  LoginPlace(const LoginPlace&) = delete;
  LoginPlace& operator=(const LoginPlace&) = delete;

  // Empty when the login may go on, else why not.
  QString Take() {
    const ServerSettings& settings = service_.core_.Settings();
    std::lock_guard lock(service_.mutex_);
    const auto pending = service_.loggingIn_.find(user_);
    // Logins in progress count as if they had succeeded; otherwise several at once could all pass
    // under the cap. With a cap of 3, two open sessions and one login under way make 3, and the
    // next is refused.
    int ofUser = pending == service_.loggingIn_.end() ? 0 : pending->second;
    int total = service_.loggingInTotal_;
    for (const auto& [id, other] : service_.sessions_) {
      // The session logging in is left out, since logging in again on it opens no further session.
      if (other.get() == &held_ || other->user.isEmpty()) continue;
      ++total;
      if (other->user == user_) ++ofUser;
    }
    if (ofUser >= settings.maxSessionsPerUser) {
      return QStringLiteral(
                 "El usuario %1 ya tiene abiertas %2 sesiones, el máximo permitido; cierre alguna "
                 "e intente de nuevo")
          .arg(user_)
          .arg(ofUser);
    }
    if (total >= settings.maxSessions) {
      return QStringLiteral(
                 "El servidor de aplicaciones ya tiene abiertas %1 sesiones, el máximo "
                 "permitido; intente de nuevo en un momento")
          .arg(total);
    }
    // Counted under the same lock as the check, so no other login comes between the two. taken_
    // tells the destructor there is a place to give back.
    ++service_.loggingIn_[user_];
    ++service_.loggingInTotal_;
    taken_ = true;
    return {};
  }

 private:
  AppServerService& service_;
  HeldSession& held_;
  QString user_;
  bool taken_ = false;
};

AppServerService::AppServerService(ServerCore& core) : core_(core), reaper_([this] { Reap(); }) {
  using grpc::internal::TemplatedBidiStreamingHandler;
  // The false argument tells gRPC that a handler may end without having written a message.
  Route("Connect",
        new TemplatedBidiStreamingHandler<Streamer<wire::ConnectRequest, wire::ConnectReply>, false>(
            [this](grpc::ServerContext* c, auto* s) { return StreamConnect(c, s); }));
  Route("Disconnect", new TemplatedBidiStreamingHandler<Streamer<wire::Empty, wire::Empty>, false>(
                          [this](grpc::ServerContext* c, auto* s) { return StreamDisconnect(c, s); }));
  // The reply type is raw bytes, so packets the session has already encoded are sent without being
  // encoded again.
  Route("GetRecords",
        new TemplatedBidiStreamingHandler<Streamer<wire::GetRecordsRequest, grpc::ByteBuffer>, false>(
            [this](grpc::ServerContext* c, auto* s) { return StreamRecords(c, s); }));
  Route("ApplyUpdates",
        new TemplatedBidiStreamingHandler<Streamer<wire::ApplyRequest, wire::ApplyReply>, false>(
            [this](grpc::ServerContext* c, auto* s) { return StreamApply(c, s); }));
  Route("Invoke", new TemplatedBidiStreamingHandler<Streamer<wire::InvokeRequest, wire::InvokeReply>, false>(
                      [this](grpc::ServerContext* c, auto* s) { return StreamInvoke(c, s); }));
  Route("KeepAlive", new TemplatedBidiStreamingHandler<Streamer<wire::Empty, wire::Empty>, false>(
                         [this](grpc::ServerContext* c, auto* s) { return StreamKeepAlive(c, s); }));
  Route("WatchRecords",
        new TemplatedBidiStreamingHandler<Streamer<wire::WatchRequest, wire::WatchPacket>, false>(
            [this](grpc::ServerContext* c, auto* s) { return StreamWatch(c, s); }));
}

// The service's calls are in the order of their declaration, as the descriptor numbers them.
template <typename Handler>
void AppServerService::Route(const char* name, Handler handler) {
  const google::protobuf::ServiceDescriptor* service =
      google::protobuf::DescriptorPool::generated_pool()->FindServiceByName(
          wire::AppServer::service_full_name());
  const google::protobuf::MethodDescriptor* method = service ? service->FindMethodByName(name) : nullptr;
  if (!method) {
    // MarkMethodStreamed takes ownership of the handler, but this path never reaches it, so the
    // handler is freed here.
    delete handler;
    throw std::logic_error(std::string("el servicio no tiene la llamada ") + name);
  }
  MarkMethodStreamed(method->index(), handler);
}

AppServerService::~AppServerService() {
  {
    // The flag is set under the reaper's mutex; set without it, the change could fall between the
    // reaper's test and its sleep, and the wake-up would be lost. The join keeps the thread from
    // using members already destroyed.
    std::lock_guard lock(reaperMutex_);
    stopping_ = true;
  }
  reaperWake_.notify_all();
  reaper_.join();
}

void AppServerService::Reap() {
  const auto every = ReapEvery(core_.Settings());
  std::unique_lock lock(reaperMutex_);
  // wait_for returns the predicate's value: false when the interval ran out, which means a sweep,
  // and true when stopping, which ends the loop.
  while (!reaperWake_.wait_for(lock, every, [this] { return stopping_; })) {
    // Released during the sweep, so the destructor can set stopping_ without waiting for sessions
    // to close. The flag is tested again once the lock is back.
    lock.unlock();
    CloseIdle();
    lock.lock();
  }
}

size_t AppServerService::SessionCount() const {
  std::lock_guard lock(mutex_);
  return sessions_.size();
}

std::shared_ptr<HeldSession> AppServerService::Find(grpc::ServerContext* context) const {
  const auto& metadata = context->client_metadata();
  const auto it = metadata.find(wire::kSessionMetadata);
  if (it == metadata.end()) return nullptr;
  // Metadata values are not null-terminated, so the size is passed along.
  const std::string id(it->second.data(), it->second.size());
  std::lock_guard lock(mutex_);
  const auto found = sessions_.find(id);
  if (found == sessions_.end()) return nullptr;
  // This stamp is all that a KeepAlive adds to a session's life. The shared_ptr returned keeps the
  // session alive for the call even if it is erased from the map meanwhile.
  found->second->heardMs = EngineGuard::SteadyMs();
  return found->second;
}

void AppServerService::Forget(const HeldSession& held) {
  std::shared_ptr<HeldSession> last;  // the session closes outside the lock
  std::lock_guard lock(mutex_);
  const auto it = sessions_.find(held.session->Id().toStdString());
  // Already gone is no error: a Disconnect, the reaper or an eviction may have come first.
  if (it == sessions_.end()) return;
  last = std::move(it->second);
  last->closed = true;
  sessions_.erase(it);
}

void AppServerService::CloseIdle() {
  const ServerSettings& settings = core_.Settings();
  std::vector<std::shared_ptr<HeldSession>> closed;
  size_t quiet = 0;
  {
    const qint64 now = EngineGuard::SteadyMs();
    std::lock_guard lock(mutex_);
    for (auto it = sessions_.begin(); it != sessions_.end();) {
      const HeldSession& held = *it->second;
      // Two separate limits: heardMs is renewed by any call that finds the session, KeepAlive
      // included, while IdleMs is the session's own measure. A session with a call in progress is
      // spared from both.
      const bool silent = now - held.heardMs > settings.quietMs;
      const qint64 idleLimit = held.user.isEmpty() ? settings.pendingIdleMs : settings.loggedInIdleMs;
      if (held.running == 0 && (silent || held.session->IdleMs() > idleLimit)) {
        // A session both silent and idle counts as silent, so five closed with three silent are
        // logged as 3 and 2.
        quiet += silent;
        it->second->closed = true;
        closed.push_back(std::move(it->second));
        it = sessions_.erase(it);
      } else {
        ++it;
      }
    }
  }
  if (closed.empty()) return;
  // Taken before clear(), which drops the references here, outside the lock, and ahead of
  // malloc_trim so that the freed memory can be returned.
  const size_t count = closed.size();
  closed.clear();
  // What the sessions held goes back to the system, not only to the allocator's free lists.
  malloc_trim(0);
  core_.Log(QStringLiteral("%1 sesiones cerradas: %2 sin señal de su cliente, %3 inactivas")
                .arg(count)
                .arg(quiet)
                .arg(count - quiet));
}

template <typename Work>
grpc::Status AppServerService::Guard(grpc::ServerContext* context, const char* what, const HeldSession* held,
                                     Work&& work) {
  // An rtl::Exception carries a message meant for the user and is passed on. The text of another
  // std::exception goes to the log alone, and the client gets a general message.
  grpc::Status status = grpc::Status::OK;
  try {
    work();
  } catch (const rtl::Exception& e) {
    status = grpc::Status(grpc::StatusCode::FAILED_PRECONDITION, e.Message().toStdString());
  } catch (const std::exception& e) {
    core_.Log(
        QStringLiteral("error interno en %1 desde %2: %3").arg(QLatin1String(what), Peer(context), e.what()));
    status = grpc::Status(grpc::StatusCode::INTERNAL, "Error interno del servidor de aplicaciones");
  }
  // Tested after success and failure alike, as either may have ended the session.
  if (held && held->session->Ended()) Forget(*held);
  return status;
}

template <typename Request, typename Stream>
grpc::Status AppServerService::TakeRequest(grpc::ServerContext* context, Stream* stream,
                                           const HeldSession* held, Request* request) const {
  const auto& metadata = context->client_metadata();
  const auto inlined = metadata.find(wire::kRequestMetadata);
  if (inlined != metadata.end()) {
    // With a limit of 8192, a request of 8192 bytes is parsed for any caller, and one of 8193 only
    // for a logged-in session. Connect passes no session, so the limit holds for it in every case.
    const bool small = inlined->second.size() <= static_cast<size_t>(core_.Settings().maxLoginMessageBytes);
    if (!small && !(held && held->session->LoggedIn())) return NotReadBeforeLogin(core_.Settings());
    return request->ParseFromArray(inlined->second.data(), static_cast<int>(inlined->second.size()))
               ? grpc::Status::OK
               : Unreadable();
  }
  if (!held || !held->session->LoggedIn()) return NotReadBeforeLogin(core_.Settings());
  return stream->Read(request) ? grpc::Status::OK : Unreadable();
}

grpc::Status AppServerService::StreamConnect(grpc::ServerContext* context,
                                             Streamer<wire::ConnectRequest, wire::ConnectReply>* stream) {
  wire::ConnectRequest request;
  grpc::Status status = TakeRequest(context, stream, nullptr, &request);
  wire::ConnectReply reply;
  if (status.ok()) status = OpenSession(context, request, &reply);
  if (status.ok()) stream->Write(reply);
  return status;
}

grpc::Status AppServerService::OpenSession(grpc::ServerContext* context, const wire::ConnectRequest& request,
                                           wire::ConnectReply* reply) {
  // Run first, so that sessions already past their limits do not count against the caps for the
  // new one.
  CloseIdle();
  return Guard(context, "Connect", nullptr, [&] {
    const QString classId = QString::fromStdString(request.class_id());
    const QString progId = QString::fromStdString(request.prog_id());
    // Its result is not used, so it can refuse only by throwing. It comes before the other steps,
    // when there is nothing to undo.
    ServerCore::ConfirmIdentity(classId, progId);
    const QString peer = PeerHost(context);
    MakeRoomForPending(peer);
    const std::string id = NewSessionId();
    auto held = std::make_shared<HeldSession>();
    static std::atomic<quint64> connected{0};
    held->order = ++connected;
    held->session = std::make_shared<Session>(core_, QString::fromStdString(id));
    held->session->SetPeer(peer);
    // Needed before the session enters the map: with heardMs still at 0 the reaper could take it
    // for one silent since the clock began.
    held->heardMs = EngineGuard::SteadyMs();
    {
      std::lock_guard lock(mutex_);
      sessions_[id] = std::move(held);
    }
    reply->set_session(id);
    core_.Log(QStringLiteral("conexión %1 %2 desde %3").arg(classId, progId, Peer(context)));
  });
}

void AppServerService::MakeRoomForPending(const QString& peer) {
  const ServerSettings& settings = core_.Settings();
  std::shared_ptr<HeldSession> evicted;  // closed outside the lock
  {
    std::lock_guard lock(mutex_);
    int total = 0;
    int fromPeer = 0;
    std::shared_ptr<HeldSession> oldest, oldestOfPeer;
    // Idle the longest; of sessions idle as long (to the millisecond), the first connected.
    auto older = [](const std::shared_ptr<HeldSession>& a, const std::shared_ptr<HeldSession>& b) {
      // Nothing chosen yet, so the first candidate is taken.
      if (!b) return true;
      const qint64 idleA = a->session->IdleMs(), idleB = b->session->IdleMs();
      return idleA != idleB ? idleA > idleB : a->order < b->order;
    };
    for (const auto& [id, held] : sessions_) {
      if (!held->user.isEmpty()) continue;
      const bool ofPeer = held->session->Peer() == peer;
      ++total;
      fromPeer += ofPeer;
      // Sessions in use count towards the caps but cannot be evicted.
      if (held->running > 0) continue;
      if (older(held, oldest)) oldest = held;
      if (ofPeer && older(held, oldestOfPeer)) oldestOfPeer = held;
    }
    // The peer's own cap goes first. With caps of 4 per peer and 100 in total, a peer that has 4
    // loses its own oldest even if the total is 10; a peer with 1 causes an eviction only at 100,
    // and then of the oldest from any peer.
    const bool peerFull = fromPeer >= settings.maxPendingPerPeer;
    if (!peerFull && total < settings.maxPendingSessions) return;
    evicted = peerFull ? oldestOfPeer : oldest;
    if (!evicted) {
      core_.Log(
          QStringLiteral("conexión rechazada desde %1: %2 sesiones sin iniciar (%3 en total), todas en uso")
              .arg(peer)
              .arg(fromPeer)
              .arg(total));
      throw rtl::EDatabaseError(
          QStringLiteral("Demasiadas conexiones sin iniciar sesión; intente de nuevo en un momento"));
    }
    // Set so that a watch still holding the session ends. The local reference keeps the session
    // alive until after the log line, when the lock is gone.
    evicted->closed = true;
    sessions_.erase(evicted->session->Id().toStdString());
  }
  core_.Log(QStringLiteral("sesión sin iniciar de %1 cerrada para dar lugar a una nueva conexión")
                .arg(evicted->session->Peer()));
}

// Disconnect and KeepAlive have nothing to read.
grpc::Status AppServerService::StreamDisconnect(grpc::ServerContext* context,
                                                Streamer<wire::Empty, wire::Empty>* stream) {
  // An unknown session is answered with OK as well, so a repeated Disconnect does not fail.
  if (std::shared_ptr<HeldSession> held = Find(context)) Forget(*held);
  stream->Write(wire::Empty());
  return grpc::Status::OK;
}

grpc::Status AppServerService::StreamKeepAlive(grpc::ServerContext* context,
                                               Streamer<wire::Empty, wire::Empty>* stream) {
  if (!Find(context)) return UnknownSession();
  stream->Write(wire::Empty());
  return grpc::Status::OK;
}

grpc::Status AppServerService::StreamRecords(grpc::ServerContext* context,
                                             Streamer<wire::GetRecordsRequest, grpc::ByteBuffer>* stream) {
  std::shared_ptr<HeldSession> held = Find(context);
  if (!held) return UnknownSession();
  wire::GetRecordsRequest request;
  if (grpc::Status taken = TakeRequest(context, stream, held.get(), &request); !taken.ok()) return taken;
  const Running running(*held);
  Session& session = *held->session;
  // The session's thread reads the next packets while this thread sends the current one.
  PacketQueue queue;
  // The thread uses this function's locals by reference, so the function must not return before
  // the join. Its exceptions are stored in the queue, since one leaving a thread would end the
  // process.
  std::thread reader([&] {
    try {
      session.StreamRecords(
          request,
          [&](wire::PacketBytes packet) {
            if (!queue.Push(std::move(packet)))
              throw rtl::EDatabaseError(QStringLiteral("El cliente canceló la lectura"));
          },
          ControlOf(context));
      queue.Close(nullptr);
    } catch (...) {
      queue.Close(std::current_exception());
    }
  });
  bool sending = true;
  wire::PacketBytes packet;
  while (queue.Pop(packet)) {
    // After a cancel or a failed write the loop keeps popping without sending. Cancel makes the
    // next Push return false, the callback throws inside the session's reading, and the resulting
    // Close ends the loop.
    if (sending && (context->IsCancelled() || !stream->Write(Message(std::move(packet))))) {
      sending = false;
      queue.Cancel();
    }
  }
  reader.join();
  // Raises the reader's failure on this thread, so that it becomes a status in the same way as in
  // the other calls.
  return Guard(context, "GetRecords", held.get(), [&] { queue.Rethrow(); });
}

template <typename Request, typename Reply, typename Work>
grpc::Status AppServerService::OfSession(grpc::ServerContext* context, Streamer<Request, Reply>* stream,
                                         Work&& work) {
  std::shared_ptr<HeldSession> held = Find(context);
  if (!held) return UnknownSession();
  Request request;
  grpc::Status status = TakeRequest(context, stream, held.get(), &request);
  Reply reply;
  if (status.ok()) status = work(*held, request, &reply);
  if (status.ok()) stream->Write(reply);
  return status;
}

grpc::Status AppServerService::StreamApply(grpc::ServerContext* context,
                                           Streamer<wire::ApplyRequest, wire::ApplyReply>* stream) {
  return OfSession(context, stream,
                   [&](HeldSession& held, const wire::ApplyRequest& request, wire::ApplyReply* reply) {
                     return Apply(context, held, request, reply);
                   });
}

grpc::Status AppServerService::Apply(grpc::ServerContext* context, HeldSession& held,
                                     const wire::ApplyRequest& request, wire::ApplyReply* reply) {
  const Running running(held);
  return Guard(context, "ApplyUpdates", &held,
               [&] { *reply = held.session->ApplyUpdates(request, ControlOf(context)); });
}

grpc::Status AppServerService::StreamInvoke(grpc::ServerContext* context,
                                            Streamer<wire::InvokeRequest, wire::InvokeReply>* stream) {
  return OfSession(context, stream,
                   [&](HeldSession& held, const wire::InvokeRequest& request, wire::InvokeReply* reply) {
                     return Run(context, held, request, reply);
                   });
}

grpc::Status AppServerService::Run(grpc::ServerContext* context, HeldSession& held,
                                   const wire::InvokeRequest& request, wire::InvokeReply* reply) {
  const Running running(held);
  const QString user = LoginUser(request);
  // Destroyed in reverse order: first the turn, then the place, whose destructor reads the
  // session's user once Invoke is over, and last the Running.
  std::optional<LoginPlace> place;
  if (!user.isEmpty()) {
    place.emplace(*this, held, user);
    const QString refusal = place->Take();
    if (!refusal.isEmpty()) {
      core_.Log(QStringLiteral("inicio de sesión rechazado: usuario '%1' desde %2: %3")
                    .arg(user, held.session->Peer(), refusal));
      *reply = LoginRefusal(request, refusal);
      // A refusal is an ordinary ProgramLogin answer, so the status is OK and the reply gets
      // written.
      return grpc::Status::OK;
    }
  }
  // A login waits its turn before it takes a database connection for its password check.
  std::optional<LoginGuard::Turn> turn;
  if (place) turn.emplace(core_.Logins());
  return Guard(context, "Invoke", &held, [&] { *reply = held.session->Invoke(request, ControlOf(context)); });
}

ChangeSignal& AppServerService::Signal() {
  std::lock_guard lock(mutex_);
  if (!signal_) {
    signal_ = std::make_unique<ChangeSignal>(core_.Url(), core_.Settings().busyTimeoutMs,
                                             [this](const QString& line) { core_.Log(line); });
    // Covers a first watch that arrives after StopWatches, which then found no signal to stop.
    if (watchesStopping_) signal_->Stop();
  }
  return *signal_;
}

void AppServerService::StopWatches() {
  // Set before the lock is taken: a signal created earlier is stopped below, and one created later
  // sees the flag in Signal().
  watchesStopping_ = true;
  std::lock_guard lock(mutex_);
  if (signal_) signal_->Stop();
}

grpc::Status AppServerService::StreamWatch(grpc::ServerContext* context,
                                           Streamer<wire::WatchRequest, wire::WatchPacket>* stream) {
  std::shared_ptr<HeldSession> held = Find(context);
  if (!held) return UnknownSession();
  wire::WatchRequest request;
  if (grpc::Status taken = TakeRequest(context, stream, held.get(), &request); !taken.ok()) return taken;
  // A watch counts as a call in progress for as long as it lasts, so the reaper does not close its
  // session.
  const Running running(*held);
  ChangeSignal& signal = Signal();
  // Guard gives OK when the work simply returns, so this carries the server's stop out of it, to
  // be told apart from a client that left.
  bool stopped = false;
  grpc::Status status = Guard(context, "WatchRecords", held.get(), [&] {
    LogWatch watch(*held->session, request);
    qint64 sentMs = 0;
    for (bool first = true;; first = false) {
      if (watchesStopping_) {
        stopped = true;
        return;
      }
      // Set by a Disconnect or another call that removed the session from the map while this watch
      // still held it.
      if (held->closed) throw rtl::EDatabaseError(QStringLiteral("La sesión terminó"));
      if (context->IsCancelled()) return;
      // Taken before the rows are read: taken afterwards, it could already include a change that
      // arrived during the read, and Wait would be given a count that hides it.
      const quint64 seen = signal.Count();
      const wire::WatchPacket packet = watch.Next(ControlOf(context));
      const qint64 now = EngineGuard::SteadyMs();
      // The first packet goes out even without rows. Later, a round without rows 700 ms after the
      // last packet writes nothing, and one 2000 ms after it writes an empty packet. A failed
      // write means the client is gone.
      if (first || packet.records().rows_size() > 0 || now - sentMs >= kWatchBeatMs) {
        if (!stream->Write(packet)) return;
        sentMs = now;
      }
      signal.Wait(seen, std::chrono::milliseconds(kWatchBeatMs));
    }
  });
  if (stopped)
    return grpc::Status(grpc::StatusCode::ABORTED,
                        "El servidor de aplicaciones se detuvo; el seguimiento en vivo terminó");
  return status;
}

}  // namespace brivel::appserver
