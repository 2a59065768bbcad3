// The server over gRPC: identities, the login gate, the login reply, the methods, errors as
// Spanish messages, sessions and packets.
#include <gtest/gtest.h>

#include <QProcess>

#include "rtl/Exceptions.h"
#include "rtl/Variants.h"
#include "tests/appserver/Fetch.h"
#include "tests/appserver/GrpcTestServer.h"

using namespace brivel;
using namespace brivel::appserver;
using namespace brivel::appserver::testing;

// A class id and a program id must belong to the same hosted identity; the program id may be left
// empty, but two halves that are each known do not make a valid pair.
TEST(GrpcServer, ConfirmsOnlyTheIdentitiesItHosts) {
  GrpcTestServer server;
  struct Case {
    const char* classId;
    const char* progId;
    bool hosted;
  } cases[] = {
      {"{7FEE1370-313A-4963-B17C-7FC81F64B205}", "KGnLgpav.KGnLgPavDmr", true},
      {"{7fee1370-313a-4963-b17c-7fc81f64b205}", "KGnLgpav.KGnLgpavDmr", true},  // identifiers ignore case
      {"{907B211F-16A9-4557-B3AA-A2F27DB79C17}", "KGnLgpavBD.KGnLgpav", true},
      {"{907B211F-16A9-4557-B3AA-A2F27DB79C17}", "", true},
      {"{907B211F-16A9-4557-B3AA-A2F27DB79C17}", "KGnLgpav.KGnLgPavDmr", false},  // pair of two identities
      {"{00000000-0000-0000-0000-000000000001}", "KGnLgpavBD.KGnLgpav", false},
      {"", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.classId) + " " + c.progId);
    // ConnectGrpc raises the refusal itself, so no method has to be called and the returned client
    // can be dropped.
    const QString error = ErrorOf([&] { wire::ConnectGrpc(server.Address(), c.classId, c.progId); });
    if (c.hosted) {
      EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    } else {
      EXPECT_TRUE(error.startsWith("Clase no registrada")) << error.toStdString();
    }
  }
  // Uses an address where no server is expected to listen, so this error comes from the client
  // side and not from the identity check.
  const QString unreachable = ErrorOf([] { wire::ConnectGrpc("127.0.0.1:1", kNetClassId, kNetProgId); });
  // The cause in Spanish first; gRPC's own (English) words only after it, as the detail.
  EXPECT_TRUE(unreachable.startsWith(
      QStringLiteral("No se pudo conectar con el servidor de aplicaciones en 127.0.0.1:1: nada atiende en esa "
                     "dirección: el servidor está detenido o el puerto es otro.\rDetalle técnico: ")))
      << unreachable.toStdString();
}

TEST(GrpcServer, BeforeLoginOnlyConnectSetAppserverAndProgramLoginAnswer) {
  GrpcTestServer server;
  auto client = server.Connect();
  QVariantList set{"TCP", "servidor-del-anfitrion"};
  EXPECT_EQ(Call(*client, "Set_Appserver", set).toInt(), 0);
  // Kept as a list of callables so that the first can be repeated after the failed logins. Each
  // builds its own arguments, because Call overwrites the list it is given.
  const std::vector<std::function<void()>> refused = {
      [&] { Fetch(*client, "DtsPTemporal", "SELECT COD_EMPR FROM GN_EMPRE"); },
      [&] { client->ApplyUpdates(wire::ApplyRequest()); },
      [&] {
        QVariantList a{QVariantList{"FechaServidor"}, QVariant()};
        Call(*client, "Generic", a);
      },
      [&] {
        QVariantList a;
        Call(*client, "BuscarFechaServidor", a);
      },
      [&] {
        QVariantList a{QVariantList{"DELETE FROM GN_LOGBO"}, QVariant(), QString()};
        Call(*client, "EjecutarSQL", a);
      },
  };
  for (const auto& call : refused) EXPECT_TRUE(ErrorOf(call).startsWith("Debe iniciar sesión"));

  // A wrong password and an unknown user answer alike; the session stays closed.
  QString e;
  // The same text for both cases keeps the reply from revealing which user codes exist.
  EXPECT_EQ(ProgramLogin(*client, "ANA", "mala", 1, nullptr, &e), 1);
  EXPECT_EQ(e, "Usuario o clave no válidos");
  EXPECT_EQ(ProgramLogin(*client, "NADIE", "mala", 1, nullptr, &e), 1);
  EXPECT_EQ(e, "Usuario o clave no válidos");
  EXPECT_TRUE(ErrorOf(refused[0]).startsWith("Debe iniciar sesión"));
}

