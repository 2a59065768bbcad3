// The change log against the real server (SQLite, and PostgreSQL under the pg label): rows read
// back from GN_LOGBO for edits and deletions, none for inserts, the dataset's own handlers first,
// every refusal before the user's operation, a refused log row keeping the record, secret columns
// masked, the employee code, and the group delete "Log General" with its general log row.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTableWidget>

#include "data/GroupDelete.h"
#include "data/GroupStatements.h"
#include "data/KDatasetLog.h"
#include "data/USClientDataSet.h"
#include "data/USDCOMConnection.h"
#include "data/USQuery.h"
#include "export/UGnUpdateComandos.h"
#include "platform/ScriptedDesktopServices.h"
#include "rtl/Exceptions.h"
#include "tests/data/ServerDb.h"
#include "tests/support/TimeBounds.h"

namespace {

using brivel::testing::ServerDb;

// Ordered by TIP_SERV, so the seeded A row comes before G and a freshly opened dataset stands on
// A; several tests edit or delete that first row without locating it.
const QString kWebse = QStringLiteral(
    "SELECT ACT_USUA,ACT_HORA,ACT_ESTA,COD_EMPR,TIP_SERV,WES_URLU,WES_SERV FROM GN_WEBSE WHERE COD_EMPR = 1 "
    "ORDER BY TIP_SERV");

// Wires a scripted desktop, a real server core, a connection and one dataset, but leaves the log
// unhooked until a test calls Attach. Members are destroyed in reverse order, so the log goes
// before its dataset, the dataset before the connection, and the connection before the core its
// sessions use.
class ChangeLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Cleared so the machine name expected in LOG_MAQU cannot depend on the computer that runs the
    // test.
    qunsetenv("COMPUTERNAME");
    desktop->SetComputerName(QStringLiteral("ESTACION-7"));
    desktop->SetIPv4Addresses({QStringLiteral("10.0.0.7"), QStringLiteral("192.168.1.7")});
    db.AddUser(QStringLiteral("ANA"), QStringLiteral("SSSSSSSSS"));
    db.SeedWebse();
    db.Attach(connection, QStringLiteral("ANA"));
    connection.SetName(QStringLiteral("DCOMCnction"));
    ds.SetName(QStringLiteral("SClntDtStGnWebse"));
    ds.SetRemoteServer(&connection);
    ds.SetProviderName(QStringLiteral("SPrvdrGnWebse"));
    ds.SetSMainTable(QStringLiteral("GN_WEBSE"));
    ds.SetCommandText(kWebse);
  }

  // Hooks the log before opening the dataset. Handlers that a test wants to see run ahead of the
  // log must already be assigned by then.
  void Attach() {
    log.SetDataSet(&ds);
    log.SetUsuario(QStringLiteral("ANA"));
    ds.Open();
  }
  // Reads on the test's own connection, so the rows are stored ones. LOG_TIPO DESC settles equal
  // timestamps: E sorts before D, which keeps an edit ahead of the deletion that followed it.
  // Callers use the column positions, from 0 for LOG_TIPO to 7 for COD_EMPL.
  QList<QVariantList> LogRows() {
    return db.Rows(QStringLiteral(
        "SELECT LOG_TIPO, LOG_USUA, LOG_FECH, LOG_TABL, LOG_REGI, LOG_IPCL, LOG_MAQU, COD_EMPL FROM GN_LOGBO "
        "ORDER BY LOG_FECH, LOG_TIPO DESC"));
  }
  int LogCount() { return db.Scalar(QStringLiteral("SELECT COUNT(*) FROM GN_LOGBO")).toInt(); }
  // Counts across companies: 3 after seeding, two rows of company 1 and one of company 2, while
  // kWebse reads only the first two.
  int WebseCount() { return db.Scalar(QStringLiteral("SELECT COUNT(*) FROM GN_WEBSE")).toInt(); }

  brivel::ScopedDesktopServices<brivel::ScriptedDesktopServices> desktop;
  ServerDb db;
  SDCOMConnection connection;
  SClientDataSet ds;
  TKDatasetLog log;
};

