/*
 * Carries the IAppServer calls over one gRPC channel and one server session. ConnectGrpc completes
 * the address, builds the object, whose constructor opens the channel, and then calls Connect,
 * which must come first because it stores the session that Prepare attaches to later calls. Unary
 * calls run through Call and row streams through GetRecordBytes. Both give a failed status to
 * Failed, which may replace the channel and then raises an exception, most often through Fail.
 */
#include "wire/GrpcAppServer.h"

#include <grpcpp/grpcpp.h>

#include <QFile>
#include <chrono>

#include "rtl/Exceptions.h"
#include "wire/PacketDecoder.h"
#include "wire/brivel.grpc.pb.h"

namespace brivel::wire {

namespace {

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

// Sorts a failed status into the exceptions callers tell apart: UNAUTHENTICATED is a lost session,
// UNAVAILABLE and DEADLINE_EXCEEDED an unreachable server, and the rest plain database errors that
// carry the status text.
[[noreturn]] void Fail(const grpc::Status& status, const QString& target, const GrpcOptions& options) {
  const QString message = QString::fromStdString(status.error_message());
  if (status.error_code() == grpc::StatusCode::UNAUTHENTICATED) throw ESessionLost(message);
  if (status.error_code() == grpc::StatusCode::UNAVAILABLE ||
      status.error_code() == grpc::StatusCode::DEADLINE_EXCEEDED) {
    // Must come before the handshake test: the transport text of a refused certificate can also
    // mention the handshake, and the more general message would then hide the cause.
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
    throw EServerUnreachable(QStringLiteral("No se pudo conectar con el servidor de aplicaciones en %1: %2")
                                 .arg(target, message.isEmpty() ? QStringLiteral("sin respuesta") : message));
  }
  if (status.error_code() == grpc::StatusCode::RESOURCE_EXHAUSTED) {
    throw rtl::EDatabaseError(
        QStringLiteral("El mensaje supera el tamaño máximo que admite el servidor de aplicaciones: %1")
            .arg(message));
  }
  throw rtl::EDatabaseError(message);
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
  // -1 lifts gRPC's own limits on this side; its default of 4 MB for received messages would
  // otherwise refuse larger row packets.
  args.SetMaxReceiveMessageSize(-1);
  args.SetMaxSendMessageSize(-1);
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
    // The session is empty when Connect failed or when Failed found it gone, and then there is
    // nothing to close on the server.
    if (session_.empty()) return;
    grpc::ClientContext context;
    // The short deadline keeps a dead server from holding up destruction for more than two
    // seconds. The status is ignored because a destructor has no caller to report it to.
    Prepare(context, 2000);
    Empty none;
    stub_->Disconnect(&context, none, &none);
  }

  void Connect(const QString& classId, const QString& progId) {
    grpc::ClientContext context;
    context.set_deadline(std::chrono::system_clock::now() +
                         std::chrono::milliseconds(options_.connectTimeoutMs));
    // A refused connection fails at once and does not wait for the deadline to pass.
    context.set_wait_for_ready(false);
    ConnectRequest request;
    request.set_class_id(classId.toStdString());
    request.set_prog_id(progId.toStdString());
    ConnectReply reply;
    const grpc::Status status = stub_->Connect(&context, request, &reply);
    if (!status.ok()) Fail(status, target_, options_);
    // Stored only after a good status, so a failed Connect leaves the object without a session.
    session_ = reply.session();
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
    grpc::ClientContext context;
    Prepare(context, options_.callTimeoutMs);
    // Built by hand from the method descriptor because the generated stub would parse each message
    // into a RecordPacket; with ByteBuffer as the reply type the bytes arrive untouched.
    std::unique_ptr<grpc::ClientReader<grpc::ByteBuffer>> reader(
        grpc::internal::ClientReaderFactory<grpc::ByteBuffer>::Create(channel_.get(), *getRecords_, &context,
                                                                      request));
    grpc::ByteBuffer message;
    grpc::Slice whole;
    std::exception_ptr failure;
    bool delivered = false;
    while (reader->Read(&message)) {
      // Set before the packet is handled, so a packet whose handling failed also counts as handed
      // on and rules out a retry.
      delivered = true;
      if (failure) continue;  // drain so the stream ends cleanly
      try {
        // A message lying in one slice is used without a copy; otherwise its pieces are joined
        // into one. The slice owns the bytes behind the view, so the view is good only until the
        // next packet replaces it.
        if (!message.TrySingleSlice(&whole).ok() && !message.DumpToSingleSlice(&whole).ok())
          UnreadablePacket();
        onPacket(std::string_view(reinterpret_cast<const char*>(whole.begin()), whole.size()));
      } catch (...) {
        // The exception waits here while the cancelled call is read to its end, because Finish
        // must follow the last Read.
        failure = std::current_exception();
        context.TryCancel();
      }
    }
    const grpc::Status status = reader->Finish();
    // Raised before the status is looked at: the cancellation above makes the status a failure
    // too, and that would hide the real cause.
    if (failure) std::rethrow_exception(failure);
    // Rows already handed on are not handed twice: only a stream that gave none may be retried.
    if (!status.ok()) Failed(status, !delivered);
  }

