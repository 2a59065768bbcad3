// The integration-service settings screen (libKGnWebse.so) loaded as the host loads it, on the
// real server (SQLite, and PostgreSQL under the pg label): edits, deletions and inserts through
// its widgets and the change log's rows, group delete and group update by record and by
// statement, copy and paste, the permission letters, and errors reaching the error library.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "platform/Application.h"
#include "platform/ScriptedDesktopServices.h"
#include "platform/WindowHandles.h"
#include "platform/db/TClientDataSet.h"
#include "platform/db/TDCOMConnection.h"
#include "tests/data/ServerDb.h"

namespace {

using LoadWFn = HWND (*)(const char16_t*, const char16_t*, const char16_t*, const char16_t*, const char16_t*,
                         const char16_t*, const char16_t*, const char16_t*, const char16_t*);
using VoidFn = void (*)();

// The pointer leads into the string's own buffer and is valid only while that string lives. A
// temporary passed straight into a call is fine, since it lasts until the call has returned;
// storing the result would leave it dangling.
const char16_t* U(const QString& text) {
  return reinterpret_cast<const char16_t*>(text.utf16());
}

// Several passes, because handling one event can post others that a single pass might leave
// waiting.
void Pump() {
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

// Nine permission letters, all granted; tests that are not about permissions use it.
const QString kAll = QStringLiteral("SSSSSSSSS");

// Runs the screen from its shared library against an in-process server with its own database for
// each test. Show logs a user in, Query or SetWhere decides what the dataset asks for, and Click,
// Trigger and Type act as the user would. Answers to dialogs must be queued before the action that
// opens them.
class SettingsScreen : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const QString path = qEnvironmentVariable("BRIVEL_LIB_DIR") + QStringLiteral("/libKGnWebse.so");
    // Loaded once and shared by the tests. RTLD_NOW makes a missing symbol fail here, with its
    // name in dlerror, instead of in the middle of a test; RTLD_LOCAL keeps the library's symbols
    // from serving others loaded later.
    library_ = dlopen(path.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library_, nullptr) << dlerror();
  }

  void SetUp() override {
    // Checked again for each test, so that none goes on to look up entry points through a null
    // handle.
    ASSERT_NE(library_, nullptr);
    // Settings and files go to this test's temporary directory, away from those of the user
    // running the tests.
    qputenv("BRIVEL_ROOT", dir_.filePath(QStringLiteral("root")).toUtf8());
    qputenv("XDG_CONFIG_HOME", dir_.filePath(QStringLiteral("config")).toUtf8());
    // With the variable gone, the station name can come from the scripted desktop below; the log
    // rows are later checked for it.
    qunsetenv("COMPUTERNAME");
    desktop_ = std::make_unique<brivel::ScopedDesktopServices<brivel::ScriptedDesktopServices>>();
    (*desktop_)->SetComputerName(QStringLiteral("ESTACION-9"));
    (*desktop_)->SetIPv4Addresses({QStringLiteral("10.1.1.9")});
    // The application object is global to the process and could still carry the state of an
    // earlier test.
    Application().ResetTerminated();
    Application().SetTag(0);
    db_ = std::make_unique<brivel::testing::ServerDb>();
    db_->SeedWebse();
    // Connections opened by the screen reach a server in this process over the test's database.
    // The connector captures the fixture, so it has to be removed before the fixture's database
    // goes.
    TDCOMConnection::DefaultConnector() =
        [this](const TConnectTarget& target) -> std::unique_ptr<brivel::wire::IAppServer> {
      return std::make_unique<brivel::appserver::LocalAppServer>(db_->Core(), target.classId, target.progId);
    };
  }

  // The order matters: the screen is unloaded while its connector, database and desktop services
  // still exist, then the connector goes, and only then the database it refers to. A test that
  // unloads the screen itself sets screen_ to null so that it is not unloaded twice.
  void TearDown() override {
    if (screen_) reinterpret_cast<VoidFn>(dlsym(library_, "KOpUnLoadDll"))();
    screen_ = nullptr;
    TDCOMConnection::DefaultConnector() = nullptr;
    db_.reset();
    desktop_.reset();
  }