TEST_F(ChangeLogTest, EditAndDeleteWriteTheirRowsAndAnInsertWritesNone) {
  Attach();
  ASSERT_TRUE(ds.Locate(QStringLiteral("TIP_SERV"), QStringLiteral("A")));
  ds.Edit();
  ds.FieldByName(QStringLiteral("WES_URLU"))->SetAsString(QStringLiteral("http://nuevo/a"));
  ds.Post();
  // The cursor is still on the row just posted, so the deletion log must show the new WES_URLU and
  // not the seeded one.
  ds.Delete();
  ds.Append();
  for (const auto& [name, value] : {std::pair{"ACT_USUA", "ANA"},
                                    {"ACT_ESTA", "A"},
                                    {"COD_EMPR", "1"},
                                    {"TIP_SERV", "P"},
                                    {"WES_URLU", "http://tres"}})
    ds.FieldByName(QString::fromLatin1(name))->SetAsString(QString::fromLatin1(value));
  ds.Post();

  const QList<QVariantList> rows = LogRows();
  // Three operations reached the table but only two rows are expected, as the insert adds none.
  // ASSERT stops here on a mismatch, because the indexing below would run past the list.
  ASSERT_EQ(rows.size(), 2);
  const QVariantList& edit = rows[0];
  EXPECT_EQ(edit[0].toString(), QStringLiteral("E"));
  EXPECT_EQ(edit[1].toString(), QStringLiteral("ANA"));
  EXPECT_LE(qAbs(edit[2].toDateTime().secsTo(QDateTime::currentDateTime())), 60);
  EXPECT_EQ(edit[3].toString(), QStringLiteral("GN_WEBSE"));
  // The changed field, and the key fields whether they changed or not; nothing else.
  EXPECT_EQ(edit[4].toString(),
            QStringLiteral("COD_EMPR: Anterior = 1, Actual = 1\r\n"
                           "TIP_SERV: Anterior = A, Actual = A\r\n"
                           "WES_URLU: Anterior = http://uno/a, Actual = http://nuevo/a\r\n"));
  EXPECT_EQ(edit[5].toString(), QStringLiteral("10.0.0.7\r\n192.168.1.7"));
  EXPECT_EQ(edit[6].toString(), QStringLiteral("ESTACION-7"));
  // The query has no COD_EMPL column, so there is no employee code to record; a NULL would read as
  // 0.0 here too.
  EXPECT_EQ(edit[7].toDouble(), 0.0);
  const QVariantList& deletion = rows[1];
  EXPECT_EQ(deletion[0].toString(), QStringLiteral("D"));
  EXPECT_TRUE(deletion[4].toString().contains(QStringLiteral("WES_URLU = http://nuevo/a\r\n")));
  EXPECT_TRUE(deletion[4].toString().contains(QStringLiteral("WES_SERV = ABC")));
  EXPECT_EQ(WebseCount(), 3);  // one deleted, one inserted
}

