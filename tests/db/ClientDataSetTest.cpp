// The client dataset against the real provider core on a temporary SQLite file: field
// definitions from the schema, the change log, apply with reconcile, provider errors, packets.
#include <gtest/gtest.h>

#include <QFile>

#include "platform/db/TClientDataSet.h"
#include "platform/db/TDataLink.h"
#include "platform/db/TDataSource.h"
#include "rtl/Exceptions.h"
#include "tests/db/AppServerFixture.h"

namespace {

// The ORDER BY fixes row positions: First() is (1,A), Last() is (2,A), and rows added with a
// higher company sort to the end. The URL lists the tests compare depend on it.
const QString kWebse = QStringLiteral("SELECT * FROM GN_WEBSE ORDER BY COD_EMPR, TIP_SERV");

// Each test gets its own server and database. The server only gains rows through Seed() or an
// applied delta, so a test that skips Seed() starts with whatever the new database holds.
class ClientDataSetTest : public ::testing::Test {
 protected:
  ClientDataSetTest() = default;
  // Lets a derived fixture change the settings. It has to happen here, because the server core is
  // built from them while `server` is constructed, before SetUp() runs.
  explicit ClientDataSetTest(const std::function<void(brivel::appserver::ServerSettings&)>& adjust)
      : server(adjust) {}
  void SetUp() override { server.Attach(connection); }

  // The dataset comes back closed, so a test can still set its packet options before Open(), or
  // fill it with LoadFromFile() instead. Datasets made here share one connection, but each has its
  // own rows and change log, which lets two of them act as rival users.
  std::unique_ptr<TClientDataSet> Make(const QString& sql = kWebse,
                                       const QString& provider = QStringLiteral("SPrvdrGnWebse")) {
    auto ds = std::make_unique<TClientDataSet>();
    ds->SetName(QStringLiteral("CdsWebse"));
    ds->SetRemoteServer(&connection);
    ds->SetProviderName(provider);
    ds->SetCommandText(sql);
    return ds;
  }

  static void Fill(TClientDataSet& ds, int company, const QString& type, const QString& url) {
    brivel::testing::FillWebService(ds, company, type, url);
  }

  // Three rows on the server: (1,A,url1) (1,B,url2) (2,A,url3).
  void Seed() { brivel::testing::SeedWebServices(connection); }

  // Reads through a newly opened dataset, so the list shows what the server has stored and none of
  // the changes still pending in the test's own datasets.
  QStringList ServerUrls() {
    auto ds = Make();
    ds->Open();
    QStringList urls;
    for (ds->First(); !ds->Eof(); ds->Next()) urls << ds->FieldByName(QStringLiteral("WES_URLU"))->AsString();
    return urls;
  }

  // Declared before the connection and therefore destroyed after it: the connector that Attach()
  // installs keeps a pointer to this fixture and opens sessions on its core.
  brivel::testing::AppServerFixture server;
  TDCOMConnection connection;
};

TEST_F(ClientDataSetTest, FieldDefinitionsComeFromTheDeclaredColumnTypes) {
  // The condition matches no row, so types, sizes and required flags cannot be inferred from
  // values and have to come from the column declarations.
  auto ds = Make(QStringLiteral("SELECT * FROM GN_LGPAV WHERE 1 = 0"), QStringLiteral("SPrvdrGnLgpav"));
  ds->Open();
  EXPECT_EQ(ds->RecordCount(), 0);
  EXPECT_TRUE(ds->Eof());
  struct Case {
    const char* name;
    TFieldType type;
    // Characters for the text types; 0 for the numeric and date types, which carry no length.
    int size;
    bool required;
  };
  const Case cases[] = {
      {"ACT_USUA", TFieldType::ftString, 8, true},    {"COD_USUA", TFieldType::ftFixedChar, 8, false},
      {"COD_EMPR", TFieldType::ftSmallint, 0, true},  {"RMT_LOGE", TFieldType::ftInteger, 0, true},
      {"ACT_HORA", TFieldType::ftDateTime, 0, true},  {"RAD_DOCU", TFieldType::ftFloat, 0, false},
      {"NOM_FILE", TFieldType::ftString, 100, false},
  };
  ASSERT_EQ(ds->FieldCount(), 24);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TField* f = ds->FieldByName(QString::fromLatin1(c.name));
    EXPECT_EQ(f->DataType(), c.type);
    EXPECT_EQ(f->Size(), c.size);
    EXPECT_EQ(f->Required, c.required);
  }
  EXPECT_TRUE(ds->FieldByName(QStringLiteral("RMT_LOGE"))->IsKey);
}