  // Loads the screen for a user of type C in company 1 with these nine letters.
  void Show(const QString& user, const QString& letters) {
    // The user has to exist before the library logs in with it. The same letters are also sent in
    // the user type, after the "1C" prefix, so the stored and the passed rights agree.
    db_->AddUser(user, letters);
    auto load = reinterpret_cast<LoadWFn>(dlsym(library_, "KOpLoadDllW"));
    const QString none;
    HWND handle = load(nullptr, U(QStringLiteral("DCOM")), U(QStringLiteral("1")), U(none), U(user),
                       U(QStringLiteral("clave-") + user), U(QStringLiteral("1C") + letters), U(none),
                       U(QStringLiteral("1.0.0;2026-12-01")));
    // The library returns a window handle, which is mapped back to its widget so that the tests
    // can look up children by name.
    screen_ = WidgetOf(handle);
    ASSERT_NE(screen_, nullptr);
    screen_->resize(1000, 700);
    screen_->show();
    Pump();
    ASSERT_NE(DataSet(), nullptr);
  }

  // Found by object name as a QObject, because a dataset is not a widget, and null when the name
  // or the type does not match.
  TClientDataSet* DataSet() const {
    return dynamic_cast<TClientDataSet*>(screen_->findChild<QObject*>(QStringLiteral("SClntDtStGnWebse")));
  }
  // The settings of company 1, as the QBE button would ask for them.
  void Query() {
    // The fixed order makes the row positions the same on both databases.
    SetWhere(QStringLiteral(" WHERE COD_EMPR = 1 ORDER BY TIP_SERV"));
    DataSet()->Open();
    Pump();
  }
  // The screen's select list and table, followed by `rest`; the dataset is left closed.
  void SetWhere(const QString& rest) {
    // The dataset is closed first because its command text is about to change. The text is cut
    // just after "FROM GN_WEBSE", which is 13 characters long, so each call replaces the earlier
    // condition instead of adding to it. The current text must contain that table reference.
    TClientDataSet* ds = DataSet();
    ds->Close();
    QString base = ds->CommandText();
    base.truncate(base.indexOf(QStringLiteral("FROM GN_WEBSE")) + 13);
    ds->SetCommandText(base + rest);
  }
  // Null when no child has both this name and this type; Click, Trigger and Type assert on it to
  // report the missing name.
  template <class T = QWidget>
  T* Child(const char* name) const {
    return screen_->findChild<T*>(QString::fromLatin1(name));
  }
  void Click(const char* name) {
    auto* button = Child<QAbstractButton>(name);
    ASSERT_NE(button, nullptr) << name;
    ASSERT_TRUE(button->isEnabled()) << name;
    button->click();
    Pump();
  }
  // Unlike Click, this does not check that the command is enabled, because the permission test
  // reaches for commands the user may not run.
  void Trigger(const char* name) {
    auto* action = Child<QAction>(name);
    ASSERT_NE(action, nullptr) << name;
    action->trigger();
    Pump();
  }
  void Type(const char* edit, const QString& text) {
    auto* box = Child<QLineEdit>(edit);
    ASSERT_NE(box, nullptr) << edit;
    box->setFocus();
    // With the old text selected, the first key typed replaces it.
    box->selectAll();
    QTest::keyClicks(box, text);
    Pump();
  }
  // Fills the group update's grid: the search finds the row, the value goes into it, "Si" confirms.
  void QueueGrid(const QString& search, const QString& value, int* foundRow = nullptr) {
    (*desktop_)->QueueModal([search, value, foundRow](QWidget& form) {
      auto* grid = form.findChild<QTableWidget*>(QStringLiteral("StrngGrdUpdate"));
      // Typing into the search box moves the grid's current row to the match, and the value goes
      // into that row.
      QTest::keyClicks(form.findChild<QLineEdit*>(QStringLiteral("EdtCampos")), search);
      // Written when the dialog runs, not when it is queued, so the caller's variable has to live
      // until then.
      if (foundRow) *foundRow = grid->currentRow();
      grid->item(grid->currentRow(), 3)->setText(value);
      form.findChild<QPushButton*>(QStringLiteral("BtnSi"))->click();
      return static_cast<QDialog&>(form).result();
    });
  }
  // Ordered by time and then by type descending, so an edit ("E") comes before a deletion ("D")
  // stamped with the same time. Each row holds type, user, table, text, address and station, in
  // that order.
  QList<QVariantList> LogRows() {
    return db_->Rows(QStringLiteral(
        "SELECT LOG_TIPO, LOG_USUA, LOG_TABL, LOG_REGI, LOG_IPCL, LOG_MAQU FROM GN_LOGBO ORDER BY LOG_FECH, "
        "LOG_TIPO DESC"));
  }
  // After a group update the grid shows the same rows, as stored now, with its columns as they were.
  void ExpectGridShowsTheUpdate(const QString& field, const QString& value) {
    // Checks the dataset first and the grid's model after it, since either could be stale alone.
    // Values are trimmed because a fixed-width column comes back padded with blanks.
    TClientDataSet* ds = DataSet();
    ASSERT_TRUE(ds->Active());
    EXPECT_EQ(ds->RecordCount(), 2);
    for (ds->First(); !ds->Eof(); ds->Next()) EXPECT_EQ(ds->FieldByName(field)->AsString().trimmed(), value);
    auto* grid = Child<QTableView>("DBGFrm");
    ASSERT_NE(grid, nullptr);
    ASSERT_GT(grid->model()->columnCount(), 3);
    EXPECT_EQ(grid->model()->rowCount(), 2);
    // A column that was reset or collapsed by the reload would fall under 20 pixels; hidden ones
    // are left out.
    for (int c = 0; c < grid->model()->columnCount(); ++c)
      if (!grid->isColumnHidden(c)) EXPECT_GE(grid->columnWidth(c), 20) << c;
  }
  // Counts straight in the database, so it sees only what was really stored and not what the
  // screen still holds.
  int Count(const QString& where) {
    return db_->Scalar(QStringLiteral("SELECT COUNT(*) FROM GN_WEBSE WHERE ") + where).toInt();
  }