  ApplyReply ApplyUpdates(const ApplyRequest& request) override {
    return Call(&AppServer::Stub::ApplyUpdates, request);
  }

  InvokeReply Invoke(const InvokeRequest& request) override {
    return Call(&AppServer::Stub::Invoke, request);
  }

 private:
  // A new channel to the target and the calls on it.
  void Open() {
    // The stub and the method descriptor are both bound to the channel, so the three are replaced
    // together.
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
    grpc::ClientContext context;
    Prepare(context, options_.callTimeoutMs);
    Reply reply;
    const grpc::Status status = (stub_.get()->*method)(&context, request, &reply);
    if (!status.ok()) Failed(status, true);
    return reply;
  }

  // A call of the session failed. When the server could not be reached, a new channel (the old
  // one may hold a connection that died with a restarted server) asks whether the server still
  // knows the session: it does not (it started again, its unfinished work rolled back): the call
  // may be retried on a new session, ESessionLost; it is down, or it still knows the session and
  // the call may have run: the unreachable failure.
  [[noreturn]] void Failed(const grpc::Status& status, bool mayRetry) {
    // Only UNAVAILABLE within a session is worth asking about; a call that ran out of time goes
    // straight to Fail.
    if (status.error_code() != grpc::StatusCode::UNAVAILABLE || session_.empty())
      Fail(status, target_, options_);
    Open();
    grpc::ClientContext context;
    Prepare(context, options_.connectTimeoutMs);
    InvokeRequest probe;
    // The reply of this call is not used; only its status tells whether the session is still
    // known.
    probe.set_method("BuscarFechaServidor");
    InvokeReply reply;
    const grpc::Status known = stub_->Invoke(&context, probe, &reply);
    if (mayRetry && known.error_code() == grpc::StatusCode::UNAUTHENTICATED) {
      // Clearing the session keeps the destructor from sending a Disconnect for it.
      session_.clear();
      throw ESessionLost(QString::fromStdString(known.error_message()));
    }
    // Reports the failure of the original call, not that of the probe. The new channel stays in
    // place for later calls.
    Fail(status, target_, options_);
  }

  // The gRPC path of the method, "/service/GetRecords". It is static because RpcMethod keeps the
  // character pointer and does not copy the name.
  inline static const std::string kGetRecordsName =
      "/" + std::string(AppServer::service_full_name()) + "/GetRecords";
  QString target_;
  std::shared_ptr<grpc::Channel> channel_;
  std::unique_ptr<AppServer::Stub> stub_;
  std::unique_ptr<grpc::internal::RpcMethod> getRecords_;  // GetRecords, answered as bytes
  GrpcOptions options_;
  // Empty until Connect succeeds and again once the session is lost; while empty, no metadata is
  // sent, no probe is made and no Disconnect follows.
  std::string session_;
};

}  // namespace

std::unique_ptr<IAppServer> ConnectGrpc(const QString& hostPort, const QString& classId,
                                        const QString& progId, const GrpcOptions& options) {
  const QString target = Target(hostPort);
  auto server = std::make_unique<GrpcAppServer>(target, options);
  // If this throws, the object is destroyed with an empty session, so no Disconnect is sent.
  server->Connect(classId, progId);
  return server;
}

}  // namespace brivel::wire
