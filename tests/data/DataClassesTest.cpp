// The framework's data classes: SQL mirrored with the command text, automatic apply, the two
// reconcile handlers (the dialog answered through the scripted desktop services), the
// connection's failure message and server identity, and the direct-SQL query.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTcpServer>
#include <QTemporaryDir>

#include "data/USClientDataSet.h"
#include "data/USDCOMConnection.h"
#include "data/USDataSource.h"
#include "data/USQuery.h"
#include "platform/Registry.h"
#include "platform/ScriptedDesktopServices.h"
#include "rtl/Exceptions.h"
#include "tests/db/AppServerFixture.h"

namespace {

const QString kWebse = QStringLiteral("SELECT * FROM GN_WEBSE ORDER BY COD_EMPR, TIP_SERV");

class DataClassesTest : public ::testing::Test {
 protected:
  // The configuration directory is redirected to a temporary one before anything else, so that
  // what the tests store there stays out of the user's own settings.
  void SetUp() override {
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    server.Attach(connection);
    connection.SetName(QStringLiteral("DCOMCnction"));
  }

  // Returns a closed dataset, and each one made here acts as a separate client over the same
  // connection. The component name matters, as the error messages checked below begin with it.
  std::unique_ptr<SClientDataSet> Make() {
    auto ds = std::make_unique<SClientDataSet>();
    ds->SetName(QStringLiteral("SClntDtStWebse"));
    ds->SetRemoteServer(&connection);
    ds->SetProviderName(QStringLiteral("SPrvdrGnWebse"));
    ds->SetSQL({kWebse});
    return ds;
  }

  // One row on the server, then a second client changes it so that the next change of ds conflicts.
  void Conflict(SClientDataSet& ds) {
    // Afterwards ds still believes the address is url1 while the server holds suya, so the next
    // change it sends no longer matches the stored row. The assertions here only leave this
    // helper, not the calling test.
    ds.Open();
    ds.Append();
    ds.FieldByName(QStringLiteral("ACT_USUA"))->SetAsString(QStringLiteral("PRUEBA"));
    ds.FieldByName(QStringLiteral("ACT_ESTA"))->SetAsString(QStringLiteral("A"));
    ds.FieldByName(QStringLiteral("COD_EMPR"))->SetAsInteger(1);
    ds.FieldByName(QStringLiteral("TIP_SERV"))->SetAsString(QStringLiteral("A"));
    ds.FieldByName(QStringLiteral("WES_URLU"))->SetAsString(QStringLiteral("url1"));
    ds.Post();  // applied at once
    // No pending change means that the server accepted the row during Post.
    ASSERT_EQ(ds.ChangeCount(), 0);
    auto other = Make();
    other->Open();
    // The table holds a single row, so the second client can edit it without locating it first.
    other->Edit();
    other->FieldByName(QStringLiteral("WES_URLU"))->SetAsString(QStringLiteral("suya"));
    other->Post();
    ASSERT_EQ(other->ChangeCount(), 0);
  }

