// The application server stopped and started again under an open screen: while it is away a
// command says so and keeps the screen's changes; once it is back the next command opens a new
// session by itself and works, the kept changes applying whole.
#include <QAbstractItemModel>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTimer>

#include "data/USClientDataSet.h"
#include "platform/db/TClientDataSet.h"
#include "platform/db/TField.h"
#include "rtl/Exceptions.h"
#include "tests/appserver/ServerProcess.h"
#include "tests/gui/ScreenFixture.h"
#include "tests/support/TimeBounds.h"

using brivel::appserver::testing::ServerProcess;

namespace {

// The connection's own gRPC transport, taken before a fixture swaps in the provider core.
const TAppServerConnector kGrpcConnector = TDCOMConnection::DefaultConnector();

}  // namespace

class ServerRestart : public ScreenFixture {
 protected:
  void SetUp() override {
    ScreenFixture::SetUp();
    AddUser(QStringLiteral("DIANA"), QStringLiteral("clave-DIANA"), QStringLiteral("D"),
            QStringLiteral("SSSSSNNNN"), {1, 2});
    AddLogRow(1, 1, QStringLiteral("uno.pdf"), "uno");
    AddLogRow(1, 2, QStringLiteral("dos.pdf"), "dos");
    Sql(
        QStringLiteral("INSERT INTO GN_ARBOL (COD_EMPR, COD_ARBO, IDE_ARBO, NOM_ARBO, CAN_NIVE) VALUES "
                       "(1, 1, 1, 'Uno', 0), (1, 2, 1, 'Dos', 0)"));
    core_.reset();  // the server process owns the database from here on
    TDCOMConnection::DefaultConnector() = kGrpcConnector;
    Start();
  }
  void Start() {
    server_.reset();
    const QString db = QStringLiteral("sqlite:") + Path(QStringLiteral("brivel.db"));
    const QString key = Path(QStringLiteral("server.key"));
    server_ = address_.isEmpty() ? std::make_unique<ServerProcess>(db, key)
                                 : std::make_unique<ServerProcess>(
                                       db, key, QStringList{QStringLiteral("--listen"), address_});
    address_ = server_->Address();
  }
  void Stop() {
    server_->Kill();
    server_.reset();
  }
  QWidget* ShowScreen() {
    LoadTexts t;
    t.protocol = QStringLiteral("TCP");
    t.server = address_;
    t.user = QStringLiteral("DIANA");
    t.password = QStringLiteral("clave-DIANA");
    t.userType = QStringLiteral("1DSSSSSNNNN");
    return Show(t);
  }
  QString Message(const std::function<void()>& command) {
    try {
      command();
    } catch (const rtl::Exception& e) {
      return e.Message();
    }
    return QStringLiteral("<sin error>");
  }
  // An editable dataset of the screen, on the screen's own connection (the log itself is read-only).
  std::unique_ptr<SClientDataSet> EditableDataSet() {
    auto ds = std::make_unique<SClientDataSet>();
    ds->SetRemoteServer(Child<TDCOMConnection>("DCOMCnction"));
    ds->SetProviderName(QStringLiteral("DtsPTemporal"));
    ds->SetCommandText(QStringLiteral("SELECT * FROM GN_ARBOL WHERE COD_EMPR = 1 ORDER BY COD_ARBO"));
    return ds;
  }
  QString Stored(const QString& sql) {
    QString text;
    {
      QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
      db.setDatabaseName(Path(QStringLiteral("brivel.db")));
      db.open();
      QSqlQuery q(db);
      q.exec(sql);
      if (q.next()) text = q.value(0).toString();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
    return text;
  }
  void TearDown() override {
    ScreenFixture::TearDown();
    server_.reset();
  }

  std::unique_ptr<ServerProcess> server_;
  QString address_;
};

TEST_F(ServerRestart, TheNextCommandAfterARestartOpensANewSessionAndKeepsTheScreensChanges) {
  ASSERT_NE(ShowScreen(), nullptr);
  ASSERT_TRUE((*desktop_)->MessageTexts().isEmpty()) << (*desktop_)->MessageTexts().join(u'|').toStdString();
  QueryLog(QStringLiteral("WHERE COD_EMPR = 1"));
  TClientDataSet* log = LogDataSet();
  ASSERT_EQ(log->RecordCount(), 2);

  // Restarted while the screen sat idle: the next query simply works.
  Stop();
  Start();
  QueryLog(QStringLiteral("WHERE COD_EMPR = 1"));
  ASSERT_TRUE(log->Active());
  EXPECT_EQ(log->RecordCount(), 2);

  // Away during an edit: the post says the server is unreachable, the change stays in the log.
  std::unique_ptr<SClientDataSet> tree = EditableDataSet();
  tree->Open();
  ASSERT_EQ(tree->RecordCount(), 2);
  tree->Edit();
  tree->FieldByName(QStringLiteral("NOM_ARBO"))->SetAsString(QStringLiteral("Revisado"));
  Stop();
  const QString refused = Message([&] { tree->Post(); });
  EXPECT_TRUE(
      refused.contains(QStringLiteral("No se pudo conectar con el servidor de aplicaciones en ") + address_))
      << refused.toStdString();
  EXPECT_EQ(tree->ChangeCount(), 1);
  EXPECT_EQ(tree->FieldByName(QStringLiteral("NOM_ARBO"))->AsString(), QStringLiteral("Revisado"));
  // Still away: every command says so again, nothing is lost.
  const QString again = Message([&] { tree->ApplyUpdates(-1); });
  EXPECT_TRUE(again.contains(QStringLiteral("No se pudo conectar"))) << again.toStdString();
  EXPECT_EQ(tree->ChangeCount(), 1);
  const QString query = Message([&] { QueryLog(QStringLiteral("WHERE COD_EMPR = 1")); });
  EXPECT_TRUE(query.contains(QStringLiteral("No se pudo conectar"))) << query.toStdString();

  // Back: the kept change applies whole on a new session.
  Start();
  EXPECT_EQ(Message([&] { EXPECT_EQ(tree->ApplyUpdates(-1), 0); }), QStringLiteral("<sin error>"));
  EXPECT_EQ(tree->ChangeCount(), 0);
  EXPECT_EQ(Stored(QStringLiteral("SELECT NOM_ARBO FROM GN_ARBOL WHERE COD_ARBO = 1")),
            QStringLiteral("Revisado"));
  EXPECT_EQ(Stored(QStringLiteral("SELECT NOM_ARBO FROM GN_ARBOL WHERE COD_ARBO = 2")),
            QStringLiteral("Dos"));
  // The new session is the user's with the company chosen on the screen.
  QueryLog(QStringLiteral("WHERE COD_EMPR = 1"));
  EXPECT_EQ(log->RecordCount(), 2);
}

// A server that stops answering (SIGSTOP) under an open screen: while a call waits for it the
// interface thread goes on serving its timers and paints; the call ends with the server's
// address and the time waited, the screen keeps what it showed, and once the server goes on the
// next calls work.
TEST_F(ServerRestart, AFrozenServerLeavesTheScreenServingEventsAndRestored) {
  qputenv("BRIVEL_STATEMENT_SECONDS", "2");  // a call's deadline: 2 s and the margin
  QWidget* screen = ShowScreen();
  qunsetenv("BRIVEL_STATEMENT_SECONDS");
  ASSERT_NE(screen, nullptr);
  QueryLog(QStringLiteral("WHERE COD_EMPR = 1"));
  TClientDataSet* log = LogDataSet();
  ASSERT_EQ(log->RecordCount(), 2);
  auto* connection = Child<TDCOMConnection>("DCOMCnction");
  std::unique_ptr<SClientDataSet> tree = EditableDataSet();

  server_->Freeze();
  struct Case {
    const char* name;
    std::function<void()> call;
  };
  const std::vector<Case> cases = {
      {"invoke",
       [&] {
         QVariantList none;
         connection->Invoke(QStringLiteral("BuscarFechaServidor"), none);
       }},
      {"read", [&] { tree->Open(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(100);
    QElapsedTimer waited;
    waited.start();
    const QString message = Message(c.call);
    tick.stop();
    EXPECT_TRUE(
        message.contains(QStringLiteral("El servidor de aplicaciones en %1 no respondió en ").arg(address_)))
        << message.toStdString();
    // About 12 s of waiting, ticks every 100 ms: far more than a few, however loaded the machine.
    EXPECT_GT(ticks, 10) << waited.elapsed() << " ms";
    EXPECT_TRUE(log->Active());
    EXPECT_EQ(log->RecordCount(), 2);
    EXPECT_EQ(GridModel()->rowCount(), 2);
  }
  server_->Thaw();
  EXPECT_EQ(Message([&] { tree->Open(); }), QStringLiteral("<sin error>"));
  EXPECT_EQ(tree->RecordCount(), 2);
  QueryLog(QStringLiteral("WHERE COD_EMPR = 1"));
  EXPECT_EQ(log->RecordCount(), 2);
}