TEST_F(ClientDataSetTest, ChangeLogKeepsInsertsModificationsAndDeletionsUntilApplied) {
  Seed();
  auto ds = Make();
  ds->Open();
  ASSERT_EQ(ds->RecordCount(), 3);
  // The field object belongs to the dataset, not to a row: the same pointer reads and writes
  // whichever record is current, so it stays in use across Next(), Delete() and Append().
  TField* url = ds->FieldByName(QStringLiteral("WES_URLU"));
  ds->Edit();
  url->SetAsString(QStringLiteral("cambiada"));
  ds->Post();
  EXPECT_EQ(url->OldValue().toString(), QStringLiteral("url1"));
  EXPECT_EQ(ds->UpdateStatus(), TUpdateStatus::usModified);
  ds->Edit();  // a second edit keeps the value as fetched
  url->SetAsString(QStringLiteral("otra vez"));
  ds->Post();
  EXPECT_EQ(url->OldValue().toString(), QStringLiteral("url1"));
  ds->Next();
  ds->Delete();
  ds->Append();
  Fill(*ds, 3, QStringLiteral("C"), QStringLiteral("nueva"));
  ds->Post();
  EXPECT_EQ(ds->UpdateStatus(), TUpdateStatus::usInserted);
  // An inserted record was never fetched, so it has no earlier value to report.
  EXPECT_TRUE(url->OldValue().isNull());
  // One modification, one deletion and one insertion. The two edits of the first record count
  // once, because the log holds a net change per record.
  EXPECT_EQ(ds->ChangeCount(), 3);
  EXPECT_EQ(ServerUrls(), (QStringList{"url1", "url2", "url3"}));  // nothing sent yet
  EXPECT_EQ(ds->ApplyUpdates(-1), 0);
  EXPECT_EQ(ds->ChangeCount(), 0);
  // (1,B) is gone, and the new (3,C) sorts after (2,A).
  EXPECT_EQ(ServerUrls(), (QStringList{"otra vez", "url3", "nueva"}));
}

TEST_F(ClientDataSetTest, CancelUpdatesPutsEveryRowBackAsFetched) {
  Seed();
  auto ds = Make();
  ds->Open();
  ds->Edit();
  ds->FieldByName(QStringLiteral("WES_URLU"))->SetAsString(QStringLiteral("x"));
  ds->Post();
  ds->Next();
  ds->Delete();
  // Takes the record the cursor landed on after the first Delete(), so the modified first row is
  // the only fetched one left when the insert comes.
  ds->Delete();
  ds->Append();
  Fill(*ds, 4, QStringLiteral("D"), QStringLiteral("nueva"));
  ds->Post();
  ds->CancelUpdates();
  EXPECT_EQ(ds->ChangeCount(), 0);
  // Walks the dataset's own rows, not the server's, and leaves the cursor at the end; callers must
  // reposition before they edit.
  auto urls = [&ds] {
    QStringList list;
    for (ds->First(); !ds->Eof(); ds->Next()) list << ds->FieldByName(QStringLiteral("WES_URLU"))->AsString();
    return list;
  };
  EXPECT_EQ(urls(), (QStringList{"url1", "url2", "url3"}));

  // A record modified before another one is deleted, and deleted after it, goes back to its own
  // place: rows come back in the order they are undone in.
  ds->Last();
  ds->Edit();
  ds->FieldByName(QStringLiteral("WES_URLU"))->SetAsString(QStringLiteral("y"));
  ds->Post();
  ds->Prior();
  ds->Delete();
  ds->Last();
  // This record carries both a modification and a deletion. Undoing has to bring back the row and
  // also its fetched value, url3 rather than y.
  ds->Delete();
  EXPECT_EQ(urls(), (QStringList{"url1"}));
  ds->CancelUpdates();
  EXPECT_EQ(urls(), (QStringList{"url1", "url2", "url3"}));
}