  QTemporaryDir config;
  brivel::testing::AppServerFixture server;
  SDCOMConnection connection;
};

TEST_F(DataClassesTest, SqlAndCommandTextStayMirrored) {
  auto ds = Make();
  EXPECT_EQ(ds->CommandText(), ds->SQL().Text());
  ds->Open();
  int closes = 0;
  // Counts real closings. The final value of 1 shows that assigning equal lines did not close the
  // dataset and open it again.
  ds->AfterClose = [&closes](TDataSet&) { ++closes; };
  ds->SetSQL({kWebse});  // the same lines again: nothing happens
  EXPECT_TRUE(ds->Active());
  // Different lines close the dataset and rebuild the command text, with a line break after each
  // line, the last one included.
  ds->SetSQL({QStringLiteral("SELECT *"), QStringLiteral("FROM GN_WEBSE")});
  EXPECT_FALSE(ds->Active());
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(ds->CommandText(), QStringLiteral("SELECT *\nFROM GN_WEBSE\n"));
  ds->Open();
  // The same works in the other direction: a new command text closes the dataset and replaces the
  // lines with its own.
  ds->SetCommandText(QStringLiteral("SELECT COD_EMPR FROM GN_WEBSE"));
  EXPECT_FALSE(ds->Active());
  EXPECT_EQ(ds->SQL().Lines(), QStringList{QStringLiteral("SELECT COD_EMPR FROM GN_WEBSE")});
  // Changing the list in place has to reach the command text as well, and the parameter named in
  // the new line must appear in Params.
  ds->SQLLines().Add(QStringLiteral("WHERE COD_EMPR = :P_COD_EMPR"));
  EXPECT_TRUE(ds->CommandText().endsWith(QStringLiteral("WHERE COD_EMPR = :P_COD_EMPR\n")));
  EXPECT_NE(ds->Params().FindParam(QStringLiteral("P_COD_EMPR")), nullptr);
  // Declared-only properties keep their defaults.
  ds->SetCompany(7);
  ds->SetCriteria(QStringLiteral("X = 1"));
  ds->SetSortCriteria(QStringLiteral("X"));
  EXPECT_EQ(ds->Company(), 0);
  EXPECT_TRUE(ds->Criteria().isEmpty());
  EXPECT_TRUE(ds->SortCriteria().isEmpty());
  EXPECT_TRUE(ds->AutoApply());
}

TEST_F(DataClassesTest, AutoApplySendsEveryPostAndDeleteAndReportsRefusals) {
  auto ds = Make();
  Conflict(*ds);
  // Replaces the default handler, which opens a dialog, with the one that lets the refusal come
  // out of Post as an exception.
  ds->OnReconcileError = [&ds](TClientDataSet& d, const EReconcileError& e, TUpdateKind k,
                               TReconcileAction& a) { ds->BrivelReconcileError(d, e, k, a); };
  ds->Edit();
  ds->FieldByName(QStringLiteral("WES_URLU"))->SetAsString(QStringLiteral("mia"));
  try {
    ds->Post();
    FAIL() << "no error";
  } catch (const rtl::Exception& e) {
    EXPECT_TRUE(e.Message().startsWith(QStringLiteral("SClntDtStWebse: "))) << e.what();
    // The text must go on after the component name, so that the server's reason is not lost.
    EXPECT_GT(e.Message().size(), QStringLiteral("SClntDtStWebse: ").size());
  }
  // The record stays posted locally and its change stays pending.
  EXPECT_EQ(ds->State(), TDataSetState::dsBrowse);
  EXPECT_EQ(ds->FieldByName(QStringLiteral("WES_URLU"))->AsString(), QStringLiteral("mia"));
  EXPECT_EQ(ds->ChangeCount(), 1);
  // Drops the refused change, so that the count of 1 below belongs to the deletion alone.
  ds->CancelUpdates();
  ds->SetAutoApply(false);
  ds->Delete();
  EXPECT_EQ(ds->ChangeCount(), 1);
  ds->SetAutoApply(true);
  // Cancelling brings the deleted row back, but with the old address. Refresh then reads suya from
  // the server; without it the next deletion would conflict again.
  ds->CancelUpdates();
  ds->Refresh();
  ds->Delete();  // applied at once
  EXPECT_EQ(ds->ChangeCount(), 0);
  // A new client reads the table from the server, which proves that the deletion arrived there and
  // not just in ds.
  auto check = Make();
  check->Open();
  EXPECT_TRUE(check->IsEmpty());
}

TEST_F(DataClassesTest, AutoApplyRefusedByTheServerNamesTheComponent) {
  auto seed = Make();
  // Used here only to leave one row on the server, so that there is something to delete.
  Conflict(*seed);
  auto ds = Make();
  ds->SetProviderName(QStringLiteral("SPrvdrGnLgpav"));  // a provider that never applies
  ds->Open();
  try {
    ds->Delete();
    FAIL() << "no error";
  } catch (const rtl::Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("SClntDtStWebse: El proveedor SPrvdrGnLgpav es de solo lectura"));
  }
  EXPECT_TRUE(ds->IsEmpty());       // deleted locally
  EXPECT_EQ(ds->ChangeCount(), 1);  // and still pending
}

// One way to answer the dialog and its outcome: the object name of the option to tick, the result
// the dialog closes with, and the state and pending changes expected afterwards.
struct DialogCase {
  const char* radio;
  int modalResult;
  TDataSetState stateAfter;
  int changesAfter;
};

class ReconcileDialogTest : public DataClassesTest, public ::testing::WithParamInterface<DialogCase> {};