  // One temporary directory per test object, removed with it.
  QTemporaryDir dir_;
  std::unique_ptr<brivel::ScopedDesktopServices<brivel::ScriptedDesktopServices>> desktop_;
  std::unique_ptr<brivel::testing::ServerDb> db_;
  // Null means that no screen is loaded; TearDown decides by it whether to unload.
  QWidget* screen_ = nullptr;
  // Static because the library outlives the single tests.
  static inline void* library_ = nullptr;
};

// One record is edited and deleted and another is inserted; the log must then hold two rows, not
// three.
TEST_F(SettingsScreen, EditAndDeleteLeaveLogRowsAndAnInsertNone) {
  Show(QStringLiteral("WEB"), kAll);
  Query();
  TClientDataSet* ds = DataSet();
  ASSERT_TRUE(ds->Locate(QStringLiteral("TIP_SERV"), QStringLiteral("A")));
  Click("SpeedButton1");  // the detail area
  Type("DBEdtWES_URLU", QStringLiteral("http://nueva/a"));
  Click("nbPost");
  // Besides the new value, posting has stamped the user, the time and the state "M" for a
  // modification. The insert below gets "A" instead.
  EXPECT_EQ(
      Count(QStringLiteral(
          "WES_URLU = 'http://nueva/a' AND ACT_HORA IS NOT NULL AND ACT_USUA = 'WEB' AND ACT_ESTA = 'M'")),
      1);
  (*desktop_)->QueueAnswer(brivel::MsgResult::Ok);  // "Eliminar Registro ?"
  Click("nbDelete");
  // Company 1 started with two settings.
  EXPECT_EQ(Count(QStringLiteral("COD_EMPR = 1")), 1);
  Click("nbInsert");
  Type("DBEdtCOD_EMPR", QStringLiteral("1"));
  Type("DBEdtTIP_SERV", QStringLiteral("P"));
  // The audit edits are read-only: posting fills them.
  Click("nbPost");
  EXPECT_EQ(Count(QStringLiteral("TIP_SERV = 'P' AND ACT_USUA = 'WEB' AND ACT_ESTA = 'A'")), 1);
  EXPECT_TRUE((*desktop_)->MessageTexts().filter(QStringLiteral("Error")).isEmpty())
      << (*desktop_)->MessageTexts().join(u'|').toStdString();

  const QList<QVariantList> rows = LogRows();
  ASSERT_EQ(rows.size(), 2);
  EXPECT_EQ(rows[0][0].toString(), QStringLiteral("E"));
  EXPECT_EQ(rows[0][1].toString(), QStringLiteral("WEB"));
  EXPECT_EQ(rows[0][2].toString(), QStringLiteral("GN_WEBSE"));
  const QString edit = rows[0][3].toString();
  // An edit is logged field by field with its old and new values, a line for each. Fields that did
  // not change are listed too, as the company below shows.
  EXPECT_TRUE(edit.contains(
      QStringLiteral("Dirección del Servicio: Anterior = http://uno/a, Actual = http://nueva/a\r\n")))
      << edit.toStdString();
  EXPECT_TRUE(edit.contains(QStringLiteral("Empresa: Anterior = 1, Actual = 1")));
  EXPECT_TRUE(edit.contains(QStringLiteral("Hora: Anterior = , Actual = ")));  // stamped before the row
  EXPECT_EQ(rows[0][4].toString(), QStringLiteral("10.1.1.9"));
  EXPECT_EQ(rows[0][5].toString(), QStringLiteral("ESTACION-9"));
  EXPECT_EQ(rows[1][0].toString(), QStringLiteral("D"));
  // A deletion lists plain values, as there is no new one to compare.
  EXPECT_TRUE(rows[1][3].toString().contains(QStringLiteral("Tipo de Servicio = A\r\n")));
}