// One reconcile action with its expected outcome: the changes still pending after the first apply,
// the URL then seen locally, and the server's URL after a second apply where one is made.
struct ReconcileCase {
  TReconcileAction action;
  int changesLeft;
  const char* localValue;
  const char* serverAfterReapply;  // nullptr: no second apply
};

class ReconcileTest : public ClientDataSetTest, public ::testing::WithParamInterface<ReconcileCase> {};

// Both datasets fetch url1, then `theirs` stores "suya". The update from `mine` still carries url1
// as its old value, so the server refuses it and the handler picks the action under test.
TEST_P(ReconcileTest, EachActionDecidesWhatHappensToTheRefusedRecord) {
  const ReconcileCase& c = GetParam();
  Seed();
  auto mine = Make();
  // Must be opened before `theirs` applies. Opened later, it would fetch "suya" as its old value
  // and there would be no conflict.
  mine->Open();
  auto theirs = Make();
  theirs->Open();
  theirs->Edit();
  theirs->FieldByName(QStringLiteral("WES_URLU"))->SetAsString(QStringLiteral("suya"));
  theirs->Post();
  ASSERT_EQ(theirs->ApplyUpdates(-1), 0);

  mine->Edit();
  mine->FieldByName(QStringLiteral("WES_URLU"))->SetAsString(QStringLiteral("mia"));
  mine->FieldByName(QStringLiteral("BDE_USER"))->SetAsString(QStringLiteral("yo"));
  mine->Post();
  mine->Next();
  mine->Edit();  // a second change that the server takes
  mine->FieldByName(QStringLiteral("WES_URLU"))->SetAsString(QStringLiteral("aceptada"));
  mine->Post();
  int calls = 0;
  mine->OnReconcileError = [&](TClientDataSet& ds, const EReconcileError& e, TUpdateKind kind,
                               TReconcileAction& action) {
    ++calls;
    EXPECT_EQ(kind, TUpdateKind::ukModify);
    EXPECT_FALSE(e.Message().isEmpty());
    // The old, new and current value lists run parallel to FieldNames, so one index picks the same
    // column in all three.
    const int col = e.FieldNames.indexOf(QStringLiteral("WES_URLU"));
    EXPECT_EQ(e.OldValues.value(col).toString(), QStringLiteral("url1"));
    EXPECT_EQ(e.NewValues.value(col).toString(), QStringLiteral("mia"));
    // A failed ASSERT leaves only this handler, not the test, and `action` then keeps the value it
    // came in with.
    ASSERT_TRUE(e.HasCurrent);
    EXPECT_EQ(e.CurrentValues.value(col).toString(), QStringLiteral("suya"));
    EXPECT_EQ(ds.FieldByName(QStringLiteral("TIP_SERV"))->AsString(), QStringLiteral("A"));  // on that record
    action = c.action;
  };
  // With -1 there is no error limit, so the refused record does not stop the second one from being
  // written. The result counts refused records and is 1 whatever the action was.
  EXPECT_EQ(mine->ApplyUpdates(-1), 1);
  EXPECT_EQ(calls, 1);
  // The accepted record has left the log, so what remains can only be the refused one: 1 if the
  // action keeps the change, 0 if it drops it.
  EXPECT_EQ(mine->ChangeCount(), c.changesLeft);
  mine->First();
  EXPECT_EQ(mine->FieldByName(QStringLiteral("WES_URLU"))->AsString(), QString::fromLatin1(c.localValue));
  // No action writes to the server by itself; "suya" stands until another apply.
  EXPECT_EQ(ServerUrls(), (QStringList{"suya", "aceptada", "url3"}));
  // After raMerge the pending change is accepted on the second try, and "mia" replaces "suya".
  if (c.serverAfterReapply) {
    EXPECT_EQ(mine->ApplyUpdates(-1), 0);
    EXPECT_EQ(ServerUrls().first(), QString::fromLatin1(c.serverAfterReapply));
  }
}

