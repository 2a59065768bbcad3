#include "appserver/server/AppServerService.h"

#include <sodium.h>

#include <QUuid>
#include <condition_variable>
#include <deque>
#include <thread>

#include "appserver/core/EngineGuard.h"
#include "rtl/Exceptions.h"
#include "wire/GrpcAppServer.h"

namespace brivel::appserver {

namespace {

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
  const int colon = peer.lastIndexOf(':');
  return colon > 0 ? peer.left(colon) : peer;
}

CallControl ControlOf(grpc::ServerContext* context) {
  CallControl control;
  control.cancelled = [context] { return context->IsCancelled(); };
  const auto deadline = context->deadline();
  if (deadline != std::chrono::system_clock::time_point::max()) {
    const qint64 left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::system_clock::now())
            .count();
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
    changed_.wait(lock, [&] { return cancelled_ || packets_.size() < kInFlight; });
    if (cancelled_) return false;
    packets_.push_back(std::move(packet));
    changed_.notify_all();
    return true;
  }
  // False when the producer is done and nothing is left.
  bool Pop(wire::PacketBytes& packet) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return closed_ || !packets_.empty(); });
    if (packets_.empty()) return false;
    packet = std::move(packets_.front());
    packets_.pop_front();
    changed_.notify_all();
    return true;
  }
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
  if (size == 0) {
    grpc::Slice empty;
    return grpc::ByteBuffer(&empty, 1);
  }
  char* data = packet.data.release();
  grpc::Slice slice(data, size, [](void* p) { delete[] static_cast<char*>(p); });
  return grpc::ByteBuffer(&slice, 1);
}

// A session not logged in only connects and logs in: a few hundred bytes. Larger messages are
// refused whole, before any work is done for them.
bool TooLargeBeforeLogin(const google::protobuf::Message& request, const ServerSettings& settings,
                         grpc::Status* status) {
  if (request.ByteSizeLong() <= static_cast<size_t>(settings.maxLoginMessageBytes)) return false;
  *status = grpc::Status(grpc::StatusCode::RESOURCE_EXHAUSTED,
                         QStringLiteral("antes de iniciar sesión se admiten mensajes de hasta %1 KiB")
                             .arg(settings.maxLoginMessageBytes >> 10)
                             .toStdString());
  return true;
}

// The position of GetRecords in the service.
constexpr int kGetRecordsMethod = 2;

}  // namespace

AppServerService::AppServerService(ServerCore& core, qint64 idleLimitMs)
    : core_(core), idleLimitMs_(idleLimitMs), reaper_([this] { Reap(); }) {
  MarkMethodStreamed(
      kGetRecordsMethod,
      new grpc::internal::SplitServerStreamingHandler<wire::GetRecordsRequest, grpc::ByteBuffer>(
          [this](grpc::ServerContext* context, auto* stream) { return StreamRecords(context, stream); }));
}

AppServerService::~AppServerService() {
  {
    std::lock_guard lock(reaperMutex_);
    stopping_ = true;
  }
  reaperWake_.notify_all();
  reaper_.join();
}

void AppServerService::Reap() {
  std::unique_lock lock(reaperMutex_);
  while (!reaperWake_.wait_for(lock, std::chrono::seconds(5), [this] { return stopping_; })) {
    lock.unlock();
    CloseIdle();
    lock.lock();
  }
}

size_t AppServerService::SessionCount() const {
  std::lock_guard lock(mutex_);
  return sessions_.size();
}

std::shared_ptr<Session> AppServerService::Find(grpc::ServerContext* context) const {
  const auto& metadata = context->client_metadata();
  const auto it = metadata.find(wire::kSessionMetadata);
  if (it == metadata.end()) return nullptr;
  const std::string id(it->second.data(), it->second.size());
  std::lock_guard lock(mutex_);
  const auto found = sessions_.find(id);
  return found == sessions_.end() ? nullptr : found->second;
}

void AppServerService::CloseIdle() {
  std::vector<std::shared_ptr<Session>> idle;
  {
    std::lock_guard lock(mutex_);
    for (auto it = sessions_.begin(); it != sessions_.end();) {
      const qint64 limit = it->second->LoggedIn() ? idleLimitMs_ : core_.Settings().pendingIdleMs;
      if (it->second->IdleMs() > limit) {
        idle.push_back(it->second);
        it = sessions_.erase(it);
      } else {
        ++it;
      }
    }
  }
  if (!idle.empty()) core_.Log(QStringLiteral("%1 sesiones inactivas cerradas").arg(idle.size()));
}

