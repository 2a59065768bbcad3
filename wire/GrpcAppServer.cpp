#include "wire/GrpcAppServer.h"

#include <grpcpp/grpcpp.h>

#include <QFile>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "rtl/Exceptions.h"
#include "wire/PacketDecoder.h"
#include "wire/brivel.grpc.pb.h"

namespace brivel::wire {

namespace {

// Margin over the server's statement limit for a call's deadline: the transfer and the answer.
constexpr int kCallMarginMs = 10000;
// The channel pings a connection without traffic this often, and gives up on one whose ping
// is not answered in the timeout; the server accepts pings this frequent.
constexpr int kChannelPingMs = 20000;
constexpr int kChannelPingTimeoutMs = 10000;

int SecondsSetting(const char* variable, int fallback, int min) {
  if (!qEnvironmentVariableIsSet(variable)) return fallback;
  const QString text = qEnvironmentVariable(variable).trimmed();
  bool ok = false;
  const int seconds = text.toInt(&ok);
  if (!ok || seconds < min || seconds > 86400) {
    throw rtl::Exception(QStringLiteral("Valor no válido en la variable %1: '%2' (segundos, de %3 a 86400)")
                             .arg(QLatin1String(variable), text)
                             .arg(min));
  }
  return seconds;
}

qint64 SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

QString NoAnswer(const QString& target, qint64 sinceMs) {
  const qint64 seconds = qMax<qint64>(1, qRound((SteadyMs() - sinceMs) / 1000.0));
  return QStringLiteral("El servidor de aplicaciones en %1 no respondió en %2 s").arg(target).arg(seconds);
}

// Fills in the missing parts: blank text gets the loopback host and the default port, and ":5000"
// gets the host and keeps its port. A bracketed IPv6 host has colons of its own, so there only
// "]:" counts as a port.
QString Target(const QString& hostPort) {
  QString target = hostPort.trimmed();
  if (target.isEmpty() || target.startsWith(':')) target.prepend(QStringLiteral("127.0.0.1"));
  const bool bracketed = target.startsWith('[');
  const bool hasPort = bracketed ? target.contains(QLatin1String("]:")) : target.contains(':');
  if (!hasPort) target += QStringLiteral(":%1").arg(kDefaultServerPort);
  return target;
}

// gRPC reports a refused certificate only in its (English) transport text.
bool CertificateRefused(const QString& message) {
  return message.contains(QLatin1String("CERTIFICATE_VERIFY_FAILED")) ||
         message.contains(QLatin1String("certificate verify failed"), Qt::CaseInsensitive);
}

bool HandshakeFailed(const QString& message) {
  return message.contains(QLatin1String("Handshake"), Qt::CaseInsensitive) ||
         message.contains(QLatin1String("SSL_ERROR"), Qt::CaseInsensitive) ||
         message.contains(QLatin1String("WRONG_VERSION_NUMBER"));
}

// Why a server could not be reached, in Spanish, from gRPC's (English) transport text.
QString UnreachableCause(const QString& message) {
  const auto has = [&](const char* text) {
    return message.contains(QLatin1String(text), Qt::CaseInsensitive);
  };
  if (has("Connection refused"))
    return QStringLiteral("nada atiende en esa dirección: el servidor está detenido o el puerto es otro");
  if (has("DNS resolution failed") || has("Name or service not known") || has("name resolution"))
    return QStringLiteral("el nombre del equipo no existe en la red");
  if (has("No route to host") || has("Network is unreachable"))
    return QStringLiteral("no hay camino de red hasta el equipo");
  if (has("Connection reset") || has("Broken pipe") || has("Socket closed") || has("GOAWAY") ||
      has("Connection aborted"))
    return QStringLiteral("la conexión se cortó");
  if (has("timed out") || has("Timeout")) return QStringLiteral("el equipo no respondió a tiempo");
  return QStringLiteral("el servidor no está disponible");
}

// sinceMs: when the call started (steady ms).
[[noreturn]] void Fail(const grpc::Status& status, const QString& target, const GrpcOptions& options,
                       qint64 sinceMs) {
  const QString message = QString::fromStdString(status.error_message());
  if (status.error_code() == grpc::StatusCode::UNAUTHENTICATED) throw ESessionLost(message);
  if (status.error_code() == grpc::StatusCode::UNAVAILABLE ||
      status.error_code() == grpc::StatusCode::DEADLINE_EXCEEDED) {
    if (options.tls && CertificateRefused(message)) {
      throw EServerUnreachable(
          QStringLiteral("El certificado del servidor de aplicaciones en %1 no es de confianza: no lo firma "
                         "la autoridad certificadora %2")
              .arg(target,
                   options.rootCertFile.isEmpty() ? QStringLiteral("del sistema") : options.rootCertFile));
    }
    if (options.tls && HandshakeFailed(message)) {
      throw EServerUnreachable(
          QStringLiteral(
              "No se pudo establecer la conexión segura (TLS) con el servidor de aplicaciones en %1")
              .arg(target));
    }
    if (status.error_code() == grpc::StatusCode::DEADLINE_EXCEEDED)
      throw EServerUnreachable(NoAnswer(target, sinceMs));
    // The cause in Spanish; the transport's own words follow for whoever must look further.
    QString text = QStringLiteral("No se pudo conectar con el servidor de aplicaciones en %1: %2.")
                       .arg(target, UnreachableCause(message));
    if (!message.isEmpty()) text += QStringLiteral("\rDetalle técnico: ") + message;
    throw EServerUnreachable(text);
  }
  if (status.error_code() == grpc::StatusCode::RESOURCE_EXHAUSTED) {
    throw rtl::EDatabaseError(
        QStringLiteral("El mensaje supera el tamaño máximo que admite el servidor de aplicaciones: %1")
            .arg(message));
  }
  throw rtl::EDatabaseError(message);
}

// Puts a small request in the call's metadata; true when it went there and the message is to be
// sent empty.
bool Inline(grpc::ClientContext& context, const google::protobuf::Message& request) {
  if (request.ByteSizeLong() > kInlineRequestBytes) return false;
  context.AddMetadata(kRequestMetadata, request.SerializeAsString());
  return true;
}

template <typename Request>
const Request& Body(grpc::ClientContext& context, const Request& request) {
  static const Request empty;
  return Inline(context, request) ? empty : request;
}

// Runs each time Open builds a channel, so the certificate file is read again on a reconnection. A
// file that cannot be read raises an error and does not fall back to gRPC's default roots, which
// apply only when no file is named.
std::shared_ptr<grpc::ChannelCredentials> Credentials(const GrpcOptions& options) {
  if (!options.tls) return grpc::InsecureChannelCredentials();
  grpc::SslCredentialsOptions ssl;
  if (!options.rootCertFile.isEmpty()) {
    QFile file(options.rootCertFile);
    if (!file.open(QIODevice::ReadOnly)) {
      throw rtl::EInOutError(QStringLiteral("No se pudo leer el certificado %1").arg(options.rootCertFile));
    }
    ssl.pem_root_certs = file.readAll().toStdString();
  }
  return grpc::SslCredentials(ssl);
}

std::shared_ptr<grpc::Channel> MakeChannel(const QString& target, const GrpcOptions& options) {
  grpc::ChannelArguments args;
  args.SetMaxReceiveMessageSize(-1);
  args.SetMaxSendMessageSize(-1);
  args.SetInt(GRPC_ARG_KEEPALIVE_TIME_MS, kChannelPingMs);
  args.SetInt(GRPC_ARG_KEEPALIVE_TIMEOUT_MS, kChannelPingTimeoutMs);
  return grpc::CreateCustomChannel(target.toStdString(), Credentials(options), args);
}

class GrpcAppServer final : public IAppServer {
 public:
  // A gRPC channel connects lazily, so an unreachable server does not show here but in the first
  // call, Connect.
  GrpcAppServer(QString target, const GrpcOptions& options) : target_(std::move(target)), options_(options) {
    Open();
  }