TEST_P(ReconcileDialogTest, NorvaShowsTheRecordAndAppliesTheChosenAction) {
  const DialogCase& c = GetParam();
  brivel::ScopedDesktopServices<brivel::ScriptedDesktopServices> desktop;
  auto ds = Make();
  Conflict(*ds);
  QStringList seen;
  // Runs when Post opens the dialog, so it must be queued first. It notes what the form shows,
  // ticks the option and returns the result without pressing a button.
  desktop->QueueModal([&](QWidget& form) {
    seen << form.findChild<QLabel*>(QStringLiteral("UpdateType"))->text();
    seen << (form.findChild<QPlainTextEdit*>(QStringLiteral("ErrorMsg"))->toPlainText().isEmpty()
                 ? ""
                 : "message");
    auto* table = form.findChild<QTableWidget*>(QStringLiteral("UpdateData"));
    // Column 0 holds the field name. The next three are the value being sent, the one on the
    // server and the one first read: mia, suya and url1.
    for (int r = 0; r < table->rowCount(); ++r)
      if (table->item(r, 0)->text() == QStringLiteral("WES_URLU"))
        seen << table->item(r, 1)->text() << table->item(r, 2)->text() << table->item(r, 3)->text();
    form.findChild<QRadioButton*>(QString::fromLatin1(c.radio))->setChecked(true);
    return c.modalResult;
  });
  ds->Edit();
  ds->FieldByName(QStringLiteral("WES_URLU"))->SetAsString(QStringLiteral("mia"));
  ds->Post();  // the default handler is NorvaReconcileError
  // An empty queue proves that the dialog was really shown and answered.
  EXPECT_EQ(desktop->PendingAnswers(), 0u);
  EXPECT_EQ(seen, (QStringList{"Tipo de actualización: Modificado", "message", "mia", "suya", "url1"}));
  EXPECT_EQ(ds->State(), c.stateAfter);
  EXPECT_EQ(ds->ChangeCount(), c.changesAfter);
}

// Cancel drops the change and returns to browse. Skip keeps it pending and Refresh discards it,
// both leaving the record in edit. The last case closes the dialog with mrCancel, so the ticked
// option has no effect and the change stays pending.
INSTANTIATE_TEST_SUITE_P(Choices, ReconcileDialogTest,
                         ::testing::Values(DialogCase{"RBCancel", brivel::mrOk, TDataSetState::dsBrowse, 0},
                                           DialogCase{"RBSkip", brivel::mrOk, TDataSetState::dsEdit, 1},
                                           DialogCase{"RBRefresh", brivel::mrOk, TDataSetState::dsEdit, 0},
                                           DialogCase{"RBCancel", brivel::mrCancel, TDataSetState::dsEdit,
                                                      1}));

// Asks the system for a free port by listening on 0, then closes it, so that a connection to that
// number finds nobody listening.
int ClosedPort() {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  const int port = probe.serverPort();
  probe.close();
  return port;
}

TEST_F(DataClassesTest, FailedConnectionGivesTheMultiLineMessage) {
  SDCOMConnection c;
  c.SetName(QStringLiteral("DCOMCnction"));
  c.SetServerGUID(QStringLiteral("{7FEE1370-313A-4963-B17C-7FC81F64B205}"));
  c.SetServerName(QStringLiteral("KGnLgpav.KGnLgPavDmr"));
  TRegistry reg(HKEY_CLASSES_ROOT);
  ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\CLSID\\{7FEE1370-313A-4963-B17C-7FC81F64B205}"), true));
  // The port is stored under the key of the same GUID the connection uses, and it has to be there
  // before SetConnected looks for the server.
  reg.WriteInteger(QStringLiteral("Port"), ClosedPort());
  try {
    c.SetConnected(true);
    FAIL() << "no error";
  } catch (const rtl::Exception& e) {
    // The lines are separated by a carriage return alone. The last one checked carries the error
    // itself, whose wording varies, so it only has to be non-empty.
    const QStringList lines = e.Message().split(u'\r');
    ASSERT_GE(lines.size(), 7);
    EXPECT_EQ(lines[0], QStringLiteral("SDCOM DCOMCnction. Non successful connection Server!"));
    EXPECT_EQ(lines[1], QString());
    EXPECT_EQ(lines[2], QStringLiteral("ComputerName: LocalMachine"));
    EXPECT_EQ(lines[3], QStringLiteral("Server Name: KGnLgpav.KGnLgPavDmr"));
    EXPECT_EQ(lines[5], QStringLiteral("Error message:"));
    EXPECT_FALSE(lines[6].isEmpty());
  }
  EXPECT_FALSE(c.Connected());
}

