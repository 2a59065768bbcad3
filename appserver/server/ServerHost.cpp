#include "appserver/server/ServerHost.h"

#include <grpcpp/grpcpp.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <cstring>

#include "appserver/server/AppServerService.h"
#include "rtl/Exceptions.h"

namespace brivel::appserver {

namespace {

std::string ReadPem(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) throw rtl::EInOutError(QStringLiteral("No se pudo leer %1").arg(path));
  return file.readAll().toStdString();
}

// Why HOST:PORT cannot be bound, asked of the system itself: gRPC only logs that it failed.
QString BindFailure(QString host, int port) {
  if (host.startsWith('[') && host.endsWith(']')) host = host.mid(1, host.size() - 2);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.toUtf8().constData(), QByteArray::number(port).constData(), &hints, &found) != 0)
    return QStringLiteral("no se reconoce la dirección %1").arg(host);
  int error = 0;
  for (const addrinfo* a = found; a && error == 0; a = a->ai_next) {
    const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) continue;
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);  // as gRPC binds
    if (::bind(fd, a->ai_addr, a->ai_addrlen) != 0) error = errno;
    ::close(fd);
  }
  ::freeaddrinfo(found);
  switch (error) {
    case EADDRINUSE:
      return QStringLiteral("el puerto %1 ya está en uso (¿hay otro servidor en marcha?)").arg(port);
    case EACCES:
      return QStringLiteral("sin permiso para el puerto %1").arg(port);
    case EADDRNOTAVAIL:
      return QStringLiteral("la dirección %1 no es de esta máquina").arg(host);
    case 0:
      return QStringLiteral("gRPC no pudo abrir la dirección");
    default:
      return QString::fromLocal8Bit(std::strerror(error));
  }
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
  builder.SetMaxReceiveMessageSize(core_.Settings().maxMessageBytes);
  builder.SetMaxSendMessageSize(-1);
  server_ = builder.BuildAndStart();
  if (!server_ || port_ == 0) {
    throw rtl::Exception(
        QStringLiteral("No se pudo escuchar en %1: %2").arg(options.listen, BindFailure(host_, port)));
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
  server_->Shutdown(std::chrono::system_clock::now() + std::chrono::seconds(5));
  server_->Wait();
  server_.reset();
}

}  // namespace brivel::appserver