  ~GrpcAppServer() override {
    StopKeepAlive();
    if (session_.empty()) return;
    grpc::ClientContext context;
    Prepare(context, 2000);
    Empty none;
    stub_->Disconnect(&context, none, &none);
  }

  void Connect(const QString& classId, const QString& progId) {
    const qint64 started = SteadyMs();
    grpc::ClientContext context;
    context.set_deadline(std::chrono::system_clock::now() +
                         std::chrono::milliseconds(options_.connectTimeoutMs));
    context.set_wait_for_ready(false);
    ConnectRequest request;
    request.set_class_id(classId.toStdString());
    request.set_prog_id(progId.toStdString());
    ConnectReply reply;
    const grpc::Status status = stub_->Connect(&context, Body(context, request), &reply);
    if (!status.ok()) Fail(status, target_, options_, started);
    {
      std::lock_guard lock(mutex_);
      session_ = reply.session();
    }
    if (options_.keepAliveMs > 0) keepAlive_ = std::thread([this] { KeepAliveLoop(); });
  }

  void GetRecords(const GetRecordsRequest& request,
                  const std::function<void(const RecordPacket&)>& onPacket) override {
    // An exception from ParsePacket or from the caller's onPacket is held by GetRecordBytes and
    // raised again once the stream has ended.
    GetRecordBytes(request, [&](std::string_view bytes) { onPacket(ParsePacket(bytes)); });
  }