TEST_F(ChangeLogTest, DatasetHandlersRunFirstAndUnchangedPostListsKeysAndReportedFields) {
  QStringList order;
  ds.BeforeEdit = [&](TDataSet&) { order << QStringLiteral("edit"); };
  // The count taken inside the handler shows the order: post:0 means no log row existed yet when
  // the dataset's own handler ran, and delete:1 means only the row of the earlier post did.
  ds.BeforePost = [&](TDataSet&) { order << QStringLiteral("post:%1").arg(LogCount()); };
  ds.BeforeDelete = [&](TDataSet&) { order << QStringLiteral("delete:%1").arg(LogCount()); };
  // Given in lower case, yet the log line below carries WES_SERV: the name is matched without
  // regard to case, and the field is reported although its value stays ABC.
  log.SetFieldsToReportOnEdit(QStringLiteral("wes_serv"));
  Attach();
  ds.Edit();
  ds.Post();
  ds.Delete();
  EXPECT_EQ(order,
            (QStringList{QStringLiteral("edit"), QStringLiteral("post:0"), QStringLiteral("delete:1")}));
  const QList<QVariantList> rows = LogRows();
  ASSERT_EQ(rows.size(), 2);
  EXPECT_EQ(rows[0][4].toString(), QStringLiteral("COD_EMPR: Anterior = 1, Actual = 1\r\n"
                                                  "TIP_SERV: Anterior = A, Actual = A\r\n"
                                                  "WES_SERV: Anterior = ABC, Actual = ABC\r\n"));
  // The timer started with the first row and stops once CloseTime passes without another.
  EXPECT_TRUE(log.TimerActive());
  log.SetCloseTime(20);
  QElapsedTimer waited;
  waited.start();
  // The test has no running event loop, so timer events are delivered only by these calls; the
  // time limit turns a timer that never stops into a failure instead of a hang.
  while (log.TimerActive() && waited.elapsed() < brivel::testing::BoundMs(2000))
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_FALSE(log.TimerActive());
}