template <typename Work>
grpc::Status AppServerService::Guard(grpc::ServerContext* context, const char* what, Work&& work) {
  try {
    work();
    return grpc::Status::OK;
  } catch (const rtl::Exception& e) {
    return grpc::Status(grpc::StatusCode::FAILED_PRECONDITION, e.Message().toStdString());
  } catch (const std::exception& e) {
    core_.Log(
        QStringLiteral("error interno en %1 desde %2: %3").arg(QLatin1String(what), Peer(context), e.what()));
    return grpc::Status(grpc::StatusCode::INTERNAL, "Error interno del servidor de aplicaciones");
  }
}

grpc::Status AppServerService::Connect(grpc::ServerContext* context, const wire::ConnectRequest* request,
                                       wire::ConnectReply* reply) {
  CloseIdle();
  grpc::Status tooLarge;
  if (TooLargeBeforeLogin(*request, core_.Settings(), &tooLarge)) return tooLarge;
  return Guard(context, "Connect", [&] {
    const QString classId = QString::fromStdString(request->class_id());
    const QString progId = QString::fromStdString(request->prog_id());
    ServerCore::ConfirmIdentity(classId, progId);
    const QString peer = PeerHost(context);
    CheckPending(peer);
    const std::string id = NewSessionId();
    auto session = std::make_shared<Session>(core_, QString::fromStdString(id));
    session->SetPeer(peer);
    {
      std::lock_guard lock(mutex_);
      sessions_[id] = session;
    }
    reply->set_session(id);
    core_.Log(QStringLiteral("conexión %1 %2 desde %3").arg(classId, progId, Peer(context)));
  });
}

void AppServerService::CheckPending(const QString& peer) const {
  const ServerSettings& settings = core_.Settings();
  int total = 0;
  int fromPeer = 0;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [id, session] : sessions_) {
      if (session->LoggedIn()) continue;
      ++total;
      if (session->Peer() == peer) ++fromPeer;
    }
  }
  if (fromPeer >= settings.maxPendingPerPeer || total >= settings.maxPendingSessions) {
    core_.Log(QStringLiteral("conexión rechazada desde %1: %2 sesiones sin iniciar (%3 en total)")
                  .arg(peer)
                  .arg(fromPeer)
                  .arg(total));
    throw rtl::EDatabaseError(
        QStringLiteral("Demasiadas conexiones sin iniciar sesión; intente de nuevo en un momento"));
  }
}

grpc::Status AppServerService::Disconnect(grpc::ServerContext* context, const wire::Empty*, wire::Empty*) {
  std::shared_ptr<Session> session = Find(context);
  if (session) {
    std::lock_guard lock(mutex_);
    sessions_.erase(session->Id().toStdString());
  }
  return grpc::Status::OK;
}

grpc::Status AppServerService::StreamRecords(
    grpc::ServerContext* context,
    grpc::ServerSplitStreamer<wire::GetRecordsRequest, grpc::ByteBuffer>* stream) {
  wire::GetRecordsRequest request;
  if (!stream->Read(&request)) return grpc::Status(grpc::StatusCode::INTERNAL, "Solicitud ilegible");
  std::shared_ptr<Session> session = Find(context);
  if (!session) return grpc::Status(grpc::StatusCode::UNAUTHENTICATED, "Sesión no válida o vencida");
  // The session's thread reads the next packets while this thread sends the current one.
  PacketQueue queue;
  std::thread reader([&] {
    try {
      session->StreamRecords(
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
    if (sending && (context->IsCancelled() || !stream->Write(Message(std::move(packet))))) {
      sending = false;
      queue.Cancel();
    }
  }
  reader.join();
  return Guard(context, "GetRecords", [&] { queue.Rethrow(); });
}

grpc::Status AppServerService::ApplyUpdates(grpc::ServerContext* context, const wire::ApplyRequest* request,
                                            wire::ApplyReply* reply) {
  std::shared_ptr<Session> session = Find(context);
  if (!session) return grpc::Status(grpc::StatusCode::UNAUTHENTICATED, "Sesión no válida o vencida");
  return Guard(context, "ApplyUpdates",
               [&] { *reply = session->ApplyUpdates(*request, ControlOf(context)); });
}

grpc::Status AppServerService::Invoke(grpc::ServerContext* context, const wire::InvokeRequest* request,
                                      wire::InvokeReply* reply) {
  std::shared_ptr<Session> session = Find(context);
  if (!session) return grpc::Status(grpc::StatusCode::UNAUTHENTICATED, "Sesión no válida o vencida");
  grpc::Status tooLarge;
  if (!session->LoggedIn() && TooLargeBeforeLogin(*request, core_.Settings(), &tooLarge)) return tooLarge;
  return Guard(context, "Invoke", [&] { *reply = session->Invoke(*request, ControlOf(context)); });
}

}  // namespace brivel::appserver
