#pragma once
// The application server as the client side sees it. Two implementations: the gRPC channel
// (GrpcAppServer) and the in-process provider core used by tests (appserver/core LocalAppServer).
// Every call throws rtl::EDatabaseError (or another rtl::Exception) with the server's Spanish
// message when it fails; a call never fails silently.

#include <functional>
#include <memory>
#include <mutex>
#include <string_view>

#include "rtl/Exceptions.h"
#include "wire/brivel.pb.h"

namespace brivel::wire {

// Lets another thread end a watch: once Cancel() is called, WatchRecords returns soon after.
class WatchCancel final {
 public:
  void Cancel() {
    std::lock_guard lock(mutex_);
    cancelled_ = true;
    if (cancel_) cancel_();
  }
  bool Cancelled() const {
    std::lock_guard lock(mutex_);
    return cancelled_;
  }
  // The implementation's way to stop its call (empty: none); called at once when already
  // cancelled.
  void Bind(std::function<void()> cancel) {
    std::lock_guard lock(mutex_);
    cancel_ = std::move(cancel);
    if (cancelled_ && cancel_) cancel_();
  }

 private:
  mutable std::mutex mutex_;
  bool cancelled_ = false;
  std::function<void()> cancel_;
};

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

  // Watches the provider's new rows after the request's mark, calling onPacket for each packet
  // (the first carries the field definitions), until `cancel` is cancelled (then it returns) or
  // the stream ends (then it throws with the server's reason). By default the connection has no
  // watch: it throws rtl::EDatabaseError.
  virtual void WatchRecords(const WatchRequest& request,
                            const std::function<void(const WatchPacket&)>& onPacket, WatchCancel& cancel) {
    (void)request, (void)onPacket, (void)cancel;
    throw rtl::EDatabaseError(QStringLiteral("Esta conexión no permite seguir el registro en vivo"));
  }
};

}  // namespace brivel::wire
