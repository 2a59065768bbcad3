/*
 * Finds out why listening failed by resolving the address and trying to bind it again, then words
 * the system's error in Spanish. Each test socket is closed at once.
 */
#include "appserver/server/ListenFailure.h"

#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace brivel::appserver {

QString ListenFailure(QString host, int port) {
  if (host.startsWith('[') && host.endsWith(']')) host = host.mid(1, host.size() - 2);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.toUtf8().constData(), QByteArray::number(port).constData(), &hints, &found) != 0)
    return QStringLiteral("no se reconoce la dirección %1").arg(host);
  int error = 0;
  // Stops at the first address that refuses the bind; a family for which no socket can be made is
  // skipped.
  for (const addrinfo* a = found; a && error == 0; a = a->ai_next) {
    const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) continue;
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);  // as gRPC binds
    // Saved right away, because close may change errno.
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
    // No bind failed here, for instance because the port was freed in the meantime, so the system
    // has no cause to report.
    case 0:
      return QStringLiteral("gRPC no pudo abrir la dirección");
    default:
      return QString::fromLocal8Bit(std::strerror(error));
  }
}

}  // namespace brivel::appserver
