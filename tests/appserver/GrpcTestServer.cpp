/*
 * Starts a server host on a loopback port and hands out gRPC clients connected to it, with or
 * without a login. Host and tests share one database, so a test can change rows directly and watch
 * the effect through a client. Login goes through Connect and then ProgramLogin, which packs the
 * call's positional arguments and unpacks its outputs.
 */
#include "tests/appserver/GrpcTestServer.h"

#include "rtl/Exceptions.h"
#include "rtl/Variants.h"
#include "tests/appserver/Fetch.h"

namespace brivel::appserver::testing {

GrpcTestServer::GrpcTestServer(const std::function<void(ServerSettings&)>& adjust) : db(true, adjust) {
  ListenOptions options;
  // Port 0 lets the system pick a free port, so clients take the real one from Address().
  options.listen = QStringLiteral("127.0.0.1:0");
  // db is declared before host, so it is ready here and is destroyed after it.
  host = std::make_unique<ServerHost>(*db.core, options);
}

std::unique_ptr<wire::IAppServer> GrpcTestServer::Connect() const {
  return wire::ConnectGrpc(Address(), QString::fromLatin1(kNetClassId), QString::fromLatin1(kNetProgId));
}

std::unique_ptr<wire::IAppServer> GrpcTestServer::Login(const QString& user) const {
  auto server = Connect();
  QString e;
  QVariantList d;
  if (ProgramLogin(*server, user, QStringLiteral("clave-") + user, 0, &d, &e) == 1) {
    throw rtl::EDatabaseError(QStringLiteral("Error al iniciar sesión: ") + e);
  }
  return server;
}

int ProgramLogin(wire::IAppServer& server, const QString& user, const QString& password, int company,
                 QVariantList* d, QString* e) {
  QVariantList args{
      QVariantList{QStringLiteral("1"), user, password, QStringLiteral("C"), company,
                   QStringLiteral("KGnLgpav"), QStringLiteral("127.0.0.1"), QStringLiteral("TCP")},
      QVariantList(), QString()};
  const int result = Call(server, "ProgramLogin", args).toInt();
  if (d) *d = rtl::VarArrayItems(args.value(1));
  if (e) *e = args.value(2).toString();
  return result;
}

}  // namespace brivel::appserver::testing
