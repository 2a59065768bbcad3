// The server's handling of the protobuf requests of its calls, decoded and run through the real
// session code on a temporary SQLite database with two companies and a user granted one of them.
// The first byte picks the call and whether the session has logged in.
#include <QCoreApplication>
#include <QTemporaryDir>
#include <google/protobuf/stubs/logging.h>

#include "appserver/core/LocalAppServer.h"
#include "appserver/core/ServerCore.h"
#include "rtl/Exceptions.h"
#include "tests/fuzz/FuzzInput.h"

using namespace brivel::appserver;

namespace {

struct Server {
  QTemporaryDir dir;
  std::unique_ptr<ServerCore> core;
  std::unique_ptr<LocalAppServer> anonymous;
  std::unique_ptr<LocalAppServer> ana;

  Server() {
    ServerSettings settings;
    settings.databaseUrl = QStringLiteral("sqlite:") + dir.filePath(QStringLiteral("brivel.db"));
    settings.keyFile = dir.filePath(QStringLiteral("server.key"));
    settings.log = [](const QString&) {};
    settings.createDatabase = true;  // a new database in the test's folder
    core = std::make_unique<ServerCore>(settings);
    core->AddCompany(1, QStringLiteral("Uno"), QStringLiteral("UNO"), 9001, QByteArray(), true);
    core->AddCompany(2, QStringLiteral("Dos"), QStringLiteral("DOS"), 9002, QByteArray(), false);
    core->AddUser(QStringLiteral("ANA"), QStringLiteral("Ana"), QStringLiteral("clave-ANA"),
                  QStringLiteral("C"), QStringLiteral("ana@example.com"), QStringLiteral("buzon-ana"));
    core->GrantCompany(QStringLiteral("ANA"), 1, QStringLiteral("C"), QStringLiteral("SSSSSSSSS"));
    anonymous = std::make_unique<LocalAppServer>(*core);
    ana = std::make_unique<LocalAppServer>(*core);
    ana->Login(QStringLiteral("ANA"), QStringLiteral("clave-ANA"), 1);
  }
};

template <typename Message>
bool Decode(const QByteArray& bytes, Message& message) {
  return message.ParseFromArray(bytes.constData(), int(bytes.size()));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  static QCoreApplication app(*argc, *argv);
  google::protobuf::SetLogHandler(nullptr);  // malformed UTF-8 in strings is logged on every input
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Server server;
  fuzz::Input in(data, size);
  const uint8_t pick = in.TakeByte();
  LocalAppServer& target = (pick & 0x80) ? *server.anonymous : *server.ana;
  const QByteArray bytes = in.Rest();
  try {
    switch (pick % 4) {
      case 0: {
        brivel::wire::GetRecordsRequest request;
        if (Decode(bytes, request)) target.GetRecords(request, [](const brivel::wire::RecordPacket&) {});
        break;
      }
      case 1: {
        brivel::wire::ApplyRequest request;
        if (Decode(bytes, request)) (void)target.ApplyUpdates(request);
        break;
      }
      case 2: {
        brivel::wire::InvokeRequest request;
        // Logging in again would only spend the fuzzer's time hashing passwords.
        if (Decode(bytes, request) && QString::fromStdString(request.method())
                                          .compare(QLatin1String("ProgramLogin"), Qt::CaseInsensitive))
          (void)target.Invoke(request);
        break;
      }
      default: {
        brivel::wire::ConnectRequest request;
        if (Decode(bytes, request))
          ServerCore::ConfirmIdentity(QString::fromStdString(request.class_id()),
                                      QString::fromStdString(request.prog_id()));
      }
    }
  } catch (const rtl::Exception&) {
  }
  return 0;
}
