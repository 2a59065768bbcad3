// "Pendientes" and "Historial del documento" on the interface-log screen, driven through their
// widgets against the real server on a SQLite file, checked against queries of the test's own.
#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <set>

#include "ScreenFixture.h"
#include "platform/db/TClientDataSet.h"

namespace {

using Key = std::pair<int, int>;  // company, sequence

// The hour becomes the row's ACT_HORA on 2026-12-01 and the code its COD_RETO: 0 is a success,
// anything else a failure that may still be pending.
struct Transfer {
  int hour;
  int code;
  const char* message;
};

// One document's transfers; a null guid is a row without identifier.
struct History {
  const char* what;
  int company;
  const char* guid;
  // In order of insertion, which also fixes the RMT_LOGE each transfer gets.
  std::vector<Transfer> transfers;
};

// The two timeouts differ in their numbers and the two "no existe" texts in the quoted name, so
// each pair must come out as one cause.
const char* const kTimeout = "Timeout after 30 s on 10.1.2.3";
const char* const kTimeout2 = "Timeout after 45 s on 10.1.2.4";
const char* const kNoExiste = "El expediente 'EXP-9' no existe";
const char* const kNoExiste2 = "El expediente 'EXP-7' no existe";

// Sequences run on across the histories: aaaa gets 1 and 2, bbbb 3 and 4, cccc 5 and 6, dddd 7 to
// 9, the row without identifier 10 and eeee 11. The tests use these numbers as literals, so a new
// transfer goes at the end or shifts them.
const std::vector<History> kHistories = {
    {"failed then succeeded", 1, "aaaa", {{9, 504, kTimeout}, {10, 0, "Transferido"}}},
    {"failed twice", 1, "bbbb", {{9, 504, kTimeout}, {11, 504, kTimeout2}}},
    {"succeeded then failed", 1, "cccc", {{9, 0, "Transferido"}, {10, 404, kNoExiste}}},
    {"failed, succeeded, failed",
     1,
     "dddd",
     {{8, 504, kTimeout}, {9, 0, "Transferido"}, {12, 404, kNoExiste2}}},
    {"no identifier", 1, nullptr, {{9, 500, kTimeout}}},
    {"another company", 2, "eeee", {{9, 504, kTimeout}}},
};

}  // namespace

class FollowUpScreen : public ScreenFixture {
 protected:
  // Fills the log before the screen opens. One counter numbers the rows over all histories, and
  // the hour is padded to two digits (9 gives "09:00:00") so that times compare correctly as text.
  void SetUp() override {
    ScreenFixture::SetUp();
    int sequence = 0;
    for (const History& h : kHistories)
      for (const Transfer& t : h.transfers)
        Sql(QStringLiteral(
                "INSERT INTO GN_LGPAV (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, RMT_LOGE, COD_RETO, "
                "MEN_RETO, ADJ_GUID, COD_USUA) VALUES ('INTERFAZ', ?, 'A', ?, ?, ?, ?, ?, ?)"),
            {QStringLiteral("2026-12-01 %1:00:00").arg(t.hour, 2, 10, QChar(u'0')), h.company, ++sequence,
             t.code, QString::fromUtf8(t.message),
             h.guid ? QVariant(QString::fromLatin1(h.guid)) : QVariant(),
             QStringLiteral("U%1").arg(sequence)});
    ShowAs(QString());
  }