TEST(GrpcServer, LoginReplyCarriesWhatStartUpReads) {
  GrpcTestServer server;
  auto client = server.Connect();
  QVariantList d;
  ASSERT_EQ(ProgramLogin(*client, "ana", "clave-ANA", 1, &d), 0);  // user codes ignore case
  // Stops the test before the indexes up to 15 are read from a shorter reply.
  ASSERT_GE(d.size(), 16);
  // The expected engine name depends on the database the test run uses.
  EXPECT_EQ(d[0].toString(), UsingPostgres() ? "PG" : "SQLITE");
  EXPECT_FALSE(d[4].toBool());
  EXPECT_TRUE(d[6].toBool());
  // Items 7 and 8 are parallel comma-separated lists, the codes of the granted companies and their
  // names in the same order; for LUIS below they are "1,2" and both names.
  EXPECT_EQ(d[7].toString(), "1");
  EXPECT_EQ(d[8].toString(), "Miravel Andina");
  EXPECT_EQ(d[9].toString(), ServerCore::Version());
  // The company logged in to, the user's type and the nine permission letters in one string: 1, C,
  // SSNSSNNNN. LUIS enters company 2 and so gets 2, D and nine times S.
  EXPECT_EQ(d[11].toString(), "1CSSNSSNNNN");
  EXPECT_EQ(d[13].toString(), "yyyy-mm-dd");
  EXPECT_EQ(d[14].toInt(), 1);
  EXPECT_FALSE(d[15].toBool());

  QVariantList luis;
  auto other = server.Connect();
  ASSERT_EQ(ProgramLogin(*other, "LUIS", "clave-LUIS", 2, &luis), 0);
  EXPECT_EQ(luis[7].toString(), "1,2");
  EXPECT_EQ(luis[8].toString(), "Miravel Andina,Miravel Caribe");
  EXPECT_EQ(luis[11].toString(), "2DSSSSSSSSS");

  // A company the user was not granted: access denied with the reason, no session.
  QVariantList denied;
  auto third = server.Connect();
  // A denied company still answers 0, unlike a wrong password, which answers 1. The caller must
  // look at item 4 for the denial and at item 3 for the reason.
  ASSERT_EQ(ProgramLogin(*third, "ANA", "clave-ANA", 2, &denied), 0);
  EXPECT_TRUE(denied[4].toBool());
  EXPECT_EQ(denied[3].toString(), "El usuario ANA no tiene acceso a la empresa 2");
  EXPECT_TRUE(ErrorOf([&] {
                Fetch(*third, "DtsPTemporal", "SELECT COD_EMPR FROM GN_EMPRE");
              }).startsWith("Debe iniciar sesión"));
}

TEST(GrpcServer, MethodsAnswerAsTheModuleRelies) {
  GrpcTestServer server;
  // Two functions registered only for this test: one raises, to show how a failure is reported,
  // and one returns its arguments, to show what a function receives.
  server.db.core->RegisterFunction("SoloError", [](Session&, const QVariantList&) -> QVariantList {
    throw rtl::Exception("Falla de la función");
  });
  server.db.core->RegisterFunction("Eco", [](Session&, const QVariantList& args) { return args; });
  auto client = server.Login("LUIS");

  QVariantList generic{QVariantList{"VersionServidor"}, QVariant()};
  EXPECT_EQ(Call(*client, "Generic", generic).toInt(), 0);
  // The second argument comes back as an array whose first item is the error text, empty on
  // success, followed by the function's own results.
  EXPECT_EQ(rtl::VarArrayItems(generic[1]), (QVariantList{QString(), ServerCore::Version()}));
  // Registered as "Eco" and called as "eco", so the lookup ignores case. The name is not passed
  // on: the function gets 7 and "siete" only.
  QVariantList echo{QVariantList{"eco", 7, "siete"}, QVariant()};
  EXPECT_EQ(Call(*client, "Generic", echo).toInt(), 0);
  EXPECT_EQ(rtl::VarArrayItems(echo[1]), (QVariantList{QString(), 7, "siete"}));
  QVariantList failing{QVariantList{"SoloError"}, QVariant()};
  // An exception inside a function does not reach the client as one: Generic answers 1 and the
  // message becomes the only item. An unknown method, at the end of this test, does raise an
  // error.
  EXPECT_EQ(Call(*client, "Generic", failing).toInt(), 1);
  EXPECT_EQ(rtl::VarArrayItems(failing[1]), (QVariantList{"Falla de la función"}));
  QVariantList unknown{QVariantList{"NoExiste"}, QVariant()};
  EXPECT_EQ(Call(*client, "Generic", unknown).toInt(), 1);

  QVariantList none;
  const QDateTime now = Call(*client, "BuscarFechaServidor", none).toDateTime();
  // A civil date-time: what the server's clock reads, compared with this machine's clock.
  EXPECT_LE(qAbs(QDateTime(now.date(), now.time()).secsTo(QDateTime::currentDateTime())), 5);

  QVariantList company{QVariantList{2}};
  EXPECT_EQ(Call(*client, "AsignaEmpresa", company).toInt(), 0);
  QVariantList exits{"KGnLgpav"};
  EXPECT_EQ(Call(*client, "ActualizarSalidas", exits).toInt(), 0);
  EXPECT_TRUE(ErrorOf([&] {
                QVariantList a;
                Call(*client, "NoEsMetodo", a);
              }).startsWith("El servidor no tiene el método"));
}

