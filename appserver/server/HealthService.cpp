/*
 * Answers health probes by opening a new database connection and reading from it on each request,
 * with no result kept between calls. Check filters the service name and maps the answer of
 * DatabaseAnswers to a serving status. A database that does not answer is still an OK call, and
 * its reason is not sent to the caller.
 */
#include "appserver/server/HealthService.h"

#include <QSqlError>
#include <QSqlQuery>

#include "appserver/core/ServerCore.h"
#include "rtl/Exceptions.h"
#include "wire/brivel.grpc.pb.h"

namespace brivel::appserver {

namespace {

// A check that waits longer than this for a locked SQLite file reports it as not answering.
constexpr int kProbeBusyMs = 2000;

}  // namespace

// Fills reason only on failure. The file test comes first, and its exception becomes the reason
// instead of leaving this method.
bool HealthService::DatabaseAnswers(const ServerCore& core, QString* reason) {
  try {
    core.RequireDatabaseFile();
  } catch (const rtl::Exception& e) {
    *reason = e.Message();
    return false;
  }
  QSqlDatabase db = TryOpenConnection(core.Url(), kProbeBusyMs, reason);
  if (!db.isValid()) return false;
  bool answered = false;
  {
    // The error text is read while the query exists, and the query ends before its connection is
    // closed.
    QSqlQuery query(db);
    answered = query.exec(QStringLiteral("SELECT COUNT(*) FROM GN_MIGRA")) && query.next();
    if (!answered) *reason = query.lastError().text();
  }
  CloseConnection(db);
  return answered;
}

grpc::Status HealthService::Check(grpc::ServerContext*, const grpc::health::v1::HealthCheckRequest* request,
                                  grpc::health::v1::HealthCheckResponse* response) {
  using grpc::health::v1::HealthCheckResponse;
  const std::string& service = request->service();
  if (!service.empty() && service != brivel::wire::AppServer::service_full_name())
    return grpc::Status(grpc::StatusCode::NOT_FOUND, "servicio desconocido");
  QString reason;
  response->set_status(DatabaseAnswers(core_, &reason) ? HealthCheckResponse::SERVING
                                                       : HealthCheckResponse::NOT_SERVING);
  return grpc::Status::OK;
}

}  // namespace brivel::appserver
