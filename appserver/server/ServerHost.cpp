#include "appserver/server/ServerHost.h"

#include <grpcpp/grpcpp.h>

#include <QFile>

#include "appserver/server/AppServerService.h"
#include "appserver/server/HealthService.h"
#include "appserver/server/ListenFailure.h"
#include "rtl/Exceptions.h"

namespace brivel::appserver {

namespace {

std::string ReadPem(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) throw rtl::EInOutError(QStringLiteral("No se pudo leer %1").arg(path));
  return file.readAll().toStdString();
}

}  // namespace

bool ServerHost::IsLoopback(const QString& host) {
  return host == QLatin1String("127.0.0.1") || host == QLatin1String("localhost") ||
         host == QLatin1String("::1") || host == QLatin1String("[::1]") ||
         host.startsWith(QLatin1String("127."));
}

ServerHost::ServerHost(ServerCore& core, const ListenOptions& options) : core_(core) {
  const int colon = options.listen.lastIndexOf(':');
  if (colon <= 0)
    throw rtl::Exception(QStringLiteral("Dirección de escucha no válida: %1").arg(options.listen));
  host_ = options.listen.left(colon);
  bool ok = false;
  const int port = options.listen.mid(colon + 1).toInt(&ok);
  if (!ok || port < 0 || port > 65535) {
    throw rtl::Exception(QStringLiteral("Puerto de escucha no válido: %1").arg(options.listen));
  }
  if (options.tlsCert.isEmpty() != options.tlsKey.isEmpty()) {
    throw rtl::Exception(QStringLiteral("TLS necesita a la vez --tls-cert y --tls-key"));
  }
  std::shared_ptr<grpc::ServerCredentials> credentials = grpc::InsecureServerCredentials();
  const bool tls = !options.tlsCert.isEmpty();
  if (tls) {
    grpc::SslServerCredentialsOptions ssl;
    ssl.pem_key_cert_pairs.push_back({ReadPem(options.tlsKey), ReadPem(options.tlsCert)});
    credentials = grpc::SslServerCredentials(ssl);
  }
  if (!tls && !IsLoopback(host_)) {
    core_.Log(
        QStringLiteral("ADVERTENCIA: el servidor escucha en %1 sin TLS; las claves viajarían sin cifrar. "
                       "Use --tls-cert y --tls-key.")
            .arg(options.listen));
  }
  service_ = std::make_unique<AppServerService>(core_);
  grpc::ServerBuilder builder;
  builder.AddListeningPort(options.listen.toStdString(), credentials, &port_);
  // A taken port is an error: with reuse, a second server would share it and take logins at random.
  builder.AddChannelArgument(GRPC_ARG_ALLOW_REUSEPORT, 0);
  builder.RegisterService(service_.get());
  health_ = std::make_unique<HealthService>(core_);
  builder.RegisterService(health_.get());
  builder.SetMaxReceiveMessageSize(core_.Settings().maxMessageBytes);
  builder.SetMaxSendMessageSize(-1);
  // gRPC buffers a whole message before it checks its size: the service reads no message of a
  // caller not logged in (its requests come in the metadata, bounded here), a stream holds at most
  // its flow-control window of what it was not asked for, and the quota bounds what all callers
  // together make the server hold.
  const int loginBytes = core_.Settings().maxLoginMessageBytes;
  builder.AddChannelArgument(GRPC_ARG_MAX_METADATA_SIZE, loginBytes / 3 * 4 + (16 << 10));
  builder.AddChannelArgument(GRPC_ARG_MAX_CONCURRENT_STREAMS, 100);
  grpc::ResourceQuota quota("brivel");
  quota.Resize(static_cast<size_t>(core_.Settings().maxBufferBytes));
  builder.SetResourceQuota(quota);
  // Clients ping a quiet connection every 20 s to find a server that stopped answering.
  builder.AddChannelArgument(GRPC_ARG_HTTP2_MIN_RECV_PING_INTERVAL_WITHOUT_DATA_MS, 10000);
  server_ = builder.BuildAndStart();
  if (!server_ || port_ == 0) {
    throw rtl::Exception(
        QStringLiteral("No se pudo escuchar en %1: %2").arg(options.listen, ListenFailure(host_, port)));
  }
  core_.Log(QStringLiteral("servidor de aplicaciones %1 escuchando en %2%3, base de datos %4")
                .arg(ServerCore::Version(), Address(), tls ? QStringLiteral(" (TLS)") : QString(),
                     core_.Url().Display()));
}

ServerHost::~ServerHost() {
  Shutdown();
}

QString ServerHost::Address() const {
  return QStringLiteral("%1:%2").arg(host_).arg(port_);
}

void ServerHost::Wait() {
  if (server_) server_->Wait();
}

void ServerHost::Shutdown() {
  if (!server_) return;
  service_->StopWatches();
  server_->Shutdown(std::chrono::system_clock::now() + std::chrono::seconds(5));
  server_->Wait();
  server_.reset();
}

}  // namespace brivel::appserver