// Both group commands run as one SQL statement here, and each leaves a single log row holding the
// statement instead of a row per record.
TEST_F(SettingsScreen, GroupUpdateAndDeleteByStatement) {
  Show(QStringLiteral("WEB"), kAll);
  Query();
  int found = -1;
  // The apostrophe checks the quoting: the value is typed with one, stored with one, and written
  // doubled inside the SQL text.
  QueueGrid(QStringLiteral("direcc"), QStringLiteral("http://o'neil/g"), &found);
  (*desktop_)->QueueAnswer(brivel::MsgResult::Ok);
  Trigger("LogGeneral2");
  EXPECT_EQ(found, 3);  // TIP_SERV, WES_WSDL, then "Dirección del Servicio"
  EXPECT_EQ(Count(QStringLiteral("COD_EMPR = 1 AND WES_URLU = 'http://o''neil/g' AND ACT_USUA = 'WEB' AND "
                                 "ACT_ESTA = 'M' AND ACT_HORA IS NOT NULL")),
            2);
  // The setting of the other company must keep its value, which shows that the statement carried
  // the screen's condition.
  EXPECT_EQ(Count(QStringLiteral("COD_EMPR = 2 AND WES_URLU = 'http://dos/g'")), 1);
  ExpectGridShowsTheUpdate(QStringLiteral("WES_URLU"), QStringLiteral("http://o'neil/g"));

  // Opens the query again so that the deletion starts from rows as they are stored now.
  Query();
  (*desktop_)->QueueAnswer(brivel::MsgResult::Yes);
  Trigger("LogGeneral1");
  EXPECT_EQ(Count(QStringLiteral("COD_EMPR = 1")), 0);
  EXPECT_EQ(Count(QStringLiteral("COD_EMPR = 2")), 1);
  const QList<QVariantList> rows = LogRows();
  ASSERT_EQ(rows.size(), 2);
  EXPECT_EQ(rows[0][0].toString(), QStringLiteral("E"));
  EXPECT_EQ(rows[0][2].toString(), QStringLiteral("GN_WEBSE"));
  // The time stays a parameter in the logged text, and only the start is compared.
  EXPECT_TRUE(
      rows[0][3].toString().startsWith(QStringLiteral("UPDATE GN_WEBSE SET WES_URLU = 'http://o''neil/g', "
                                                      "ACT_USUA = 'WEB', ACT_HORA = :P_ACT_HORA")))
      << rows[0][3].toString().toStdString();
  EXPECT_EQ(rows[1][0].toString(), QStringLiteral("D"));
  // The query ended in ORDER BY TIP_SERV, which the statement leaves out; only the condition
  // carries over.
  EXPECT_EQ(rows[1][3].toString(), QStringLiteral("DELETE \nGN_WEBSE WHERE COD_EMPR = 1"));
}