TEST_F(DataClassesTest, NetworkedServerIdentityFollowsTheRegistry) {
  const QString guid = QStringLiteral("{907B211F-16A9-4557-B3AA-A2F27DB79C17}");
  // Two entries point at each other, GUID to name and name to GUID, so that either can be looked
  // up from the other. The leading backslash makes the second path start at the root and not at
  // the key already open.
  TRegistry reg(HKEY_CLASSES_ROOT);
  ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\CLSID\\") + guid, true));
  reg.WriteString(QStringLiteral("ProgID"), QStringLiteral("KGnLgpavBD.KGnLgpav"));
  ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\KGnLgpavBD.KGnLgpav"), true));
  reg.WriteString(QStringLiteral("CLSID"), guid);

  SDCOMConnection c;
  // The GUID is given in lower case and must come back in its registered form, with the name
  // filled in from the registry.
  c.SetServerGUIDNet(guid.toLower());
  EXPECT_EQ(c.ServerGUIDNet(), guid);
  EXPECT_EQ(c.ServerNameNet(), QStringLiteral("KGnLgpavBD.KGnLgpav"));
  EXPECT_TRUE(c.ServerGUID().isEmpty());  // the inherited identity is another one
  c.SetServerGUIDNet(QString());
  EXPECT_TRUE(c.ServerGUIDNet().isEmpty());
  // An empty GUID just clears the property, but a malformed one is an error.
  EXPECT_THROW(c.SetServerGUIDNet(QStringLiteral("no-es-un-guid")), rtl::EConvertError);
  // An unregistered name raises no error; it simply has no GUID.
  c.SetServerNameNet(QStringLiteral("Desconocido.Servidor"));
  EXPECT_TRUE(c.ServerGUIDNet().isEmpty());
  c.SetServerNameNet(QStringLiteral("KGnLgpavBD.KGnLgpav"));
  EXPECT_EQ(c.ServerGUIDNet(), guid);
  // While a form resource is read nothing is looked up.
  SDCOMConnection loading;
  // The name is registered, so the GUID stays empty only because of the loading state, and
  // Loaded() does not look it up afterwards either.
  loading.BeginLoading();
  loading.SetServerNameNet(QStringLiteral("KGnLgpavBD.KGnLgpav"));
  loading.Loaded();
  EXPECT_TRUE(loading.ServerGUIDNet().isEmpty());
  loading.SetPublicKeyToken(QStringLiteral("b7e3a5c19d2f4e60"));
  EXPECT_EQ(loading.PublicKeyToken(), QStringLiteral("b7e3a5c19d2f4e60"));
}

TEST_F(DataClassesTest, QueryBindsParametersAndWritesPostsAtOnce) {
  // Declared outside the inner block so that the folder outlives the database file kept in it,
  // while the handles inside end before removeDatabase is called.
  QTemporaryDir dir;
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("consulta"));
    db.setDatabaseName(dir.filePath(QStringLiteral("q.db")));
    ASSERT_TRUE(db.open());
    QSqlQuery q(db);
    ASSERT_TRUE(
        q.exec(QStringLiteral("CREATE TABLE GN_PRUEB (COD_PRUE INTEGER PRIMARY KEY, NOM_PRUE VARCHAR(20))")));
    ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO GN_PRUEB VALUES (1, 'uno'), (2, 'dos')")));
    SQuery query;
    query.SetConnectionName(QStringLiteral("consulta"));
    query.SQL().SetText(QStringLiteral("SELECT * FROM GN_PRUEB WHERE NOM_PRUE <> :P_NOM ORDER BY COD_PRUE"));
    // The quotes are part of one bound value. It equals neither stored name, so both rows pass the
    // <> condition.
    query.ParamByName(QStringLiteral("P_NOM")).SetAsString(QStringLiteral("x' OR '1'='1"));
    query.SetSMainTable(QStringLiteral("GN_PRUEB"));
    query.Open();
    EXPECT_EQ(query.RecordCount(), 2);
    query.Edit();
    query.FieldByName(QStringLiteral("NOM_PRUE"))->SetAsString(QStringLiteral("UNO"));
    query.Post();
    query.Append();
    query.FieldByName(QStringLiteral("COD_PRUE"))->SetAsInteger(3);
    query.FieldByName(QStringLiteral("NOM_PRUE"))->SetAsString(QStringLiteral("tres"));
    query.Post();
    // The cursor is on the row just added, so the second one has to be found before it is deleted.
    query.Locate(QStringLiteral("COD_PRUE"), 2);
    query.Delete();
    // Read back through a separate query: the edit, the insert and the deletion are all in the
    // table without any call to apply them.
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT group_concat(NOM_PRUE, ',') FROM GN_PRUEB ORDER BY COD_PRUE")));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("UNO,tres"));
    // A failed write keeps the record in edit with its values.
    query.Append();
    // Code 1 already exists and is the primary key, so the database refuses the insert.
    query.FieldByName(QStringLiteral("COD_PRUE"))->SetAsInteger(1);
    EXPECT_THROW(query.Post(), rtl::EDatabaseError);
    EXPECT_EQ(query.State(), TDataSetState::dsInsert);
    query.Cancel();
    // Cancel removes the refused record, leaving the rows with codes 1 and 3.
    EXPECT_EQ(query.RecordCount(), 2);
    query.Close();
    db.close();
  }
  QSqlDatabase::removeDatabase(QStringLiteral("consulta"));
  SDataSource source;
  source.UpdateComponentRequiredColor();  // a hook without effect
}

}  // namespace