TEST(GrpcServer, EjecutarSqlRunsOneGroupStatementWithinTheGrantedCompanies) {
  GrpcTestServer server;
  auto ana = server.Login("ANA");  // company 1 only, no delete letter
  const QDateTime when(QDate(2026, 7, 1), QTime(12, 0));
  // The condition names no company, although both have a 'G' row; the server has to narrow it to
  // ANA's company.
  QVariantList update{
      QVariantList{"UPDATE GN_WEBSE SET WES_SERV = 'nuevo', ACT_USUA = 'ANA', ACT_HORA = :P_ACT_HORA, "
                   "ACT_ESTA = 'M' WHERE TIP_SERV = 'G'",
                   when},
      QVariant(), QString()};
  ASSERT_EQ(Call(*ana, "EjecutarSQL", update).toInt(), 0) << update[2].toString().toStdString();
  EXPECT_EQ(update[1].toInt(), 1);  // rows changed: company 2's row stays
  EXPECT_EQ(server.db.Scalar("SELECT COUNT(*) FROM GN_WEBSE WHERE WES_SERV = 'nuevo'").toInt(), 1);
  EXPECT_EQ(server.db
                .Scalar("SELECT COUNT(*) FROM GN_WEBSE WHERE COD_EMPR = 1 AND ACT_USUA = 'ANA' AND "
                        "ACT_ESTA = 'M' AND ACT_HORA = '2026-07-01 12:00:00'")
                .toInt(),
            1);

  // The group delete's form: " DELETE " on one line, the table and the condition on the next.
  QVariantList refused{QVariantList{"DELETE\nGN_WEBSE WHERE COD_EMPR = 1"}, QVariant(), QString()};
  // A refusal is returned as result 1 with its text in the third argument, so Call does not raise
  // here.
  EXPECT_EQ(Call(*ana, "EjecutarSQL", refused).toInt(), 1);
  EXPECT_EQ(refused[2].toString(), "El usuario ANA no tiene permiso para eliminar registros");
  auto luis = server.Login("LUIS");
  // LUIS is granted companies 1 and 2. Naming company 3 as well is not an error and adds no rows,
  // so exactly one row goes and company 1's row remains.
  QVariantList remove{QVariantList{"DELETE\nGN_WEBSE WHERE COD_EMPR IN (2, 3)"}, QVariant(), QString()};
  ASSERT_EQ(Call(*luis, "EjecutarSQL", remove).toInt(), 0) << remove[2].toString().toStdString();
  EXPECT_EQ(remove[1].toInt(), 1);
  EXPECT_EQ(server.db.Scalar("SELECT COUNT(*) FROM GN_WEBSE").toInt(), 1);
  // A verb with no table must be answered as a refusal too, not as a failed call.
  QVariantList bare{QVariantList{"DELETE"}, QVariant(), QString()};
  EXPECT_EQ(Call(*ana, "EjecutarSQL", bare).toInt(), 1);

  // The statement uses :P_ACT_HORA but the request brings no time; it is refused with the
  // parameter's name instead of writing a null.
  QVariantList missing{QVariantList{"UPDATE GN_WEBSE SET ACT_HORA = :P_ACT_HORA WHERE 1 = 1"}, QVariant(),
                       QString()};
  EXPECT_EQ(Call(*ana, "EjecutarSQL", missing).toInt(), 1);
  EXPECT_EQ(missing[2].toString(), "Falta el valor del parámetro P_ACT_HORA");
}