// Each case spoils one precondition, then tries a deletion and an edit. A refusal must leave
// everything as it was, so the counts are the same in every case: 2 records in the dataset, 3
// stored rows, 0 log rows.
TEST_F(ChangeLogTest, EveryRefusalComesBeforeTheOperation) {
  struct Case {
    const char* what;
    std::function<void(TKDatasetLog&)> arrange;
    QString message;
  };
  // A main table of blanks counts as none. In the last case the log has a user, but not the
  // session's ANA, so the refusal comes from the server when the log row reaches it.
  const std::vector<Case> cases = {
      {"sin tabla principal", [&](TKDatasetLog&) { ds.SetSMainTable(QStringLiteral("  ")); },
       QStringLiteral("La consulta no tiene asignada la tabla principal")},
      {"sin usuario", [](TKDatasetLog& l) { l.SetUsuario(QString()); },
       QStringLiteral("No se ha asignado el campo usuario para las pistas de Auditoria")},
      {"fila de log rechazada por el servidor", [](TKDatasetLog& l) { l.SetUsuario(QStringLiteral("OTRO")); },
       QStringLiteral("El registro de auditoría debe llevar el usuario de la sesión")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ds.SetSMainTable(QStringLiteral("GN_WEBSE"));
    TKDatasetLog fresh;
    fresh.SetDataSet(&ds);
    fresh.SetUsuario(QStringLiteral("ANA"));
    c.arrange(fresh);
    ds.Close();
    ds.Open();
    try {
      ds.Delete();
      ADD_FAILURE() << "el borrado no se rechazó";
    } catch (const rtl::Exception& e) {
      EXPECT_TRUE(e.Message().contains(c.message)) << e.Message().toStdString();
    }
    EXPECT_EQ(ds.RecordCount(), 2);
    EXPECT_EQ(WebseCount(), 3);
    ds.Edit();
    ds.FieldByName(QStringLiteral("WES_URLU"))->SetAsString(QStringLiteral("http://otra"));
    EXPECT_THROW(ds.Post(), rtl::Exception);
    ds.Cancel();
    EXPECT_EQ(
        db.Scalar(QStringLiteral("SELECT COUNT(*) FROM GN_WEBSE WHERE WES_URLU = 'http://otra'")).toInt(), 0);
    EXPECT_EQ(LogCount(), 0);
    // Lets go of the shared dataset before `fresh` is destroyed, so the next case can hook a log
    // of its own.
    fresh.Soltar();
  }
  // A read-only query is refused by the hook itself.
  Attach();
  ds.SetReadOnly(true);
  try {
    // Called directly instead of through Delete, so the exception can come only from the handler
    // installed in BeforeDelete, not from a read-only check of the dataset.
    ds.BeforeDelete(ds);
    ADD_FAILURE() << "la consulta de solo lectura no se rechazó";
  } catch (const rtl::Exception& e) {
    EXPECT_EQ(
        e.Message(),
        QStringLiteral("La consulta para las pistas de Auditoría debe ser modificable y de una sola tabla"));
  }
}

TEST_F(ChangeLogTest, SecretColumnsAreMaskedAndTheEmployeeCodeIsKept) {
  // A contact of one of the user's notes: COD_EMPL goes to the eighth column.
  db.Exec(
      QStringLiteral("INSERT INTO GN_NOTAS (FOR_NOTA, RMT_NOTA, TEM_NOTA, USU_NOTA) "
                     "VALUES ('FrmGnWebse', 1, 'Contacto', 'ANA')"));
  // Refers to the note above by FOR_NOTA and RMT_NOTA, so that one is inserted first.
  db.Exec(
      QStringLiteral("INSERT INTO GN_CONOT (ACT_USUA, ACT_ESTA, FOR_NOTA, RMT_NOTA, COD_EMPR, COD_EMPL) "
                     "VALUES ('ANA', 'A', 'FrmGnWebse', 1, 1, 4711)"));
  SClientDataSet contacts;
  contacts.SetRemoteServer(&connection);
  contacts.SetProviderName(QStringLiteral("DtsPGnConot"));
  contacts.SetSMainTable(QStringLiteral("GN_CONOT"));
  contacts.SetCommandText(QStringLiteral("SELECT * FROM GN_CONOT WHERE COD_EMPR = 1"));
  log.SetDataSet(&contacts);
  log.SetUsuario(QStringLiteral("ANA"));
  contacts.Open();
  contacts.Delete();
  ASSERT_EQ(LogRows().size(), 1);
  EXPECT_EQ(LogRows()[0][7].toDouble(), 4711.0);

  // The settings' database password is one of the server's protected columns.
  SClientDataSet webse;
  webse.SetRemoteServer(&connection);
  webse.SetProviderName(QStringLiteral("SPrvdrGnWebse"));
  webse.SetSMainTable(QStringLiteral("GN_WEBSE"));
  webse.SetCommandText(
      QStringLiteral("SELECT COD_EMPR, TIP_SERV, BDE_PASS FROM GN_WEBSE WHERE COD_EMPR = 2"));
  TKDatasetLog other;
  other.SetDataSet(&webse);
  other.SetUsuario(QStringLiteral("ANA"));
  webse.Open();
  webse.Delete();
  const QString lines =
      db.Scalar(QStringLiteral("SELECT LOG_REGI FROM GN_LOGBO WHERE LOG_TABL = 'GN_WEBSE'")).toString();
  EXPECT_TRUE(lines.contains(QStringLiteral("BDE_PASS = ********"))) << lines.toStdString();
  EXPECT_FALSE(lines.contains(QStringLiteral("secreta")));
}

class GroupDeleteTest : public ChangeLogTest {
 protected:
  // The command holds pointers and callbacks into the fixture, so it must not outlive the test.
  // `right` is captured by value because the parameter is gone once this function returns. S
  // grants the deletion; N is the refused case.
  brivel::TBorradoEnGrupo Command(const QString& right = QStringLiteral("S")) {
    return brivel::TBorradoEnGrupo(
        brivel::GroupDeleteScreen{[this] { return static_cast<TDataSet*>(&ds); }, &connection, &scratch,
                                  [] { return QStringLiteral("Servicios de Integración"); },
                                  [] { return QStringLiteral("ANA"); }, [right] { return right; }});
  }
  SClientDataSet scratch;
};

TEST_F(GroupDeleteTest, LogGeneralDeletesTheSelectionOnceAndLogsTheStatement) {
  scratch.SetRemoteServer(&connection);
  // Of the three seeded rows only company 1's G row meets both conditions: its A row holds 'ABC',
  // and the other 'abc' belongs to company 2.
  ds.SetCommandText(
      QStringLiteral("SELECT W.COD_EMPR, W.TIP_SERV, W.WES_SERV FROM GN_WEBSE W WHERE W.COD_EMPR = 1 AND "
                     "W.WES_SERV = 'abc'"));
  Attach();
  desktop->QueueAnswer(brivel::MsgResult::Yes);
  Command().LogGeneral1Click();
  // The literal keeps its case: the row of 'ABC' and company 2's row stay.
  EXPECT_EQ(db.Scalar(QStringLiteral("SELECT COUNT(*) FROM GN_WEBSE WHERE COD_EMPR = 1")).toInt(), 1);
  EXPECT_EQ(WebseCount(), 2);
  const QList<QVariantList> rows = LogRows();
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows[0][0].toString(), QStringLiteral("D"));
  EXPECT_EQ(rows[0][3].toString(), QStringLiteral("GN_WEBSE"));
  // The same two-line form that GenerarSqlBorrado produces, joined and without its leading blank;
  // the alias W is gone from the condition.
  EXPECT_EQ(rows[0][4].toString(),
            QStringLiteral("DELETE \nGN_WEBSE WHERE COD_EMPR = 1 AND WES_SERV = 'abc'"));
  EXPECT_FALSE(ds.Active());
}