  // Reads the packets as bytes: the client decodes them in place.
  void GetRecordBytes(const GetRecordsRequest& request,
                      const std::function<void(std::string_view)>& onPacket) override {
    const qint64 started = SteadyMs();
    grpc::ClientContext context;
    Prepare(context, options_.callTimeoutMs);
    std::unique_ptr<grpc::ClientReader<grpc::ByteBuffer>> reader(
        grpc::internal::ClientReaderFactory<grpc::ByteBuffer>::Create(channel_.get(), *getRecords_, &context,
                                                                      Body(context, request)));
    grpc::ByteBuffer message;
    grpc::Slice whole;
    std::exception_ptr failure;
    bool delivered = false;
    while (reader->Read(&message)) {
      delivered = true;
      if (failure) continue;  // drain so the stream ends cleanly
      try {
        if (!message.TrySingleSlice(&whole).ok() && !message.DumpToSingleSlice(&whole).ok())
          UnreadablePacket();
        onPacket(std::string_view(reinterpret_cast<const char*>(whole.begin()), whole.size()));
      } catch (...) {
        failure = std::current_exception();
        context.TryCancel();
      }
    }
    const grpc::Status status = reader->Finish();
    if (failure) std::rethrow_exception(failure);
    // Rows already handed on are not handed twice: only a stream that gave none may be retried.
    if (!status.ok()) Failed(status, !delivered, started);
  }

  ApplyReply ApplyUpdates(const ApplyRequest& request) override {
    return Call(&AppServer::Stub::ApplyUpdates, request);
  }

  InvokeReply Invoke(const InvokeRequest& request) override {
    return Call(&AppServer::Stub::Invoke, request);
  }

  // No deadline: the server sends a packet every few seconds, and the channel's pings find a
  // server that stopped answering.
  void WatchRecords(const WatchRequest& request, const std::function<void(const WatchPacket&)>& onPacket,
                    WatchCancel& cancel) override {
    const qint64 started = SteadyMs();
    grpc::ClientContext context;
    {
      std::lock_guard lock(mutex_);
      if (!session_.empty()) context.AddMetadata(kSessionMetadata, session_);
    }
    std::unique_ptr<grpc::ClientReader<WatchPacket>> reader =
        stub_->WatchRecords(&context, Body(context, request));
    cancel.Bind([&context] { context.TryCancel(); });
    WatchPacket packet;
    std::exception_ptr failure;
    while (reader->Read(&packet)) {
      if (failure) continue;
      try {
        onPacket(packet);
      } catch (...) {
        failure = std::current_exception();
        context.TryCancel();
      }
    }
    const grpc::Status status = reader->Finish();
    cancel.Bind({});
    if (failure) std::rethrow_exception(failure);
    if (cancel.Cancelled()) return;
    if (status.ok())
      throw EServerUnreachable(QStringLiteral("El servidor de aplicaciones terminó el seguimiento"));
    // The server stopping says so.
    if (status.error_code() == grpc::StatusCode::ABORTED)
      throw EServerUnreachable(QString::fromStdString(status.error_message()));
    Fail(status, target_, options_, started);
  }

 private:
  // A new channel to the target and the calls on it.
  void Open() {
    std::lock_guard lock(mutex_);
    channel_ = MakeChannel(target_, options_);
    stub_ = AppServer::NewStub(channel_);
    getRecords_ = std::make_unique<grpc::internal::RpcMethod>(
        kGetRecordsName.c_str(), grpc::internal::RpcMethod::SERVER_STREAMING, channel_);
  }

  // The deadline is a point in time counted from now, and a ClientContext serves a single call, so
  // each call prepares a fresh one just before it starts.
  void Prepare(grpc::ClientContext& context, int timeoutMs) const {
    context.set_deadline(std::chrono::system_clock::now() + std::chrono::milliseconds(timeoutMs));
    if (!session_.empty()) context.AddMetadata(kSessionMetadata, session_);
  }