TEST(GrpcServer, ErrorsAndPacketsTravelIntact) {
  GrpcTestServer server;
  auto client = server.Login("LUIS");
  EXPECT_TRUE(ErrorOf([&] {
                Fetch(*client, "NoExiste", "SELECT COD_EMPR FROM GN_EMPRE");
              }).startsWith("El proveedor NoExiste no existe"));
  EXPECT_TRUE(ErrorOf([&] {
                Fetch(*client, "DtsPTemporal", "SELECT NO_COLUM FROM GN_EMPRE");
              }).startsWith("Error en la consulta"));
  // The request has no records at all, so the refusal depends on the provider alone.
  EXPECT_TRUE(ErrorOf([&] {
                wire::ApplyRequest request;
                request.set_provider("SPrvdrGnLgpav");
                client->ApplyUpdates(request);
              }).startsWith("El proveedor SPrvdrGnLgpav es de solo lectura"));

  // Builds 1000 value tuples numbered 10 to 1009 for a single INSERT; only the first goes without
  // a leading comma. The 'now' placeholder is replaced by one fixed time below.
  QString values;
  for (int i = 10; i < 1010; ++i)
    values += QStringLiteral("%1('L', 'D', 'now', %2)").arg(i > 10 ? "," : "").arg(i);
  server.db.Exec("INSERT INTO GN_LOGBO (LOG_TIPO, LOG_USUA, LOG_FECH, COD_EMPL) VALUES " +
                 values.replace("'now'", "'2026-01-01 00:00:00'"));
  wire::GetRecordsRequest request;
  request.set_provider("DtsPTemporal");
  request.set_command_text("SELECT COD_EMPL, LOG_USUA FROM GN_LOGBO ORDER BY COD_EMPL");
  // At 100 rows per packet the 1000 rows must arrive in exactly 10 packets.
  request.set_packet_rows(100);
  int packets = 0;
  int rows = 0;
  client->GetRecords(request, [&](const wire::RecordPacket& p) {
    // Only the first packet describes the two fields; Fetch depends on this when it appends the
    // fields of each packet it receives.
    EXPECT_EQ(p.fields_size(), packets == 0 ? 2 : 0);
    // The rows are ordered and start at 10, so a packet's first value is 10 plus the rows already
    // received: the third packet starts at 210. A lost, repeated or misplaced packet breaks this.
    EXPECT_EQ(p.rows(0).values(0).float_value(), 10.0 + rows);
    rows += p.rows_size();
    ++packets;
  });
  EXPECT_EQ(packets, 10);
  EXPECT_EQ(rows, 1000);
  // A failure inside the caller's packet handler reaches the caller.
  EXPECT_THROW(
      client->GetRecords(request, [](const wire::RecordPacket&) { throw rtl::EInOutError("lleno"); }),
      rtl::EInOutError);
  // A further query on the same client shows that the aborted transfer did not end the session.
  EXPECT_EQ(Fetch(*client, "DtsPTemporal", "SELECT COUNT(*) FROM GN_LOGBO").rows.at(0).at(0).toInt(), 1000);
}

TEST(GrpcServer, TlsServerTalksOnlyToClientsThatTrustItsCertificate) {
  TestDatabase db;
  const QString cert = db.Dir() + "/cert.pem";
  const QString key = db.Dir() + "/key.pem";
  QProcess openssl;
  openssl.start("openssl",
                {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert, "-days", "1",
                 "-subj", "/CN=localhost", "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost"});
  ASSERT_TRUE(openssl.waitForFinished(60000));
  ASSERT_EQ(openssl.exitCode(), 0) << openssl.readAllStandardError().toStdString();
  ListenOptions options;
  // Port 0 lets the system pick a free port, so clients must use host.Address() and not this text.
  options.listen = "127.0.0.1:0";
  options.tlsCert = cert;
  options.tlsKey = key;
  ServerHost host(*db.core, options);

  wire::GrpcOptions tls;
  tls.tls = true;
  // The certificate is self-signed, so it serves as its own root for the client.
  tls.rootCertFile = cert;
  auto client = wire::ConnectGrpc(host.Address(), kNetClassId, kNetProgId, tls);
  EXPECT_EQ(ProgramLogin(*client, "ANA", "clave-ANA", 1), 0);
  // The same address without TLS options must fail while connecting, before any login is sent.
  EXPECT_TRUE(ErrorOf([&] {
                wire::ConnectGrpc(host.Address(), kNetClassId, kNetProgId);
              }).startsWith("No se pudo conectar con el servidor de aplicaciones"));
  // A certificate without its key must stop the host from being built, instead of letting it start
  // without TLS. The other host still runs, but with port 0 the two do not compete for a port.
  options.tlsKey.clear();
  EXPECT_THROW(ServerHost(*db.core, options), rtl::Exception);
}