// Group commands turn the screen's query into a statement. When the query has no condition, or has
// a clause the statement cannot express, both commands must stop with a message before asking
// anything.
TEST_F(SettingsScreen, GroupStatementsRefuseAQueryTheyCannotReproduce) {
  Show(QStringLiteral("WEB"), kAll);
  struct Case {
    const char* what;
    QString rest;  // after "FROM GN_WEBSE"
    QString message;
  };
  // The placeholder takes the name of the clause that was found, such as GROUP BY or LIMIT.
  const QString grouped =
      QStringLiteral("La operación en grupo no puede traducir fielmente una consulta con %1.");
  const QString none = QStringLiteral(
      "La consulta principal no tiene condición: la operación en grupo alcanzaría toda la tabla.");
  // In the comment case the condition is all inside the SQL comment, which ends at the line break,
  // so the WHERE is as empty as in the first case. Running it would reach the whole table.
  const std::vector<Case> cases = {
      {"where vacio", QStringLiteral(" WHERE"), none},
      {"where con un comentario", QStringLiteral(" WHERE -- COD_EMPR = 1\n ORDER BY TIP_SERV"), none},
      {"sin where", QStringLiteral(" ORDER BY TIP_SERV"), none},
      {"grupos con mas de cinco filas",
       QStringLiteral(" WHERE COD_EMPR = 1 GROUP BY COD_EMPR, TIP_SERV HAVING COUNT(*) > 5"),
       grouped.arg(QStringLiteral("GROUP BY"))},
      {"limite", QStringLiteral(" WHERE COD_EMPR = 1 ORDER BY TIP_SERV LIMIT 1"),
       grouped.arg(QStringLiteral("LIMIT"))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The dataset stays closed: the commands are judged by the query's text alone.
    SetWhere(c.rest);
    (*desktop_)->ClearRecords();
    // No answer is queued: a question or the grid would be an unexpected dialog.
    Trigger("LogGeneral1");
    Trigger("LogGeneral2");
    // One message for each command, with the same words.
    EXPECT_EQ((*desktop_)->MessageTexts(), (QStringList{c.message, c.message}));
    EXPECT_TRUE((*desktop_)->ModalForms().isEmpty());
    // The three seeded settings are all there, and the log check below shows that no attempt was
    // recorded.
    EXPECT_EQ(Count(QStringLiteral("1 = 1")), 3);
    EXPECT_EQ(db_->Scalar(QStringLiteral("SELECT COUNT(*) FROM GN_LOGBO")).toInt(), 0);
  }
}

// The screen shows three rows while the database has only two of them left, so the statement would
// reach a different set from the one the user confirmed.
TEST_F(SettingsScreen, GroupStatementsTouchOnlyTheRowsTheScreenShows) {
  Show(QStringLiteral("WEB"), kAll);
  Query();
  ASSERT_EQ(DataSet()->RecordCount(), 2);
  // Another workstation adds a row of the same condition after the query.
  db_->Exec(
      QStringLiteral("INSERT INTO GN_WEBSE (ACT_USUA, ACT_ESTA, COD_EMPR, TIP_SERV, WES_URLU) "
                     "VALUES ('OTRO', 'A', 1, 'P', 'http://otra/p')"));
  struct Case {
    const char* action;
    std::function<void()> answers;
    std::function<bool()> kept;  // whether the statement's change is in the database
  };
  // The deletion comes last, and each case checks its own trace: the new address for the update,
  // an empty company for the delete.
  const std::vector<Case> cases = {
      {"LogGeneral2",
       [&] {
         QueueGrid(QStringLiteral("direcc"), QStringLiteral("http://nueva"));
         (*desktop_)->QueueAnswer(brivel::MsgResult::Ok);
       },
       [&] { return Count(QStringLiteral("WES_URLU = 'http://nueva'")) > 0; }},
      {"LogGeneral1", [&] { (*desktop_)->QueueAnswer(brivel::MsgResult::Yes); },
       [&] { return Count(QStringLiteral("COD_EMPR = 1")) == 0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    Query();
    // Now the added row is on screen as well: two seeded and one from the other workstation.
    ASSERT_EQ(DataSet()->RecordCount(), 3);
    // Removed behind the screen's back, so the condition now matches 2 records against the 3
    // shown, the two numbers the error text must name.
    db_->Exec(QStringLiteral("DELETE FROM GN_WEBSE WHERE TIP_SERV = 'P'"));
    (*desktop_)->ClearRecords();
    c.answers();
    Trigger(c.action);
    // The user was asked and confirmed before the server refused.
    EXPECT_EQ((*desktop_)->PendingAnswers(), 0u);
    const auto& shown = (*desktop_)->Messages();
    ASSERT_FALSE(shown.empty());
    // The statement goes out with the three rows shown: the server refuses it and nothing changes.
    const brivel::MessageBoxRequest& error = shown.back().request;
    EXPECT_EQ(error.icon, brivel::MsgIcon::Error);
    EXPECT_TRUE(error.text.contains(QStringLiteral("alcanzaría 2 registros, pero la pantalla muestra 3")))
        << error.text.toStdString();
    EXPECT_FALSE(c.kept());
    // Put back so that the next case also begins with three rows.
    db_->Exec(
        QStringLiteral("INSERT INTO GN_WEBSE (ACT_USUA, ACT_ESTA, COD_EMPR, TIP_SERV, WES_URLU) "
                       "VALUES ('OTRO', 'A', 1, 'P', 'http://otra/p')"));
  }
}

// Works through the rows one at a time, so the log gets a row per record where the statement mode
// leaves one in all.
TEST_F(SettingsScreen, GroupUpdateAndDeleteRowByRow) {
  Show(QStringLiteral("WEB"), kAll);
  Query();
  QueueGrid(QStringLiteral("nombre"), QStringLiteral("nuevo"));
  (*desktop_)->QueueAnswer(brivel::MsgResult::Ok);
  Trigger("LogRegistro2");
  EXPECT_EQ(Count(QStringLiteral("COD_EMPR = 1 AND WES_SERV = 'nuevo'")), 2);
  // Stamped as modified by its user, as the statement mode stamps them.
  EXPECT_EQ(
      Count(QStringLiteral("COD_EMPR = 1 AND WES_SERV = 'nuevo' AND ACT_ESTA = 'M' AND ACT_USUA = 'WEB'")),
      2);
  ExpectGridShowsTheUpdate(QStringLiteral("WES_SERV"), QStringLiteral("nuevo"));
  Query();
  // Three answers for two records: one for the selection and one for each row.
  for (int i = 0; i < 3; ++i)
    (*desktop_)->QueueAnswer(brivel::MsgResult::Ok);  // the selection, then each row
  Trigger("LogRegistro1");
  EXPECT_EQ(Count(QStringLiteral("COD_EMPR = 1")), 0);
  QStringList kinds;
  for (const QVariantList& row : LogRows()) kinds << row[0].toString();
  // Two edits and then two deletions, one per record of company 1.
  EXPECT_EQ(kinds, (QStringList{"E", "E", "D", "D"}));
}

// The first paste happens with nothing copied and the second after a copy. Both must stamp the new
// record with the current user and time, not those of the copied one.
TEST_F(SettingsScreen, CopyAndPasteStampTheAuditFields) {
  Show(QStringLiteral("WEB"), kAll);
  Query();
  TClientDataSet* ds = DataSet();
  // Without a copy: a new record with only the audit fields stamped.
  Click("SpeedButton4");
  ASSERT_EQ(ds->State(), TDataSetState::dsInsert);
  EXPECT_EQ(ds->FieldByName(QStringLiteral("ACT_USUA"))->AsString().trimmed(), QStringLiteral("WEB"));
  EXPECT_EQ(ds->FieldByName(QStringLiteral("ACT_ESTA"))->AsString(), QStringLiteral("A"));
  EXPECT_TRUE(ds->FieldByName(QStringLiteral("WES_URLU"))->IsNull());
  // Drops the pending insert so that Locate can move to another record.
  Click("nbCancel");
  ASSERT_TRUE(ds->Locate(QStringLiteral("TIP_SERV"), QStringLiteral("A")));
  Click("SpeedButton2");
  Click("SpeedButton4");
  ASSERT_EQ(ds->State(), TDataSetState::dsInsert);
  EXPECT_EQ(ds->FieldByName(QStringLiteral("ACT_USUA"))->AsString().trimmed(), QStringLiteral("WEB"));
  EXPECT_EQ(ds->FieldByName(QStringLiteral("ACT_ESTA"))->AsString(), QStringLiteral("A"));
  // The stamp is the moment of the paste, so it is compared with the clock and allowed a minute of
  // difference.
  EXPECT_LE(
      qAbs(ds->FieldByName(QStringLiteral("ACT_HORA"))->AsDateTime().secsTo(QDateTime::currentDateTime())),
      60);
  EXPECT_EQ(ds->FieldByName(QStringLiteral("WES_URLU"))->AsString(), QStringLiteral("http://uno/a"));
  // The copy still has the key of its source, company 1 and type A; without another type the post
  // would be refused.
  ds->FieldByName(QStringLiteral("TIP_SERV"))->SetAsString(QStringLiteral("C"));
  Click("nbPost");
  EXPECT_EQ(Count(QStringLiteral("TIP_SERV = 'C' AND WES_URLU = 'http://uno/a' AND ACT_USUA = 'WEB'")), 1);
}

// A refused insert returns to the screen as an edit. When it is posted again it has to be treated
// as the insert it still is, without an edit row in the log.
TEST_F(SettingsScreen, APasteRefusedForItsKeyAndCorrectedLogsNoChangeOfARecordThatNeverExisted) {
  Show(QStringLiteral("WEB"), kAll);
  Query();
  TClientDataSet* ds = DataSet();
  ASSERT_TRUE(ds->Locate(QStringLiteral("TIP_SERV"), QStringLiteral("A")));
  Click("SpeedButton2");
  Click("SpeedButton4");  // the copy keeps company 1 and type A: a key the table has
  ASSERT_EQ(ds->State(), TDataSetState::dsInsert);
  bool asked = false;
  (*desktop_)->QueueModal([&asked](QWidget& form) {
    // Records that the dialog that appeared was the reconcile form and not another one.
    asked = form.objectName() == QLatin1String("ReconcileErrorForm");
    form.findChild<QAbstractButton*>(QStringLiteral("RBCorrect"))->click();
    return brivel::mrOk;
  });
  Click("nbPost");
  EXPECT_TRUE(asked);
  EXPECT_EQ(Count(QStringLiteral("COD_EMPR = 1 AND TIP_SERV = 'A'")), 1);
  // The refused record comes back for editing; the user corrects its key and posts it again.
  ASSERT_EQ(ds->State(), TDataSetState::dsEdit);
  Click("SpeedButton1");  // the detail area
  Type("DBEdtTIP_SERV", QStringLiteral("Z"));
  Click("nbPost");
  // State "A" shows it was stored as a new record, not as a modification.
  EXPECT_EQ(Count(QStringLiteral("COD_EMPR = 1 AND TIP_SERV = 'Z' AND ACT_ESTA = 'A'")), 1);
  EXPECT_EQ(Count(QStringLiteral("COD_EMPR = 1 AND TIP_SERV = 'A'")), 1);
  // The record never existed on the server: there is no change of it to log.
  EXPECT_TRUE(LogRows().isEmpty()) << LogRows().value(0).value(3).toString().toStdString();
}

// The first part checks which commands the letters hide, the second that the commands refuse when
// they are triggered all the same.
TEST_F(SettingsScreen, PermissionLettersHideOrRefuse) {
  struct Case {
    const char* letters;
    bool delGroup, delRecord, delGeneral, updGroup, updRecord, updGeneral;
  };
  // The third case differs from the first only in letters 7 and 9, and exactly the two commands by
  // statement disappear. In the second no group command is left, so both submenus are hidden as
  // well.
  for (const Case& c : {Case{"SSSSSSSSS", true, true, true, true, true, true},
                        Case{"SSNSSNNNN", false, false, false, false, false, false},
                        Case{"SSSSSSNSN", true, true, false, true, true, false}}) {
    SCOPED_TRACE(c.letters);
    // The cases share one database, so each needs its own user; the first seven letters already
    // differ between the three.
    Show(QStringLiteral("U") + QString::fromLatin1(c.letters).left(7), QString::fromLatin1(c.letters));
    // A submenu is shown or hidden through the action that represents it in its parent menu.
    EXPECT_EQ(Child<QMenu>("BorradoenGrupo1")->menuAction()->isVisible(), c.delGroup);
    EXPECT_EQ(Child<QAction>("LogRegistro1")->isVisible(), c.delRecord);
    EXPECT_EQ(Child<QAction>("LogGeneral1")->isVisible(), c.delGeneral);
    EXPECT_EQ(Child<QMenu>("ActualizacionenGrupo1")->menuAction()->isVisible(), c.updGroup);
    EXPECT_EQ(Child<QAction>("LogRegistro2")->isVisible(), c.updRecord);
    EXPECT_EQ(Child<QAction>("LogGeneral2")->isVisible(), c.updGeneral);
    reinterpret_cast<VoidFn>(dlsym(library_, "KOpUnLoadDll"))();
    // Keeps TearDown from unloading again if the next Show fails.
    screen_ = nullptr;
  }
  // Without the rights, the commands refuse even when reached.
  Show(QStringLiteral("SINDER"), QStringLiteral("SSNSSNNSS"));
  Query();
  (*desktop_)->ClearRecords();
  Trigger("LogGeneral1");
  Trigger("LogRegistro1");
  Trigger("LogGeneral2");
  Trigger("LogRegistro2");
  // In the order of the triggers above: two refused deletions, then two refused updates.
  EXPECT_EQ((*desktop_)->MessageTexts(),
            (QStringList{QStringLiteral("Usuario No Tiene Permiso De Borrado"),
                         QStringLiteral("Usuario No Tiene Permiso De Borrado"),
                         QStringLiteral("Usuario No Tiene Permiso De Actualización en Grupo"),
                         QStringLiteral("Usuario No Tiene Permiso De Actualización en Grupo")}));
  EXPECT_EQ(Count(QStringLiteral("1 = 1")), 3);
  EXPECT_EQ(db_->Scalar(QStringLiteral("SELECT COUNT(*) FROM GN_LOGBO")).toInt(), 0);
}

// Three failures from different places: the server, the conversion of a typed value, and the
// screen's own check of the query. Each must arrive with its own text, kind and exception class.
TEST_F(SettingsScreen, ErrorsReachTheErrorLibraryWithTheirKind) {
  Show(QStringLiteral("WEB"), kAll);
  Query();
  struct Case {
    const char* what;
    std::function<void()> act;
    // Only the start of the message, since the server's own words may follow it.
    QString text;
    QString kind;
    QString errorClass;
  };
  const std::vector<Case> cases = {
      {"servidor",
       [&] {
         // A condition the database cannot run: the server's refusal is a database error.
         SetWhere(QStringLiteral(" WHERE NO_EXISTE = 1"));
         (*desktop_)->QueueAnswer(brivel::MsgResult::Yes);
         // The Yes is queued first because the deletion asks before it goes to the server, and the
         // failure comes after that.
         Trigger("LogGeneral1");
       },
       QStringLiteral("Error al borrar los Registros seleccionados: "), QStringLiteral("(D)"),
       QStringLiteral("rtl::EDatabaseError")},
      {"conversion",
       [&] {
         // Restores a valid condition, as the case before left one the database cannot run.
         Query();
         // The field is numeric, so the word is refused when the grid is accepted. No confirmation
         // is queued, because none is reached.
         QueueGrid(QStringLiteral("secuencial"), QStringLiteral("doce"));
         Trigger("LogGeneral2");
       },
       QStringLiteral("El valor 'doce' del campo CAS_CONT no es un número"), QStringLiteral("(C)"),
       QStringLiteral("rtl::EConvertError")},
      {"consulta de varias tablas",
       [&] {
         // Appended right after "FROM GN_WEBSE", this gives that table the alias W and joins a
         // second table, which the update command does not accept.
         SetWhere(QStringLiteral(" W, GN_EMPRE E WHERE W.COD_EMPR = E.COD_EMPR"));
         Trigger("LogGeneral2");
       },
       QStringLiteral("La consulta principal debe ser de una única tabla."), QStringLiteral("(X)"),
       QStringLiteral("rtl::Exception")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    (*desktop_)->ClearRecords();
    c.act();
    const auto& shown = (*desktop_)->Messages();
    ASSERT_FALSE(shown.empty());
    // The last message is the error; a confirmation shown before it may be recorded as well.
    const brivel::MessageBoxRequest& error = shown.back().request;
    EXPECT_EQ(error.caption, QStringLiteral("Servicios de Integración"));
    EXPECT_EQ(error.icon, brivel::MsgIcon::Error);
    EXPECT_TRUE(error.text.startsWith(c.text)) << error.text.toStdString();
    EXPECT_TRUE(error.informative.contains(c.kind)) << error.informative.toStdString();
    EXPECT_TRUE(error.details.contains(QStringLiteral("Clase: ") + c.errorClass))
        << error.details.toStdString();
  }
  // None of the three failures removed a setting.
  EXPECT_EQ(Count(QStringLiteral("1 = 1")), 3);
}

}  // namespace
