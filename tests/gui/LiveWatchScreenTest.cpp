// "En vivo" on the interface-log screen, over a real gRPC server on the fixture's SQLite file:
// rows another connection writes reach the grid without moving the current row or the selection,
// the status panel counts them and the new causes of failure, and when the server stops the
// screen says so and, asked to, reconnects after the last row it received.
#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QLabel>
#include <QTableView>
#include <QThread>

#include "ScreenFixture.h"
#include "appserver/server/ServerHost.h"
#include "platform/db/TClientDataSet.h"
#include "platform/db/TField.h"
#include "tests/support/TimeBounds.h"
#include "wire/GrpcAppServer.h"

namespace {

using brivel::MsgResult;

class LiveWatchScreen : public ScreenFixture {
 protected:
  void SetUp() override {
    // No notification service: the status panel alone tells the new causes.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
    ScreenFixture::SetUp();
    StartServer();
    TDCOMConnection::DefaultConnector() = [this](const TConnectTarget& target) {
      return brivel::wire::ConnectGrpc(host_->Address(), target.classId, target.progId);
    };
    AddUser(QStringLiteral("DIANA"), QStringLiteral("d1"), QStringLiteral("D"), QStringLiteral("SSSSSNNNN"),
            {1, 2});
  }
  void TearDown() override {
    Unload();
    host_.reset();
    ScreenFixture::TearDown();
  }
  void StartServer() {
    brivel::appserver::ListenOptions options;
    options.listen = QStringLiteral("127.0.0.1:0");
    host_ = std::make_unique<brivel::appserver::ServerHost>(*core_, options);
  }
  void ShowAndQuery() {
    LoadTexts t;
    t.protocol = QStringLiteral("TCP");
    t.server = host_->Address();
    t.user = QStringLiteral("DIANA");
    t.password = QStringLiteral("d1");
    t.userType = QStringLiteral("1DSSSSSNNNN");
    ASSERT_NE(Show(t), nullptr);
    QueryLog(QStringLiteral("WHERE COD_EMPR = 1"));
  }
  // A transfer written by the integration service, `daysAgo` before now.
  void Transfer(int company, int sequence, int code, const QString& message, int daysAgo = 0) {
    const QString when = QDateTime::currentDateTime().addDays(-daysAgo).addSecs(sequence).toString(
        QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    Sql(QStringLiteral("INSERT INTO GN_LGPAV (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, RMT_LOGE, COD_RETO, "
                       "MEN_RETO) VALUES ('INTERFAZ', ?, 'A', ?, ?, ?, ?)"),
        {when, company, sequence, code, message});
  }
  // Pumps events until `condition`; the bound (ten times a slow machine's second) catches a hang.
  static bool Until(const std::function<bool()>& condition) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
      if (timer.elapsed() > brivel::testing::BoundMs(10000)) return false;
      QApplication::processEvents();
      QThread::msleep(10);
    }
    return true;
  }
  int Rows() const { return GridModel() ? GridModel()->rowCount() : -1; }
  QString Status() const { return Child<QLabel>("PnlEnVivo")->text(); }
  QList<int> Sequences() const {
    QList<int> out;
    QAbstractItemModel* model = GridModel();
    const int column = [&] {
      for (int c = 0; c < model->columnCount(); ++c)
        if (model->headerData(c, Qt::Horizontal).toString() == QLatin1String("Secuencial")) return c;
      return -1;
    }();
    EXPECT_GE(column, 0);
    for (int r = 0; r < model->rowCount(); ++r) out << model->index(r, column).data().toInt();
    return out;
  }

  std::unique_ptr<brivel::appserver::ServerHost> host_;
};