// With a single refused record, raSkip, raAbort and raCorrect end alike: change kept, nothing
// resent. raCancel returns to the fetched url1, while raRefresh takes the server's "suya"; both
// empty the log.
INSTANTIATE_TEST_SUITE_P(Actions, ReconcileTest,
                         ::testing::Values(ReconcileCase{TReconcileAction::raSkip, 1, "mia", nullptr},
                                           ReconcileCase{TReconcileAction::raAbort, 1, "mia", nullptr},
                                           ReconcileCase{TReconcileAction::raCorrect, 1, "mia", nullptr},
                                           ReconcileCase{TReconcileAction::raMerge, 1, "mia", "mia"},
                                           ReconcileCase{TReconcileAction::raCancel, 0, "url1", nullptr},
                                           ReconcileCase{TReconcileAction::raRefresh, 0, "suya", nullptr}));

TEST_F(ClientDataSetTest, TooManyErrorsKeepTheWholeDelta) {
  Seed();
  auto mine = Make();
  mine->Open();
  auto theirs = Make();
  theirs->Open();
  theirs->Delete();  // removes (1,A) behind mine's back
  ASSERT_EQ(theirs->ApplyUpdates(-1), 0);
  mine->Edit();
  mine->FieldByName(QStringLiteral("WES_URLU"))->SetAsString(QStringLiteral("perdida"));
  mine->Post();
  mine->Last();
  mine->Edit();
  mine->FieldByName(QStringLiteral("WES_URLU"))->SetAsString(QStringLiteral("buena"));
  mine->Post();
  // A limit of 0 tolerates no error, so the one refused record undoes the whole apply. Both
  // changes stay in the log, including the one that would have been accepted.
  EXPECT_EQ(mine->ApplyUpdates(0), 1);
  EXPECT_EQ(mine->ChangeCount(), 2);
  EXPECT_EQ(ServerUrls(), (QStringList{"url2", "url3"}));  // the good record was rolled back too
}

TEST_F(ClientDataSetTest, ProviderErrorsKeepTheDatasetAndItsChanges) {
  auto bad = Make(QStringLiteral("SELECT * FROM NO_EXISTE"));
  EXPECT_THROW(bad->Open(), rtl::EDatabaseError);
  EXPECT_FALSE(bad->Active());
  // Seed() writes to this same table further down, so it would fail if the DROP had been carried
  // out.
  auto ddl = Make(QStringLiteral("DROP TABLE GN_WEBSE"));
  EXPECT_THROW(ddl->Open(), rtl::EDatabaseError);
  EXPECT_FALSE(ddl->Active());

  Seed();
  auto ds = Make(kWebse, QStringLiteral("SPrvdrGnLgpav"));  // a read-only provider refuses any delta
  ds->Open();
  for (const auto& f : ds->Fields()) f->ReadOnly = false;  // as a client that ignored the definitions
  ds->Edit();
  ds->FieldByName(QStringLiteral("WES_URLU"))->SetAsString(QStringLiteral("rechazada"));
  ds->Post();
  ds->Last();
  ds->Delete();
  try {
    ds->ApplyUpdates(-1);
    FAIL() << "no error";
  } catch (const rtl::EDatabaseError& e) {
    EXPECT_TRUE(e.Message().contains(QStringLiteral("solo lectura"))) << e.what();
  }
  // One modification and one deletion survive the refusal, and locally the deleted row stays
  // hidden: two of three rows remain.
  EXPECT_EQ(ds->ChangeCount(), 2);
  EXPECT_EQ(ds->RecordCount(), 2);
  ds->First();
  EXPECT_EQ(ds->FieldByName(QStringLiteral("WES_URLU"))->AsString(), QStringLiteral("rechazada"));
  EXPECT_EQ(ServerUrls(), (QStringList{"url1", "url2", "url3"}));
}

