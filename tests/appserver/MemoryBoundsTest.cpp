// What one call costs the server process in memory, read from /proc: a read of wide values
// stays within the result limit and a few packets whatever packet row count the client asks
// for, and a huge message before login is refused without being buffered.
#include <grpcpp/grpcpp.h>
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>

#include "rtl/Exceptions.h"
#include "tests/appserver/Fetch.h"
#include "tests/appserver/GrpcTestServer.h"
#include "tests/appserver/ServerProcess.h"
#include "tests/support/TimeBounds.h"
#include "wire/GrpcAppServer.h"
#include "wire/brivel.grpc.pb.h"

using namespace brivel;
using namespace brivel::appserver::testing;

namespace {

constexpr qint64 kMiB = 1 << 20;

// "VmRSS" or "VmHWM" of a process, in bytes.
qint64 Memory(qint64 pid, const char* field) {
  QFile status(QStringLiteral("/proc/%1/status").arg(pid));
  EXPECT_TRUE(status.open(QIODevice::ReadOnly));
  const QRegularExpression line(QStringLiteral("^%1:\\s+(\\d+) kB").arg(QLatin1String(field)),
                                QRegularExpression::MultilineOption);
  const QRegularExpressionMatch m = line.match(QString::fromLatin1(status.readAll()));
  EXPECT_TRUE(m.hasMatch()) << field;
  return m.captured(1).toLongLong() * 1024;
}

// The peak of the process's resident memory from now on starts at its current value.
void ResetPeak(qint64 pid) {
  QFile refs(QStringLiteral("/proc/%1/clear_refs").arg(pid));
  ASSERT_TRUE(refs.open(QIODevice::WriteOnly));
  refs.write("5");
}

// How far above its resident memory at the start the process peaked during `work`.
// The address sanitizer keeps freed memory in quarantine and pads every block: resident memory
// says nothing of what the server holds there, so the bounds are checked in normal builds only.
bool MemoryMeasurable() {
  return !brivel::testing::kSanitized;
}

qint64 PeakGrowth(qint64 pid, const std::function<void()>& work) {
  ResetPeak(pid);
  const qint64 before = Memory(pid, "VmRSS");
  work();
  return Memory(pid, "VmHWM") - before;
}

QString Wide(int bytes) {
  return UsingPostgres() ? QStringLiteral("LPAD('x', %1, 'y')").arg(bytes)
                         : QStringLiteral("PRINTF('%.*c', %1, 'x')").arg(bytes);
}

struct Running {
  TestDatabase db;
  std::unique_ptr<ServerProcess> server;
  explicit Running(const QStringList& flags) {
    db.core.reset();  // the server process owns the database now
    server = std::make_unique<ServerProcess>(db.Url(), db.Dir() + "/server.key", flags);
  }
  std::unique_ptr<wire::IAppServer> Connect() const {
    return wire::ConnectGrpc(server->Address(), kNetClassId, kNetProgId);
  }
  std::unique_ptr<wire::IAppServer> Login() const {
    auto client = Connect();
    EXPECT_EQ(ProgramLogin(*client, "LUIS", "clave-LUIS", 0), 0);
    return client;
  }
};

}  // namespace

// Rows of 1 MiB each: 9 rows are answered under a 16 MiB limit, 243 rows (243 MiB) refused.
TEST(MemoryBounds, WideReadStaysWithinResultLimitWhateverThePacketRows) {
  Running running({"--max-result-mib", "16"});
  auto client = running.Login();
  const QString nine = QStringLiteral("SELECT %1 AS W FROM GN_LGPAV A, GN_LGPAV B").arg(Wide(kMiB));
  const QString many =
      QStringLiteral("SELECT %1 AS W FROM GN_LGPAV A, GN_LGPAV B, GN_LGPAV C, GN_LGPAV D, GN_LGPAV E")
          .arg(Wide(kMiB));
  // The result limit, and a few packets of a few MiB in flight between reader and sender.
  constexpr qint64 kBound = 16 * kMiB + 24 * kMiB;
  for (const int packetRows : {0, 1, 3, 100000}) {
    for (const bool refused : {false, true}) {
      SCOPED_TRACE(::testing::Message()
                   << "packet rows " << packetRows << (refused ? ", refused" : ", answered"));
      wire::GetRecordsRequest request;
      request.set_provider("DtsPTemporal");
      request.set_command_text((refused ? many : nine).toStdString());
      request.set_packet_rows(packetRows);
      size_t rows = 0;
      QString error;
      const qint64 growth = PeakGrowth(running.server->Pid(), [&] {
        error = ErrorOf([&] {
          client->GetRecords(request, [&](const wire::RecordPacket& p) { rows += p.rows_size(); });
        });
      });
      if (refused) {
        EXPECT_TRUE(error.startsWith("El resultado supera el máximo de 16 MiB")) << error.toStdString();
      } else {
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        EXPECT_EQ(rows, 9u);
      }
      if (MemoryMeasurable()) {
        EXPECT_LT(growth, kBound) << growth / kMiB << " MiB";
      }
      std::cout << "packet rows " << packetRows << (refused ? " refused" : " answered") << ": peak +"
                << growth / kMiB << " MiB\n";
    }
  }
}

