#pragma once
// The application server over gRPC. Connect confirms the server identity and opens a session;
// every later call carries it as metadata "brivel-session"; the destructor closes it. While the
// connection lives, a thread of its own tells the server every few seconds that its client is
// still there (KeepAlive), also while a long call runs; the channel's own keepalive pings find a
// server that stopped answering, and every call has a deadline.
//
// Client-side settings (environment):
//   BRIVEL_STATEMENT_SECONDS  the server's statement limit (30); a call's deadline is that plus
//                             a margin of 10 s, so a frozen server is reported then at the latest
//   BRIVEL_KEEPALIVE_SECONDS  time between two KeepAlive calls (5; 0: none)

#include <QString>
#include <memory>

#include "rtl/Exceptions.h"
#include "wire/IAppServer.h"

namespace brivel::wire {

// The settings above, read from the environment; a value that is not a whole number of seconds
// raises rtl::Exception naming the variable.
int DefaultCallTimeoutMs();
int DefaultKeepAliveMs();

struct GrpcOptions {
  bool tls = false;
  QString rootCertFile;  // PEM of the certificate authority the server's certificate must chain to
                         // (empty: the system's)
  int connectTimeoutMs = 5000;
  int callTimeoutMs = DefaultCallTimeoutMs();
  int keepAliveMs = DefaultKeepAliveMs();  // 0: no KeepAlive calls
};

inline constexpr int kDefaultServerPort = 21100;
inline constexpr const char* kSessionMetadata = "brivel-session";
// A request of up to kInlineRequestBytes travels serialized in this metadata, its message left
// empty: the server then never reads a message from a caller not logged in, so what such a
// caller can make it hold is bounded by the metadata limit, not by the message limit.
inline constexpr const char* kRequestMetadata = "brivel-request-bin";
inline constexpr size_t kInlineRequestBytes = 64 << 10;

// The server no longer knows the session (it restarted or closed it): nothing of the call ran.
class ESessionLost final : public rtl::EDatabaseError {
 public:
  using EDatabaseError::EDatabaseError;
};

// The server could not be reached, the connection broke or the server did not answer in time
// ("El servidor de aplicaciones en HOST:PORT no respondió en N s"); whether the call ran is
// unknown.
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