TEST_F(ClientDataSetTest, GridsSeeTheFirstPacketWhileTheRestIsFetched) {
  Seed();
  // The third row fails on the server once the first two packets are out (on SQLite).
  const QString failing = QStringLiteral(
      "SELECT WES_URLU, CASE WHEN COD_EMPR = 2 THEN abs((CAST(-9223372036854775807 AS BIGINT) + 1) - "
      "COD_EMPR) ELSE 0 END AS DES_BORD FROM GN_WEBSE ORDER BY COD_EMPR, TIP_SERV");
  // In the failing query, company 2 gives -9223372036854775806 - 2 = -9223372036854775808, the
  // lowest 64-bit integer, whose abs() overflows. Company 1 yields 0, so the first two rows are
  // fine.
  for (const QString& sql : {kWebse, failing}) {
    SCOPED_TRACE(sql.toStdString());
    auto ds = Make(sql);
    // With one row per packet, the first showing has exactly one row, and the failing query
    // delivers two packets before its error.
    ds->PacketRecords = 1;
    ds->ShowRowsWhileFetching = true;
    TDataSource source;
    source.SetDataSet(ds.get());
    // `told` counts the ordinary notifications of the source and the second link. It must still be
    // 0 whenever the grid is called, so early rows reach OnRowsFetched listeners alone.
    int told = 0, afterOpen = 0;
    source.OnStateChange = [&](TDataSource&) { ++told; };
    source.OnDataChange = [&](TDataSource&, TField*) { ++told; };
    ds->AfterOpen = [&](TDataSet&) { ++afterOpen; };
    TDataLink grid, other;
    grid.SetDataSource(&source);
    other.SetDataSource(&source);
    other.OnActiveChange = other.OnDataSetChange = [&] { ++told; };
    QStringList seen;  // what the grid saw each time: active, rows, first URL
    // Expected calls are "1 url1 1" (one row, its URL, record number 1) and then "cerrado": the
    // dataset shows as closed again before the open completes or fails.
    grid.OnRowsFetched = [&] {
      seen << (ds->Active() ? QStringLiteral("%1 %2 %3")
                                  .arg(ds->RecordCount())
                                  .arg(ds->FieldByName(QStringLiteral("WES_URLU"))->AsString())
                                  .arg(ds->RecNo())
                            : QStringLiteral("cerrado"));
      EXPECT_EQ(told, 0);
      EXPECT_EQ(afterOpen, 0);
    };
    if (sql == failing) {
      EXPECT_THROW(ds->Open(), rtl::EDatabaseError);
      EXPECT_FALSE(ds->Active());
      EXPECT_EQ(afterOpen, 0);
    } else {
      ds->Open();
      EXPECT_EQ(ds->RecordCount(), 3);
      EXPECT_EQ(afterOpen, 1);
      EXPECT_EQ(ds->FieldByName(QStringLiteral("WES_URLU"))->AsString(), QStringLiteral("url1"));
    }
    // PostgreSQL hands the server the whole result at once: there the error comes before any row.
    if (sql == failing && qgetenv("BRIVEL_TEST_ENGINE") == "pg")
      EXPECT_TRUE(seen.isEmpty());
    else
      EXPECT_EQ(seen, (QStringList{"1 url1 1", "cerrado"}));
    // Nothing is shown while the controls are disabled.
    ds->Close();
    // Cleared after Close(), so anything the close itself reported is not counted against the
    // quiet open.
    seen.clear();
    {
      TDisableControlsGuard quiet(*ds);
      if (sql == failing)
        EXPECT_THROW(ds->Open(), rtl::EDatabaseError);
      else
        ds->Open();
    }
    EXPECT_TRUE(seen.isEmpty());
  }
}