TEST_F(LiveWatchScreen, NewRowsArriveBelowWithoutMovingTheUserAndAreCounted) {
  Transfer(1, 1, 0, QStringLiteral("Transferido"));
  Transfer(1, 2, 504, QStringLiteral("Timeout after 30 s on 10.1.2.3"), 2);  // a known cause
  Transfer(1, 3, 0, QStringLiteral("Transferido"));
  Transfer(1, 4, 0, QStringLiteral("Transferido"));
  ShowAndQuery();
  ASSERT_EQ(Rows(), 4);
  auto* grid = Child<QTableView>("DBGFrm");
  TClientDataSet* ds = LogDataSet();
  ds->SetRecNo(3);
  grid->selectionModel()->select(grid->model()->index(1, 0),
                                 QItemSelectionModel::Select | QItemSelectionModel::Rows);
  const QModelIndexList selected = grid->selectionModel()->selectedRows();
  Pump();

  Child<QAction>("MnuEnVivo")->trigger();
  ASSERT_TRUE(Child<QAction>("MnuEnVivo")->isChecked());
  EXPECT_TRUE(Shown("PnlEnVivo"));
  EXPECT_EQ(Status(), QStringLiteral("En vivo: 0 registros nuevos, 0 fallos"));

  Transfer(1, 5, 0, QStringLiteral("Transferido"));
  Transfer(2, 6, 500, QStringLiteral("Otra empresa"));  // not the company on the screen
  Transfer(1, 7, 500, QStringLiteral("Disco lleno en /srv/pavik/a"));
  ASSERT_TRUE(Until([&] { return Rows() >= 6; }))
      << (*desktop_)->MessageTexts().join(" / ").toStdString() << Status().toStdString();
  Transfer(1, 8, 504, QStringLiteral("Timeout after 45 s on 10.1.2.9"));
  Transfer(1, 9, 500, QStringLiteral("Disco lleno en /srv/pavik/b"));
  ASSERT_TRUE(Until([&] { return Rows() >= 8; }));
  Pump();

  Picture(screen_, "en-vivo");
  EXPECT_EQ(Sequences(), (QList<int>{1, 2, 3, 4, 5, 7, 8, 9}));
  EXPECT_EQ(ds->RecNo(), 3);
  EXPECT_EQ(Child<QLabel>("Panel4")->text(), QStringLiteral("Registros: 8"));
  EXPECT_EQ(ds->FieldByName(QStringLiteral("RMT_LOGE"))->AsInteger(), 3);
  EXPECT_EQ(grid->selectionModel()->selectedRows(), selected);
  // One new cause, told once; the known one and the repeated one are not.
  EXPECT_EQ(Status(), QStringLiteral("En vivo: 4 registros nuevos, 3 fallos · causas de fallo nuevas: 1 (la "
                                     "última: Disco lleno en <ruta>)"));

  Child<QAction>("MnuEnVivo")->trigger();
  EXPECT_FALSE(Child<QAction>("MnuEnVivo")->isChecked());
  Transfer(1, 10, 0, QStringLiteral("Transferido"));
  QThread::msleep(500);
  Pump();
  EXPECT_EQ(Rows(), 8);
}

TEST_F(LiveWatchScreen, AStoppedServerIsToldAndTheWatchResumesAfterReconnecting) {
  ShowAndQuery();
  Child<QAction>("MnuEnVivo")->trigger();
  ASSERT_TRUE(Child<QAction>("MnuEnVivo")->isChecked());
  Transfer(1, 1, 0, QStringLiteral("Transferido"));
  ASSERT_TRUE(Until([&] { return Rows() == 1; }));

  // Another server takes the file over before the screen hears of the stop; rows written in
  // between are not lost.
  host_->Shutdown();
  Transfer(1, 2, 0, QStringLiteral("Transferido"));
  StartServer();
  (*desktop_)->QueueAnswer(MsgResult::Yes);
  ASSERT_TRUE(Until([&] { return (*desktop_)->PendingAnswers() == 0; }));
  const QStringList texts = (*desktop_)->MessageTexts();
  ASSERT_FALSE(texts.isEmpty());
  EXPECT_TRUE(
      texts.last().startsWith(QStringLiteral("El seguimiento en vivo terminó: El servidor de "
                                             "aplicaciones se detuvo")))
      << texts.last().toStdString();
  Transfer(1, 3, 0, QStringLiteral("Transferido"));
  ASSERT_TRUE(Until([&] { return Rows() == 3; })) << Rows();
  EXPECT_TRUE(Child<QAction>("MnuEnVivo")->isChecked());
  EXPECT_EQ(Sequences(), (QList<int>{1, 2, 3}));
}

}  // namespace
