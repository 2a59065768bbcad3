#pragma once
// grpc.health.v1.Health for the application server: SERVING only while its database answers (a
// connection of its own opens and reads it; on SQLite the file must still be the one the server
// opened). Asked for "" or the application service's name; any other name is NOT_FOUND. Watch
// is not offered (UNIMPLEMENTED): probes ask Check.

#include <QString>

#include "health.grpc.pb.h"

namespace brivel::appserver {

class ServerCore;

class HealthService final : public grpc::health::v1::Health::Service {
 public:
  explicit HealthService(const ServerCore& core) : core_(core) {}

  grpc::Status Check(grpc::ServerContext* context, const grpc::health::v1::HealthCheckRequest* request,
                     grpc::health::v1::HealthCheckResponse* response) override;

  // True when the database answers now; otherwise false with the engine's reason.
  static bool DatabaseAnswers(const ServerCore& core, QString* reason);

 private:
  const ServerCore& core_;
};

}  // namespace brivel::appserver
