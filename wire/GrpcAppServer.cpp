#include "wire/GrpcAppServer.h"

#include <grpcpp/grpcpp.h>

#include <QFile>
#include <chrono>

#include "rtl/Exceptions.h"
#include "wire/brivel.grpc.pb.h"

namespace brivel::wire {

namespace {

QString Target(const QString& hostPort) {
  QString target = hostPort.trimmed();
  if (target.isEmpty() || target.startsWith(':')) target.prepend(QStringLiteral("127.0.0.1"));
  const bool bracketed = target.startsWith('[');
  const bool hasPort = bracketed ? target.contains(QLatin1String("]:")) : target.contains(':');
  if (!hasPort) target += QStringLiteral(":%1").arg(kDefaultServerPort);
  return target;
}

[[noreturn]] void Fail(const grpc::Status& status, const QString& target) {
  const QString message = QString::fromStdString(status.error_message());
  if (status.error_code() == grpc::StatusCode::UNAVAILABLE ||
      status.error_code() == grpc::StatusCode::DEADLINE_EXCEEDED) {
    throw rtl::EDatabaseError(
        QStringLiteral("No se pudo conectar con el servidor de aplicaciones en %1: %2")
            .arg(target, message.isEmpty() ? QStringLiteral("sin respuesta") : message));
  }
  if (status.error_code() == grpc::StatusCode::RESOURCE_EXHAUSTED) {
    throw rtl::EDatabaseError(
        QStringLiteral("El mensaje supera el tamaño máximo que admite el servidor de aplicaciones: %1")
            .arg(message));
  }
  throw rtl::EDatabaseError(message);
}

class GrpcAppServer final : public IAppServer {
 public:
  GrpcAppServer(std::shared_ptr<grpc::Channel> channel, QString target, const GrpcOptions& options)
      : stub_(AppServer::NewStub(channel)), target_(std::move(target)), options_(options) {}

  ~GrpcAppServer() override {
    if (session_.empty()) return;
    grpc::ClientContext context;
    Prepare(context, 2000);
    Empty none;
    stub_->Disconnect(&context, none, &none);
  }

  void Connect(const QString& classId, const QString& progId) {
    grpc::ClientContext context;
    context.set_deadline(std::chrono::system_clock::now() +
                         std::chrono::milliseconds(options_.connectTimeoutMs));
    context.set_wait_for_ready(false);
    ConnectRequest request;
    request.set_class_id(classId.toStdString());
    request.set_prog_id(progId.toStdString());
    ConnectReply reply;
    const grpc::Status status = stub_->Connect(&context, request, &reply);
    if (!status.ok()) Fail(status, target_);
    session_ = reply.session();
  }

  void GetRecords(const GetRecordsRequest& request,
                  const std::function<void(const RecordPacket&)>& onPacket) override {
    grpc::ClientContext context;
    Prepare(context, options_.callTimeoutMs);
    std::unique_ptr<grpc::ClientReader<RecordPacket>> reader = stub_->GetRecords(&context, request);
    RecordPacket packet;
    std::exception_ptr failure;
    while (reader->Read(&packet)) {
      if (failure) continue;  // drain so the stream ends cleanly
      try {
        onPacket(packet);
      } catch (...) {
        failure = std::current_exception();
        context.TryCancel();
      }
    }
    const grpc::Status status = reader->Finish();
    if (failure) std::rethrow_exception(failure);
    if (!status.ok()) Fail(status, target_);
  }

  ApplyReply ApplyUpdates(const ApplyRequest& request) override {
    return Call(&AppServer::Stub::ApplyUpdates, request);
  }

  InvokeReply Invoke(const InvokeRequest& request) override {
    return Call(&AppServer::Stub::Invoke, request);
  }

 private:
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
    if (!status.ok()) Fail(status, target_);
    return reply;
  }

  std::unique_ptr<AppServer::Stub> stub_;
  QString target_;
  GrpcOptions options_;
  std::string session_;
};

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

}  // namespace

std::unique_ptr<IAppServer> ConnectGrpc(const QString& hostPort, const QString& classId,
                                        const QString& progId, const GrpcOptions& options) {
  const QString target = Target(hostPort);
  grpc::ChannelArguments args;
  args.SetMaxReceiveMessageSize(-1);
  args.SetMaxSendMessageSize(-1);
  auto channel = grpc::CreateCustomChannel(target.toStdString(), Credentials(options), args);
  auto server = std::make_unique<GrpcAppServer>(channel, target, options);
  server->Connect(classId, progId);
  return server;
}

}  // namespace brivel::wire