  // The keys that `sql` selects, read from the database file by a connection of the test's own.
  std::set<Key> Keys(const QString& sql) {
    std::set<Key> keys;
    {
      // The connection and the query live in a block of their own: Qt wants both gone before
      // removeDatabase drops the name, which the next call registers again.
      QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("follow-up"));
      db.setDatabaseName(Path(QStringLiteral("brivel.db")));
      // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns
      // a value.
      EXPECT_TRUE(db.open());
      QSqlQuery q(db);
      EXPECT_TRUE(q.exec(sql)) << sql.toStdString();
      while (q.next()) keys.insert({q.value(0).toInt(), q.value(1).toInt()});
    }
    QSqlDatabase::removeDatabase(QStringLiteral("follow-up"));
    return keys;
  }

  // Walks the data set from the first row to Eof, so it moves the cursor and leaves it at the end:
  // a caller that needs a certain row must locate it afterwards. As a set, the result does not
  // depend on the grid's order.
  std::set<Key> GridKeys() {
    std::set<Key> keys;
    TClientDataSet* ds = LogDataSet();
    for (ds->First(); !ds->Eof(); ds->Next())
      keys.insert({ds->FieldByName(QStringLiteral("COD_EMPR"))->AsInteger(),
                   ds->FieldByName(QStringLiteral("RMT_LOGE"))->AsInteger()});
    return keys;
  }

  // Looks among the visible top-level windows, so a window that was closed but still exists is not
  // found. Null when there is none; callers assert on that before using it.
  QWidget* Window(const char* name) {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == QLatin1String(name) && w->isVisible()) return w;
    return nullptr;
  }

  // The messages pile up during a test, so a later step counts on top of the earlier ones.
  QStringList Messages() { return (*desktop_)->MessageTexts(); }
};

// Compares the window with a query written another way, drills into each cause and returns to the
// full grid, then repeats the command for the other company.
TEST_F(FollowUpScreen, PendientesEqualsAnIndependentQueryAndDrillsDownAndBack) {
  QueryLog(QStringLiteral("WHERE COD_EMPR = 1"));
  const int all = GridModel()->rowCount();
  // The five histories of company 1 hold 2 + 2 + 2 + 3 + 1 transfers.
  ASSERT_EQ(all, 10);
  // The latest success of each identifier, joined: another way to the same rows.
  const std::set<Key> expected = Keys(QStringLiteral(
      "SELECT f.COD_EMPR, f.RMT_LOGE FROM GN_LGPAV f LEFT JOIN (SELECT ADJ_GUID, MAX(ACT_HORA) ok FROM "
      "GN_LGPAV "
      "WHERE COD_RETO = 0 GROUP BY ADJ_GUID) s ON s.ADJ_GUID = f.ADJ_GUID WHERE f.COD_EMPR = 1 AND "
      "f.COD_RETO <> 0 AND COALESCE(f.ADJ_GUID, '') <> '' AND (s.ok IS NULL OR s.ok <= f.ACT_HORA)"));
  // Pins the test's own query first. 1 is out because 2 succeeded later, 7 because 8 did, and 10
  // because it has no identifier; 3 and 4 never had a success, while 6 and 9 failed after one.
  ASSERT_EQ(expected, (std::set<Key>{{1, 3}, {1, 4}, {1, 6}, {1, 9}}));

  Child<QAction>("MnuPendientes")->trigger();
  Pump();
  ASSERT_TRUE((*desktop_)->MessageTexts().isEmpty()) << (*desktop_)->MessageTexts().join(u'|').toStdString();
  QWidget* window = Window("FrmPendientes");
  ASSERT_NE(window, nullptr);
  // The pointer is used again after the second trigger below, so the command has to refill this
  // same table.
  auto* table = window->findChild<QTableWidget*>(QStringLiteral("TblPendientes"));
  ASSERT_EQ(table->rowCount(), 2);
  Picture(window, "pendientes");
  auto cell = [table](int r, int c) { return table->item(r, c)->text(); };

  // One table row per cause, with numbers and quoted names replaced by placeholders. Documents
  // count identifiers and attempts count transfers: bbbb failed at 9 and at 11, which gives 1
  // document and 2 attempts, while the "no existe" cause has cccc and dddd with one each.
  struct Case {
    QString cause;
    QString documents;
    QString attempts;
    std::set<Key> rows;
  } cases[] = {
      {QStringLiteral("El expediente '…' no existe"), "2", "2", {{1, 6}, {1, 9}}},
      {QStringLiteral("Timeout after <n> s on <n>"), "1", "2", {{1, 3}, {1, 4}}},
  };
  std::set<Key> drilled;
  for (int r = 0; r < 2; ++r) {
    const Case& c = cases[r];
    SCOPED_TRACE(c.cause.toStdString());
    EXPECT_EQ(cell(r, 0), c.cause);
    EXPECT_EQ(cell(r, 1), c.documents);
    EXPECT_EQ(cell(r, 2), c.attempts);
    EXPECT_FALSE(cell(r, 3).isEmpty());
    // Compared as text: the fourth column may not come after the fifth.
    EXPECT_LE(cell(r, 3), cell(r, 4));
    DoubleClickRow(table, r);
    Pump();
    EXPECT_TRUE((*desktop_)->MessageTexts().isEmpty())
        << (*desktop_)->MessageTexts().join(u'|').toStdString();
    EXPECT_EQ(GridKeys(), c.rows);
    // A criterion of the QBE button, in the command the reports and exports read.
    EXPECT_TRUE(LogDataSet()->CommandText().contains(QStringLiteral("RMT_LOGE IN")))
        << LogDataSet()->CommandText().toStdString();
    // Gathers the rows of both causes; their union must be the whole expected set, so a pending
    // row that fell under no cause would show.
    drilled.insert(c.rows.begin(), c.rows.end());
  }
  EXPECT_EQ(drilled, expected);

  // Enabled while the grid is drilled down; one click brings back the 10 rows and disables it
  // again.
  auto* todos = window->findChild<QPushButton*>(QStringLiteral("BtnTodos"));
  ASSERT_TRUE(todos->isEnabled());
  QTest::mouseClick(todos, Qt::LeftButton);
  EXPECT_EQ(GridModel()->rowCount(), all);
  EXPECT_FALSE(todos->isEnabled());

  // The company chosen on the screen: only the other company's pending row.
  SelectCompany(QStringLiteral("2"));
  Child<QAction>("MnuPendientes")->trigger();
  Pump();
  // Sequence 11 alone: its message is the same as bbbb's, but the company keeps the two apart,
  // hence one document and one attempt.
  ASSERT_EQ(table->rowCount(), 1);
  EXPECT_EQ(cell(0, 0), QStringLiteral("Timeout after <n> s on <n>"));
  EXPECT_EQ(cell(0, 1), QStringLiteral("1"));
  EXPECT_EQ(cell(0, 2), QStringLiteral("1"));
}