TEST_F(ClientDataSetTest, DataPacketFileKeepsRowsAndChangeLog) {
  Seed();
  auto ds = Make();
  ds->Open();
  ds->Edit();
  // Mixes an accented letter, markup characters, both quotes and U+0001, which XML 1.0 does not
  // allow even as a character reference. The file has to bring all of them back unchanged.
  ds->FieldByName(QStringLiteral("WES_URLU"))->SetAsString(QStringLiteral("línea\u0001<&>\"'"));
  ds->Post();
  ds->Next();
  ds->Delete();
  ds->Append();
  Fill(*ds, 5, QStringLiteral("E"), QStringLiteral("insertada"));
  ds->Post();
  const QString file = server.Dir() + QStringLiteral("/paquete.xml");
  ds->SaveToFile(file);

  auto loaded = Make();
  // Makes the dataset active without Open(): rows, old values and change log come from the file,
  // and the later ApplyUpdates() sends that log to the server.
  loaded->LoadFromFile(file);
  EXPECT_EQ(loaded->ChangeCount(), 3);
  ASSERT_EQ(loaded->RecordCount(), 3);
  EXPECT_EQ(loaded->FieldByName(QStringLiteral("WES_URLU"))->AsString(), QStringLiteral("línea\u0001<&>\"'"));
  EXPECT_EQ(loaded->FieldByName(QStringLiteral("WES_URLU"))->OldValue().toString(), QStringLiteral("url1"));
  EXPECT_EQ(loaded->ApplyUpdates(-1), 0);
  EXPECT_EQ(ServerUrls(), (QStringList{"línea\u0001<&>\"'", "url3", "insertada"}));

  // The change log comes back in the order it was made, so undoing it puts every row in place.
  auto again = Make();
  again->Open();
  again->Last();
  again->Delete();
  again->First();
  // Insert() places the row before the current one, here at the top, whereas Append() would add it
  // at the end. Undoing must remove it and return the deleted last row to its place.
  again->Insert();
  Fill(*again, 6, QStringLiteral("F"), QStringLiteral("primera"));
  again->Post();
  const QString second = server.Dir() + QStringLiteral("/orden.xml");
  again->SaveToFile(second);
  auto back = Make();
  back->LoadFromFile(second);
  back->CancelUpdates();
  QStringList urls;
  for (back->First(); !back->Eof(); back->Next())
    urls << back->FieldByName(QStringLiteral("WES_URLU"))->AsString();
  EXPECT_EQ(urls, (QStringList{"línea\u0001<&>\"'", "url3", "insertada"}));

  // A broken file changes nothing.
  QFile broken(file);
  // WriteOnly truncates the packet file saved earlier. The new content breaks off inside a row and
  // has "x" where an integer belongs.
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
  broken.write(
      "<DATAPACKET version=\"1\"><FIELDS><FIELD name=\"A\" type=\"integer\"/></FIELDS><ROWS><ROW><V>x</V>");
  broken.close();
  EXPECT_THROW(loaded->LoadFromFile(file), rtl::EInOutError);
  EXPECT_TRUE(loaded->Active());
  // The rows loaded before the failed attempt are still there, so a load must not discard the old
  // content until the new file has been read.
  EXPECT_EQ(loaded->RecordCount(), 3);
  EXPECT_THROW(loaded->LoadFromFile(server.Dir() + QStringLiteral("/no-existe.xml")), rtl::EInOutError);
}

}  // namespace

namespace {

// Counts the GetRecords calls a session answers.
class CallCounter final : public brivel::wire::IAppServer {
 public:
  // Owns the wrapped session but only refers to the counter, so every session of the connection
  // adds to the same total.
  CallCounter(std::unique_ptr<brivel::wire::IAppServer> inner, int& calls)
      : inner_(std::move(inner)), calls_(calls) {}
  void GetRecords(const brivel::wire::GetRecordsRequest& request,
                  const std::function<void(const brivel::wire::RecordPacket&)>& onPacket) override {
    ++calls_;
    inner_->GetRecords(request, onPacket);
  }
  void GetRecordBytes(const brivel::wire::GetRecordsRequest& request,
                      const std::function<void(std::string_view)>& onPacket) override {
    // Both fetch entry points count, so the total does not depend on whether the client asks for
    // decoded packets or raw bytes.
    ++calls_;
    inner_->GetRecordBytes(request, onPacket);
  }
  brivel::wire::ApplyReply ApplyUpdates(const brivel::wire::ApplyRequest& request) override {
    return inner_->ApplyUpdates(request);
  }
  brivel::wire::InvokeReply Invoke(const brivel::wire::InvokeRequest& request) override {
    return inner_->Invoke(request);
  }