TEST_F(GroupDeleteTest, RefusalsChangeNothing) {
  struct Case {
    const char* what;
    QString sql;
    QString right;
    QString message;
  };
  // The first case has a valid query, so only the right N can refuse it. In the fourth, the
  // condition sits inside a comment and therefore counts as no condition.
  const std::vector<Case> cases = {
      {"sin permiso", kWebse, QStringLiteral("N"), QStringLiteral("Usuario No Tiene Permiso De Borrado")},
      {"dos tablas",
       QStringLiteral("SELECT W.COD_EMPR FROM GN_WEBSE W, GN_EMPRE E WHERE W.COD_EMPR = E.COD_EMPR"),
       QStringLiteral("S"), QStringLiteral("La consulta principal debe ser de una única tabla.")},
      {"join", QStringLiteral("SELECT W.COD_EMPR FROM GN_WEBSE W JOIN GN_EMPRE E ON W.COD_EMPR = E.COD_EMPR"),
       QStringLiteral("S"), QStringLiteral("La consulta principal debe ser de una única tabla.")},
      {"sin condicion", QStringLiteral("SELECT W.COD_EMPR FROM GN_WEBSE W WHERE /* W.COD_EMPR = 1 */"),
       QStringLiteral("S"), brivel::kSinCondicion},
      {"grupos",
       QStringLiteral("SELECT COD_EMPR FROM GN_WEBSE WHERE 1 = 1 GROUP BY COD_EMPR HAVING COUNT(*) > 1"),
       QStringLiteral("S"), brivel::kNoTraducible.arg(QStringLiteral("GROUP BY"))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Without this, messages would pile up across cases and the exact list compared below would no
    // longer match.
    desktop->ClearRecords();
    ds.Close();
    ds.SetCommandText(c.sql);
    // A refusal may come as a message or as an exception. Shown as messages, both commands run and
    // must give the same text twice; thrown, the first one ends the block and LogRegistro1Click is
    // not reached.
    try {
      Command(c.right).LogGeneral1Click();
      Command(c.right).LogRegistro1Click();
      EXPECT_EQ(desktop->MessageTexts(), (QStringList{c.message, c.message}));
    } catch (const rtl::Exception& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
    EXPECT_EQ(WebseCount(), 3);
    EXPECT_EQ(LogCount(), 0);
  }
}

TEST_F(GroupDeleteTest, LogRegistroStopsAtTheRowTheServerRefuses) {
  Attach();
  log.SetUsuario(QStringLiteral("OTRO"));
  desktop->QueueAnswer(brivel::MsgResult::Ok);
  EXPECT_THROW(Command().LogRegistro1Click(), rtl::Exception);
  EXPECT_EQ(WebseCount(), 3);
  log.SetUsuario(QStringLiteral("ANA"));
  desktop->QueueAnswer(brivel::MsgResult::Ok);
  Command().LogRegistro1Click();
  EXPECT_EQ(db.Scalar(QStringLiteral("SELECT COUNT(*) FROM GN_WEBSE WHERE COD_EMPR = 1")).toInt(), 0);
  // One log row for each of company 1's two records; the refused run contributed none.
  EXPECT_EQ(LogCount(), 2);
}

TEST_F(GroupDeleteTest, RowByRowUpdateStopsAtTheRefusedRowAndLeavesItAsStored) {
  Attach();
  log.SetUsuario(QStringLiteral("OTRO"));  // the server refuses every log row
  std::vector<TArregloCampos> campos;
  PLsGn_GenerarEstructura(ds, campos, false);
  brivel::TActualizacionEnGrupo command(brivel::GroupUpdateScreen{
      [this] { return static_cast<TDataSet*>(&ds); }, &connection, &scratch,
      [] { return QStringLiteral("Servicios de Integración"); }, [] { return QStringLiteral("ANA"); },
      [] { return QStringLiteral("S"); }, [] { return QStringLiteral("S"); }, [] { return false; }, &campos});
  // Queued beforehand because LogRegistro2Click opens the dialog itself. The lambda plays the
  // user: it finds WES_SERV by name in column 1, types the new value in column 3 and presses
  // BtnSi, then hands back the dialog's result. Row 0 is skipped.
  desktop->QueueModal([](QWidget& form) {
    auto* grid = form.findChild<QTableWidget*>(QStringLiteral("StrngGrdUpdate"));
    for (int r = 1; r < grid->rowCount(); ++r)
      if (grid->item(r, 1)->text() == QLatin1String("WES_SERV"))
        grid->item(r, 3)->setText(QStringLiteral("otro"));
    form.findChild<QPushButton*>(QStringLiteral("BtnSi"))->click();
    return static_cast<QDialog&>(form).result();
  });
  desktop->QueueAnswer(brivel::MsgResult::Ok);
  EXPECT_THROW(command.LogRegistro2Click(), rtl::Exception);
  EXPECT_EQ(ds.State(), TDataSetState::dsBrowse);
  EXPECT_EQ(db.Scalar(QStringLiteral("SELECT COUNT(*) FROM GN_WEBSE WHERE WES_SERV = 'otro'")).toInt(), 0);
  EXPECT_EQ(LogCount(), 0);
}

TEST_F(ChangeLogTest, DirectQueriesWriteTheirRowsWithTheWorkstationTime) {
  QSqlDatabase direct = brivel::appserver::OpenConnection(db.Core().Url(), 5000);
  {
    // Query and log live in this inner block so they are destroyed before the connection is
    // closed; Qt expects no query to be using a connection when it is removed.
    SQuery query;
    query.SetConnectionName(direct.connectionName());
    query.SQL().SetText(
        QStringLiteral("SELECT COD_EMPR, TIP_SERV, WES_URLU FROM GN_WEBSE WHERE COD_EMPR = 2"));
    query.SetSMainTable(QStringLiteral("GN_WEBSE"));
    // The direct query quotes the table it writes; PostgreSQL keeps unquoted names in lower case.
    if (ServerDb::Postgres()) query.UpdateTableName = QStringLiteral("gn_webse");
    TKDatasetLog direct_log;
    direct_log.SetDataSet(&query);
    direct_log.SetUsuario(QStringLiteral("ANA"));
    query.Open();
    query.Delete();
    EXPECT_EQ(WebseCount(), 2);
  }
  brivel::appserver::CloseConnection(direct);
  const QList<QVariantList> rows = LogRows();
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows[0][0].toString(), QStringLiteral("D"));
  EXPECT_EQ(rows[0][3].toString(), QStringLiteral("GN_WEBSE"));
  EXPECT_LE(qAbs(rows[0][2].toDateTime().secsTo(QDateTime::currentDateTime())), 60);
}

}  // namespace