// Opens the history from one transfer, compares it with a query of its own, then uses each entry's
// buttons and ends with the two refusals.
TEST_F(FollowUpScreen, HistorialListsTheIdentifiersTransfersAndGoesToEach) {
  // A later transfer of the same document with its filing data, so "Visualizar" has one to fetch.
  AddLogRow(1, 20, QStringLiteral("historia.txt"), "contenido del documento");
  // At 13:00 it follows dddd's transfer of 12:00, so row 20 becomes the fourth and last entry of
  // that history.
  Sql(QStringLiteral(
      "UPDATE GN_LGPAV SET ADJ_GUID = 'dddd', ACT_HORA = '2026-12-01 13:00:00' WHERE RMT_LOGE = 20"));
  QueryLog(QStringLiteral("WHERE COD_EMPR = 1"));
  // The middle one of dddd's transfers: the list must hold the whole document, not just what
  // follows the chosen row.
  ASSERT_TRUE(LogDataSet()->Locate(QStringLiteral("RMT_LOGE"), 8));
  Child<QPushButton>("SpdBttnHistorialDetalle")->click();
  Pump();
  ASSERT_TRUE(Messages().isEmpty()) << Messages().join(u'|').toStdString();
  QWidget* window = Window("FrmHistorial");
  ASSERT_NE(window, nullptr);
  auto* table = window->findChild<QTableWidget*>(QStringLiteral("TblHistorial"));

  // The rows with that identifier, oldest first, read by the test's own query.
  QStringList expected;
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("history"));
    db.setDatabaseName(Path(QStringLiteral("brivel.db")));
    ASSERT_TRUE(db.open());
    QSqlQuery q(db);
    ASSERT_TRUE(
        q.exec(QStringLiteral("SELECT COD_RETO, MEN_RETO, COD_USUA, RMT_LOGE FROM GN_LGPAV "
                              "WHERE ADJ_GUID = 'dddd' ORDER BY ACT_HORA")));
    while (q.next())
      expected << QStringLiteral("%1|%2|%3")
                      .arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString().trimmed());
  }
  QSqlDatabase::removeDatabase(QStringLiteral("history"));
  // Sequences 7, 8, 9 and 20; the count also covers the fixed indexes up to 3 used below.
  ASSERT_EQ(expected.size(), 4);
  QStringList shown;
  for (int r = 0; r < table->rowCount(); ++r)
    shown << table->item(r, 1)->text() + u'|' + table->item(r, 2)->text() + u'|' + table->item(r, 3)->text();
  EXPECT_EQ(shown, expected);
  Picture(window, "historial");
  for (int r = 1; r < table->rowCount(); ++r)
    EXPECT_LE(table->item(r - 1, 0)->text(), table->item(r, 0)->text());

  // "Ir al registro" moves the grid to each entry's row.
  const int sequences[] = {7, 8, 9, 20};
  for (int r = 0; r < 4; ++r) {
    window->findChild<QPushButton*>(QStringLiteral("BtnIrAlRegistro%1").arg(r))->click();
    Pump();
    EXPECT_EQ(LogDataSet()->FieldByName(QStringLiteral("RMT_LOGE"))->AsInteger(), sequences[r]);
  }
  EXPECT_TRUE(Messages().isEmpty()) << Messages().join(u'|').toStdString();

  // "Visualizar" only where the entry has filing data; it fetches that entry's document.
  EXPECT_FALSE(window->findChild<QPushButton*>(QStringLiteral("BtnVisualizar0"))->isEnabled());
  // Puts the grid on a row of another identifier, so the document that opens can come from the
  // history entry but not from the grid's current row.
  ASSERT_TRUE(LogDataSet()->Locate(QStringLiteral("RMT_LOGE"), 1));
  window->findChild<QPushButton*>(QStringLiteral("BtnVisualizar3"))->click();
  Pump();
  ASSERT_TRUE(Messages().isEmpty()) << Messages().join(u'|').toStdString();
  ASSERT_EQ((*desktop_)->OpenedDocuments().size(), 1);
  QFile opened((*desktop_)->OpenedDocuments().constFirst());
  ASSERT_TRUE(opened.open(QIODevice::ReadOnly));
  EXPECT_EQ(opened.readAll(), QByteArray("contenido del documento"));

  // A row the grid's query does not hold, and a row without identifier, are told.
  QueryLog(QStringLiteral("WHERE COD_EMPR = 1 AND RMT_LOGE <> 9"));
  // Entry 2 is sequence 9, the one the query has just left out.
  window->findChild<QPushButton*>(QStringLiteral("BtnIrAlRegistro2"))->click();
  Pump();
  ASSERT_EQ(Messages().size(), 1);
  EXPECT_TRUE(Messages().constLast().contains(QStringLiteral("no está en la consulta")))
      << Messages().constLast().toStdString();
  // The transfer that was stored with a null ADJ_GUID.
  ASSERT_TRUE(LogDataSet()->Locate(QStringLiteral("RMT_LOGE"), 10));
  Child<QAction>("MnuHistorial")->trigger();
  Pump();
  ASSERT_EQ(Messages().size(), 2);
  EXPECT_TRUE(Messages().constLast().contains(QStringLiteral("no tiene identificador")))
      << Messages().constLast().toStdString();
  // The grid's context menu and the toolbar carry the same command.
  EXPECT_TRUE(Child<QWidget>("DBGFrm")->actions().contains(Child<QAction>("MnuHistorial")));
  EXPECT_EQ(Child<QToolButton>("SpdBttnHistorial")->defaultAction(), Child<QAction>("MnuHistorial"));
}