 private:
  std::unique_ptr<brivel::wire::IAppServer> inner_;
  int& calls_;
};

// A server whose per-call result limit is a few packets' worth.
class PagedFetchTest : public ClientDataSetTest {
 protected:
  static constexpr qint64 kLimit = 256 << 10;
  PagedFetchTest()
      : ClientDataSetTest([](brivel::appserver::ServerSettings& s) { s.maxResultBytes = kLimit; }) {}
  // Replaces the base SetUp() instead of extending it: the connector is set once, with the
  // counting wrapper around each session.
  void SetUp() override {
    server.Attach(connection, [this](std::unique_ptr<brivel::wire::IAppServer> session) {
      return std::make_unique<CallCounter>(std::move(session), calls);
    });
  }
  int calls = 0;
};

}  // namespace

TEST_F(PagedFetchTest, AResultAboveTheCallLimitOpensWholeThroughSeveralCalls) {
  Seed();
  // 3^8 rows of about 100 bytes, in order: each row is its index written in base 3.
  const QString eight = QStringLiteral(
      "SELECT A.WES_URLU U1, B.WES_URLU U2, C.WES_URLU U3, D.WES_URLU U4, E.WES_URLU U5, F.WES_URLU U6, "
      "G.WES_URLU U7, H.WES_URLU U8, 'relleno de la fila con acentos: año, camión' RELL "
      "FROM GN_WEBSE A, GN_WEBSE B, GN_WEBSE C, GN_WEBSE D, GN_WEBSE E, GN_WEBSE F, GN_WEBSE G, GN_WEBSE H "
      "ORDER BY 1, 2, 3, 4, 5, 6, 7, 8");
  struct Case {
    const char* name;
    int packetRecords;
  };
  // 0 leaves the packet size to the server; the other two cases cut packets far below and well
  // above one row.
  const Case cases[] = {{"server's packets", 0}, {"one row per packet", 1}, {"packets of 700 rows", 700}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Seeding and the previous cases went through the same counter.
    calls = 0;
    auto ds = Make(eight);
    ds->PacketRecords = c.packetRecords;
    ds->Open();
    ASSERT_EQ(ds->RecordCount(), 6561);
    EXPECT_GT(calls, 2);  // about 650 KiB through calls of 256 KiB at most
    int index = 0;
    // Column 0 is the highest base-3 digit, column 7 the lowest. For index 5 (00000012), column 6
    // divides once: 5 / 3 = 1, url2; column 7 does not divide: 5 % 3 = 2, url3. A row lost or
    // repeated between calls shifts every later index and fails here.
    for (ds->First(); !ds->Eof(); ds->Next(), ++index) {
      for (int col = 0; col < 8; ++col) {
        int digit = index;
        for (int k = col; k < 7; ++k) digit /= 3;
        const QString want = QStringLiteral("url%1").arg(digit % 3 + 1);
        ASSERT_EQ(ds->Fields()[col]->AsString(), want) << "row " << index << " column " << col;
      }
    }
    EXPECT_EQ(index, 6561);
    EXPECT_EQ(ds->FieldByName(QStringLiteral("RELL"))->AsString(),
              QStringLiteral("relleno de la fila con acentos: año, camión"));
  }
  // A single row above the limit cannot be split: the clear refusal, as without paging.
  auto wide = Make(QStringLiteral("SELECT '%1' AS WES_URLU FROM GN_WEBSE").arg(QString(kLimit, 'x')));
  // The text alone is 262144 characters, the entire limit, so with anything added around it the
  // row cannot fit in one call.
  try {
    wide->Open();
    ADD_FAILURE() << "a row above the call limit opened";
  } catch (const rtl::EDatabaseError& e) {
    EXPECT_TRUE(e.Message().startsWith(QStringLiteral("El resultado supera el máximo")))
        << e.Message().toStdString();
  }
  EXPECT_FALSE(wide->Active());
}