  // One unary call of the session with the call time-out; a failed status raises.
  template <typename Request, typename Reply>
  Reply Call(grpc::Status (AppServer::Stub::*method)(grpc::ClientContext*, const Request&, Reply*),
             const Request& request) {
    const qint64 started = SteadyMs();
    grpc::ClientContext context;
    Prepare(context, options_.callTimeoutMs);
    Reply reply;
    const grpc::Status status = (stub_.get()->*method)(&context, Body(context, request), &reply);
    if (!status.ok()) Failed(status, true, started);
    return reply;
  }

  // Until StopKeepAlive: a KeepAlive call on the current channel every keepAliveMs. Its outcome
  // is not needed: the session's own calls report a lost session or server.
  void KeepAliveLoop() {
    std::unique_lock lock(mutex_);
    while (!stopWake_.wait_for(lock, std::chrono::milliseconds(options_.keepAliveMs),
                               [this] { return stopping_; })) {
      if (session_.empty()) continue;
      const std::unique_ptr<AppServer::Stub> stub = AppServer::NewStub(channel_);
      grpc::ClientContext context;
      context.set_deadline(std::chrono::system_clock::now() +
                           std::chrono::milliseconds(options_.keepAliveMs));
      context.AddMetadata(kSessionMetadata, session_);
      pinging_ = &context;
      lock.unlock();
      Empty none;
      stub->KeepAlive(&context, none, &none);
      lock.lock();
      pinging_ = nullptr;
    }
  }

  void StopKeepAlive() {
    if (!keepAlive_.joinable()) return;
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
      if (pinging_) pinging_->TryCancel();
    }
    stopWake_.notify_all();
    keepAlive_.join();
  }

  // A call of the session failed. When the server could not be reached, a new channel (the old
  // one may hold a connection that died with a restarted server) asks whether the server still
  // knows the session: it does not (it started again, its unfinished work rolled back): the call
  // may be retried on a new session, ESessionLost; it is down, or it still knows the session and
  // the call may have run: the unreachable failure.
  // A call that ran out of time, or whose probe does, is a server that did not answer.
  [[noreturn]] void Failed(const grpc::Status& status, bool mayRetry, qint64 sinceMs) {
    if (status.error_code() != grpc::StatusCode::UNAVAILABLE || session_.empty())
      Fail(status, target_, options_, sinceMs);
    Open();
    grpc::ClientContext context;
    Prepare(context, options_.connectTimeoutMs);
    InvokeRequest probe;
    probe.set_method("BuscarFechaServidor");
    InvokeReply reply;
    const grpc::Status known = stub_->Invoke(&context, Body(context, probe), &reply);
    if (mayRetry && known.error_code() == grpc::StatusCode::UNAUTHENTICATED) {
      {
        std::lock_guard lock(mutex_);
        session_.clear();
      }
      throw ESessionLost(QString::fromStdString(known.error_message()));
    }
    if (known.error_code() == grpc::StatusCode::DEADLINE_EXCEEDED)
      throw EServerUnreachable(NoAnswer(target_, sinceMs));
    Fail(status, target_, options_, sinceMs);
  }

  inline static const std::string kGetRecordsName =
      "/" + std::string(AppServer::service_full_name()) + "/GetRecords";
  QString target_;
  std::unique_ptr<AppServer::Stub> stub_;
  std::unique_ptr<grpc::internal::RpcMethod> getRecords_;  // GetRecords, answered as bytes
  GrpcOptions options_;
  // Written by the calling thread under mutex_, read by the KeepAlive thread under it.
  std::shared_ptr<grpc::Channel> channel_;
  std::string session_;
  std::mutex mutex_;
  std::condition_variable stopWake_;
  bool stopping_ = false;
  grpc::ClientContext* pinging_ = nullptr;  // the KeepAlive call in flight
  std::thread keepAlive_;
};

}  // namespace

int DefaultCallTimeoutMs() {
  return SecondsSetting("BRIVEL_STATEMENT_SECONDS", 30, 1) * 1000 + kCallMarginMs;
}

int DefaultKeepAliveMs() {
  return SecondsSetting("BRIVEL_KEEPALIVE_SECONDS", 5, 0) * 1000;
}

std::unique_ptr<IAppServer> ConnectGrpc(const QString& hostPort, const QString& classId,
                                        const QString& progId, const GrpcOptions& options) {
  const QString target = Target(hostPort);
  auto server = std::make_unique<GrpcAppServer>(target, options);
  // If this throws, the object is destroyed with an empty session, so no Disconnect is sent.
  server->Connect(classId, progId);
  return server;
}

}  // namespace brivel::wire
