#pragma once
// Why the server cannot listen on HOST:PORT, asked of the system itself (gRPC only logs that it
// failed): a port in use, one the user may not take, an address of another machine.

#include <QString>

namespace brivel::appserver {

// A Spanish reason for the listening error message; `host` may be bracketed ("[::1]").
QString ListenFailure(QString host, int port);

}  // namespace brivel::appserver