// A value over --max-value-mib is refused as it arrives, before it is converted: the server then
// holds it about twice (libpq's buffer and its row), not once per conversion. SQLite cuts such a
// value at its length limit itself.
TEST(MemoryBounds, ValueOverTheValueLimitIsRefused) {
  if (!UsingPostgres()) GTEST_SKIP() << "SQLite cuts a value at its length limit itself";
  Running running({"--max-value-mib", "8"});
  auto client = running.Login();
  QString error;
  const qint64 growth = PeakGrowth(running.server->Pid(), [&] {
    error = ErrorOf([&] {
      Fetch(*client, "DtsPTemporal", QStringLiteral("SELECT %1 FROM GN_EMPRE").arg(Wide(20 * kMiB)));
    });
  });
  EXPECT_TRUE(error.contains("supera el tamaño máximo de 8 MiB")) << error.toStdString();
  if (MemoryMeasurable()) {
    EXPECT_LT(growth, 3 * 20 * kMiB) << growth / kMiB << " MiB";
  }
  // Under the limit it is answered whole.
  const Result under =
      Fetch(*client, "DtsPTemporal",
            QStringLiteral("SELECT %1 AS W FROM GN_EMPRE WHERE COD_EMPR = 1").arg(Wide(4 * kMiB)));
  ASSERT_EQ(under.rows.size(), 1u);
  EXPECT_EQ(under.rows[0][0].toString().size(), 4 * kMiB);
}

// A raw call whose request is `body` as its message, or `inlined` in the request metadata.
grpc::Status RawInvoke(const QString& address, const std::string& body, const std::string& inlined) {
  grpc::ChannelArguments args;
  args.SetMaxSendMessageSize(-1);
  const auto channel =
      grpc::CreateCustomChannel(address.toStdString(), grpc::InsecureChannelCredentials(), args);
  const auto stub = wire::AppServer::NewStub(channel);
  grpc::ClientContext context;
  context.set_deadline(std::chrono::system_clock::now() +
                       std::chrono::milliseconds(brivel::testing::BoundMs(60000)));
  if (!inlined.empty()) context.AddMetadata(wire::kRequestMetadata, inlined);
  wire::InvokeRequest request;
  request.set_method(body);
  wire::InvokeReply reply;
  return stub->Invoke(&context, request, &reply);
}

// 100 MiB before login, with the default settings: as the identity of Connect, as an argument of
// ProgramLogin, as a call without a session, and 1 MiB in the request metadata. None is read:
// the server holds at most a flow-control window of each.
TEST(MemoryBounds, HugeMessageBeforeLoginIsNotRead) {
  Running running({});
  const QString huge(100 * kMiB, QLatin1Char('x'));
  struct Case {
    const char* name;
    const char* refusal;
    std::function<void()> send;
  };
  std::unique_ptr<wire::IAppServer> pending = running.Connect();
  const char* notRead = "antes de iniciar sesión se admiten mensajes de hasta 64 KiB";
  const std::vector<Case> cases = {
      {"connect", notRead, [&] { wire::ConnectGrpc(running.server->Address(), huge, kNetProgId); }},
      {"login argument", notRead,
       [&] {
         QVariantList args{QVariantList{QStringLiteral("1"), huge}, QVariantList(), QString()};
         Call(*pending, "ProgramLogin", args);
       }},
      {"no session", "Sesión no válida o vencida",
       [&] {
         const grpc::Status status = RawInvoke(running.server->Address(), huge.toStdString(), {});
         throw rtl::EDatabaseError(QString::fromStdString(status.error_message()));
       }},
      {"metadata", "",
       [&] {
         const grpc::Status status = RawInvoke(running.server->Address(), {}, std::string(kMiB, 'x'));
         EXPECT_FALSE(status.ok());
         throw rtl::EDatabaseError(QString::fromStdString(status.error_message()));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QString error;
    const qint64 growth = PeakGrowth(running.server->Pid(), [&] { error = ErrorOf(c.send); });
    EXPECT_TRUE(error.contains(QString::fromUtf8(c.refusal))) << error.toStdString();
    if (MemoryMeasurable()) {
      EXPECT_LT(growth, 8 * kMiB) << growth / kMiB << " MiB";
    }
    std::cout << c.name << ": peak +" << growth / kMiB << " MiB\n";
  }
  // Before login a message of a few KiB more than a login is refused; after login a message
  // larger than that is still received (the limit there is --max-message-mib).
  {
    QVariantList args{QVariantList{QStringLiteral("1"), QString(100 << 10, QLatin1Char('x'))}, QVariantList(),
                      QString()};
    // A connection of its own: the quota may have closed the one the huge messages went on.
    std::unique_ptr<wire::IAppServer> fresh = running.Connect();
    const QString error = ErrorOf([&] { Call(*fresh, "ProgramLogin", args); });
    EXPECT_TRUE(error.contains("antes de iniciar sesión se admiten mensajes de hasta 64 KiB"))
        << error.toStdString();
  }
  auto client = running.Login();
  const Result row = Fetch(*client, "DtsPTemporal",
                           QStringLiteral("SELECT LENGTH('%1') AS N FROM GN_EMPRE WHERE COD_EMPR = 1")
                               .arg(QString(kMiB / 2, QLatin1Char('z'))));
  ASSERT_EQ(row.rows.size(), 1u);
  EXPECT_EQ(row.rows[0][0].toInt(), kMiB / 2);
}
