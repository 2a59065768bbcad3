#pragma once
// The application server as the client side sees it. Two implementations: the gRPC channel
// (GrpcAppServer) and the in-process provider core used by tests (appserver/core LocalAppServer).
// Every call throws rtl::EDatabaseError (or another rtl::Exception) with the server's Spanish
// message when it fails; a call never fails silently.

#include <functional>
#include <memory>
#include <string_view>

#include "wire/brivel.pb.h"

namespace brivel::wire {

class IAppServer {
 public:
  virtual ~IAppServer() = default;

  // Streams the provider's rows for the command text and parameters; the first packet carries
  // the field definitions. Calls onPacket for each packet, in order.
  virtual void GetRecords(const GetRecordsRequest& request,
                          const std::function<void(const RecordPacket&)>& onPacket) = 0;
  // The same stream with each packet as its encoded bytes (valid only during the call), for
  // readers that decode rows in place. By default each packet of GetRecords, serialized.
  virtual void GetRecordBytes(const GetRecordsRequest& request,
                              const std::function<void(std::string_view packet)>& onPacket) {
    std::string bytes;
    GetRecords(request, [&](const RecordPacket& packet) {
      packet.SerializeToString(&bytes);
      onPacket(bytes);
    });
  }

  // Applies a delta to the provider's main table; answers one error per refused record.
  virtual ApplyReply ApplyUpdates(const ApplyRequest& request) = 0;

  // A late-bound method call; the reply carries the result and every argument back.
  virtual InvokeReply Invoke(const InvokeRequest& request) = 0;
};

}  // namespace brivel::wire
