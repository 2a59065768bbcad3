/*
 * Serves one in-process caller through a Session that the object creates and owns. The calls pass
 * their wire requests straight to that session, and Login is itself an Invoke of ProgramLogin, so
 * it takes the same path as other methods.
 */
#include "appserver/core/LocalAppServer.h"

#include <QUuid>

#include "rtl/Exceptions.h"
#include "wire/Conversions.h"

namespace brivel::appserver {

namespace {

QString NewSessionId() {
  return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

}  // namespace

LocalAppServer::LocalAppServer(ServerCore& core, const QString& classId, const QString& progId) {
  // Checked before the session is created. The default class id is used only when both ids are
  // empty; a progId alone goes on with an empty classId.
  ServerCore::ConfirmIdentity(
      classId.isEmpty() && progId.isEmpty() ? QString::fromLatin1(kServerIdentities[1].classId) : classId,
      progId);
  session_ = std::make_unique<Session>(core, NewSessionId());
}

// Goes without ConfirmIdentity and creates the session with its third argument true.
LocalAppServer::LocalAppServer(ServerCore& core, TrustedTag)
    : session_(std::make_unique<Session>(core, NewSessionId(), true)) {}

std::unique_ptr<LocalAppServer> LocalAppServer::Trusted(ServerCore& core) {
  return std::unique_ptr<LocalAppServer>(new LocalAppServer(core, TrustedTag{}));
}

void LocalAppServer::Login(const QString& user, const QString& password, int company) {
  wire::InvokeRequest request;
  request.set_method("ProgramLogin");
  const QVariantList p{QString(),
                       user,
                       password,
                       QStringLiteral("C"),
                       company,
                       QStringLiteral("KGnLgpav"),
                       QStringLiteral("127.0.0.1"),
                       QStringLiteral("GRPC")};
  *request.add_args() = wire::ToWire(p);
  *request.add_args() = wire::ToWire(QVariantList());
  *request.add_args() = wire::ToWire(QString());
  // The reply carries the arguments back: args(1) holds the login data and args(2) the error text.
  const wire::InvokeReply reply = Invoke(request);
  if (wire::FromWire(reply.result()).toInt() == 1) {
    throw rtl::EDatabaseError(QStringLiteral("Error al iniciar sesión: ") +
                              wire::FromWire(reply.args(2)).toString());
  }
  // A result other than 1 can still be a refusal: element 4 is then true and element 3 holds the
  // message. The size test covers both indexes.
  const QVariantList d = wire::FromWire(reply.args(1)).toList();
  if (d.size() > 4 && d[4].toBool()) throw rtl::EDatabaseError(d[3].toString());
}

void LocalAppServer::GetRecords(const wire::GetRecordsRequest& request,
                                const std::function<void(const wire::RecordPacket&)>& onPacket) {
  session_->GetRecords(request, onPacket);
}

void LocalAppServer::GetRecordBytes(const wire::GetRecordsRequest& request,
                                    const std::function<void(std::string_view)>& onPacket) {
  session_->GetRecordBytes(request, onPacket);
}

wire::ApplyReply LocalAppServer::ApplyUpdates(const wire::ApplyRequest& request) {
  return session_->ApplyUpdates(request);
}

wire::InvokeReply LocalAppServer::Invoke(const wire::InvokeRequest& request) {
  return session_->Invoke(request);
}

}  // namespace brivel::appserver
