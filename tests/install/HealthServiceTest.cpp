// grpc.health.v1.Health on a running server: SERVING while the database answers, NOT_SERVING
// while it is gone (the SQLite file moved away; PostgreSQL stopped, on a cluster of the test's
// own), SERVING again once it is back, without a restart of the server.
#include <grpcpp/grpcpp.h>
#include <gtest/gtest.h>

#include <QFile>
#include <functional>
#include <memory>

#include "health.grpc.pb.h"
#include "tests/appserver/GrpcTestServer.h"
#include "tests/faults/OwnCluster.h"

using namespace brivel::appserver::testing;
using grpc::health::v1::HealthCheckResponse;

namespace {

// The status Check answers for `service`, or the call's error code as a negative number.
int Check(const QString& address, const std::string& service = {}) {
  auto channel = grpc::CreateChannel(address.toStdString(), grpc::InsecureChannelCredentials());
  auto stub = grpc::health::v1::Health::NewStub(channel);
  grpc::ClientContext context;
  context.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(30));  // a hang bound
  grpc::health::v1::HealthCheckRequest request;
  request.set_service(service);
  HealthCheckResponse response;
  const grpc::Status status = stub->Check(&context, request, &response);
  return status.ok() ? response.status() : -status.error_code();
}

}  // namespace

TEST(HealthService, ServingOnlyWhileTheDatabaseAnswers) {
  std::unique_ptr<OwnCluster> cluster;
  if (UsingPostgres()) {
    cluster = std::make_unique<OwnCluster>();
    ASSERT_TRUE(cluster->Started());
    cluster->Export();
  }
  GrpcTestServer server;
  const QString file = server.db.Url().mid(QStringLiteral("sqlite:").size());
  const std::function<void()> away = [&] {
    if (cluster) {
      cluster->Stop();
    } else {
      ASSERT_TRUE(QFile::rename(file, file + QStringLiteral(".fuera")));
    }
  };
  const std::function<void()> back = [&] {
    if (cluster) {
      cluster->Start();
    } else {
      ASSERT_TRUE(QFile::rename(file + QStringLiteral(".fuera"), file));
    }
  };

  EXPECT_EQ(Check(server.Address()), HealthCheckResponse::SERVING);
  EXPECT_EQ(Check(server.Address(), "brivel.wire.AppServer"), HealthCheckResponse::SERVING);
  EXPECT_EQ(Check(server.Address(), "otro.Servicio"), -grpc::StatusCode::NOT_FOUND);
  away();
  EXPECT_EQ(Check(server.Address()), HealthCheckResponse::NOT_SERVING);
  back();
  EXPECT_EQ(Check(server.Address()), HealthCheckResponse::SERVING);
}
