#pragma once
// The application server over gRPC. Connect confirms the server identity and opens a session;
// every later call carries it as metadata "brivel-session"; the destructor closes it.

#include <QString>
#include <memory>

#include "rtl/Exceptions.h"
#include "wire/IAppServer.h"

namespace brivel::wire {

struct GrpcOptions {
  bool tls = false;
  QString rootCertFile;  // PEM of the certificate authority the server's certificate must chain to
                         // (empty: the system's)
  int connectTimeoutMs = 5000;
  int callTimeoutMs = 600000;
};

inline constexpr int kDefaultServerPort = 21100;
inline constexpr const char* kSessionMetadata = "brivel-session";

// The server no longer knows the session (it restarted or closed it): nothing of the call ran.
class ESessionLost final : public rtl::EDatabaseError {
 public:
  using EDatabaseError::EDatabaseError;
};

// The server could not be reached or the connection broke; whether the call ran is unknown.
class EServerUnreachable final : public rtl::EDatabaseError {
 public:
  using EDatabaseError::EDatabaseError;
};

// hostPort: "host[:port]" (blank host: 127.0.0.1; no port: 21100). Throws rtl::EDatabaseError
// with the server's message (an unknown identity fails as an unregistered class),
// EServerUnreachable with the reason the server could not be reached (a certificate that the
// authority of options.rootCertFile did not sign among them), ESessionLost when a later call
// finds its session gone.
std::unique_ptr<IAppServer> ConnectGrpc(const QString& hostPort, const QString& classId,
                                        const QString& progId, const GrpcOptions& options = {});

}  // namespace brivel::wire
