// Tree levels: the code and name of every level of a node's path, from a loaded tree view or from
// GN_ANIVE and GN_NIVEL through the real provider core, cached per node, and the level columns an
// exported row receives.
#include <gtest/gtest.h>

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTreeWidget>

#include "controls/DGnArbol.h"
#include "data/USClientDataSet.h"
#include "platform/db/TClientDataSet.h"
#include "tests/db/AppServerFixture.h"

namespace {

// A row with the seven level codes and the calculated level columns the export query adds.
class LevelRow {
 public:
  // Leaves one posted row with its calculated columns ready to read. The handler keeps a reference
  // to arbol, so the tree module must outlive the row; the connection and the node are captured by
  // value.
  LevelRow(TDtmGnArbol& arbol, TCustomRemoteServer* connection, int node, const QList<int>& codes) {
    for (int n = 1; n <= 7; ++n)
      data_.FieldDefs().push_back(
          TFieldDef{QStringLiteral("COD_NIV%1").arg(n), TFieldType::ftSmallint, 0, false});
    for (int n = 1; n <= 7; ++n)
      data_.AddField(QStringLiteral("DtfNmbNiv%1").arg(n), TFieldType::ftString, 90,
                     TFieldKind::fkCalculated);
    data_.AddField(QStringLiteral("DtfCodNiveles"), TFieldType::ftString, 20, TFieldKind::fkCalculated);
    // Set before CreateDataSet so that the handler is already in place when the row's calculated
    // columns are first worked out.
    data_.OnCalcFields = [&arbol, connection, node](TDataSet& d) {
      arbol.LlenarNombresNiveles(connection, d, node, 1);
    };
    data_.CreateDataSet();
    data_.Append();
    // Codes are written by position, so the stored code columns must come first in Fields(). A
    // shorter list leaves the rest unset: {1, 123, 9} fills three of the seven.
    for (int n = 0; n < codes.size(); ++n) data_.Fields()[n]->SetValue(codes[n]);
    data_.Post();
    data_.First();
  }
  QStringList Names() const {
    QStringList names;
    for (int n = 1; n <= 7; ++n) names << data_.FieldByName(QStringLiteral("DtfNmbNiv%1").arg(n))->AsString();
    return names;
  }
  QString Codes() const { return data_.FieldByName(QStringLiteral("DtfCodNiveles"))->AsString(); }

 private:
  TClientDataSet data_;
};

}  // namespace

TEST(TreeLevels, FormatearTextoCutsAndPads) {
  struct Case {
    int length;
    const char* text;
    const char* pad;
    char padChar;
    const char* cut;
    const char* result;
  };
  // Padding with "D" puts the fill on the left (7 becomes 007) and "I" on the right (ab becomes
  // ab**). Cutting with "D" keeps the leading characters (123 becomes 12) and "I" the trailing
  // ones (23).
  for (const Case& c : {Case{3, "7", "D", '0', "D", "007"}, Case{2, "123", "D", '0', "D", "12"},
                        Case{2, "123", "D", '0', "I", "23"}, Case{4, "ab", "I", '*', "D", "ab**"},
                        Case{3, "abc", "D", '0', "D", "abc"}, Case{0, "x", "D", '0', "D", ""}})
    EXPECT_EQ(TDtmGnArbol::FormatearTexto(c.length, QString::fromLatin1(c.text), QString::fromLatin1(c.pad),
                                          QChar(c.padChar), QString::fromLatin1(c.cut)),
              QString::fromLatin1(c.result));
  TNiveles path;
  // Entry 0 is a filler, as levels count from 1. The expected text starts at level 2: 123 is cut
  // to 12, then 007, 04, 56, 008, and 9999 cut to 999, fifteen characters in all. The code of
  // level 1 does not appear.
  path.COD_NIVE = {0, 1, 123, 7, 4, 56, 8, 9999};
  EXPECT_EQ(TDtmGnArbol::CodigosDeNivel(path), QStringLiteral("120070456008999"));
}

TEST(TreeLevels, PathFromTheTreeViewWithoutAnyQuery) {
  QTreeWidget tree;
  auto node = [](QTreeWidgetItem* item, const QString& caption, TNodoArbol data) {
    item->setText(0, caption);
    item->setData(0, Qt::UserRole, QVariant::fromValue(data));
    return item;
  };
  // The captions carry a bracketed code and stray blanks on purpose: "[01] Dirección " must come
  // out as "Dirección" and "[123]  Ventas" as "Ventas".
  QTreeWidgetItem* top = node(new QTreeWidgetItem(&tree), QStringLiteral("[01] Dirección "), {100, 0, 1, 1});
  QTreeWidgetItem* mid = node(new QTreeWidgetItem(top), QStringLiteral("[123]  Ventas"), {200, 100, 2, 123});
  node(new QTreeWidgetItem(mid), QStringLiteral("[007] Norte"), {300, 200, 3, 7});
  TDtmGnArbol arbol;
  arbol.TreeView = &tree;
  EXPECT_EQ(arbol.BuscarNodoArbol(300)->text(0), QStringLiteral("[007] Norte"));
  EXPECT_EQ(arbol.BuscarNodoArbol(999), nullptr);

  // No connection: a query would fail, so the names can only come from the tree.
  LevelRow row(arbol, nullptr, 300, {1, 123, 9});
  // A level gets its name only where the row's code agrees with the path. The row says 9 at level
  // 3 and the node says 7, so that name stays empty, like the levels below it.
  EXPECT_EQ(row.Names(), QStringList({"Dirección", "Ventas", "", "", "", "", ""}));
  // The code text is built from the node's path and not from the row, which is why it holds 007 in
  // spite of the row's 9.
  EXPECT_EQ(row.Codes(), QStringLiteral("120070000000000"));
  const TNiveles* path = arbol.Niveles(300);
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(path->NUM_NIVE, 3);
  // RMT_ANTE is indexed by level and holds the parent of the node at that level: 200 above node
  // 300, and 100 above node 200.
  EXPECT_EQ(path->RMT_ANTE[3], 200);
  EXPECT_EQ(path->RMT_ANTE[2], 100);
}

TEST(TreeLevels, PathFromTheDatabaseIsCachedPerNode) {
  brivel::testing::AppServerFixture server;
  // Under PostgreSQL this block is skipped, so the same rows must already be in that database for
  // the expectations below to hold.
  if (qgetenv("BRIVEL_TEST_ENGINE") != "pg") {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("tree"));
    db.setDatabaseName(server.Dir() + QStringLiteral("/brivel.db"));
    ASSERT_TRUE(db.open());
    QSqlQuery q(db);
    // The last number of each GN_ANIVE row (10, 20, 30) picks its GN_NIVEL row, and the second one
    // is the parent, so node 300 climbs through 200 and 100 to 0.
    for (const char* sql : {"INSERT INTO GN_NIVEL VALUES (1, 1, 1, 1, 1, 10, 'Dirección')",
                            "INSERT INTO GN_NIVEL VALUES (1, 1, 1, 2, 123, 20, 'Ventas')",
                            "INSERT INTO GN_NIVEL VALUES (1, 1, 1, 3, 7, 30, 'Norte')",
                            "INSERT INTO GN_ANIVE VALUES (100, 0, 1, 1, 1, 1, 1, 10)",
                            "INSERT INTO GN_ANIVE VALUES (200, 100, 1, 1, 1, 2, 123, 20)",
                            "INSERT INTO GN_ANIVE VALUES (300, 200, 1, 1, 1, 3, 7, 30)"})
      ASSERT_TRUE(q.exec(QString::fromUtf8(sql))) << sql;
  }
  // The database and query handles ended with the block above; Qt wants none alive when a
  // connection is removed.
  QSqlDatabase::removeDatabase(QStringLiteral("tree"));
  TDCOMConnection connection;
  server.Attach(connection);
  TDtmGnArbol arbol;
  LevelRow row(arbol, &connection, 300, {1, 123, 7});
  EXPECT_EQ(row.Names(), QStringList({"Dirección", "Ventas", "Norte", "", "", "", ""}));
  EXPECT_EQ(row.Codes(), QStringLiteral("120070000000000"));
  ASSERT_NE(arbol.Niveles(300), nullptr);
  EXPECT_EQ(arbol.Niveles(300)->NOM_NIVE[1], QStringLiteral("Dirección"));

  // A cached node is not looked up again; an unknown one leaves the cache as it was.
  arbol.QryNiveles->SetRemoteServer(nullptr);
  // Neither the query nor the call has a server here, so this can only succeed by finding node 300
  // in the cache.
  arbol.CargarNiveles(nullptr, 1, 300);
  arbol.CargarNiveles(&connection, 1, 999);
  EXPECT_EQ(arbol.Niveles(999), nullptr);
  // The row holds valid codes, but without a path for node 999 there is nothing to match them
  // with, so all the names stay empty.
  LevelRow unknown(arbol, &connection, 999, {1, 123, 7});
  EXPECT_EQ(unknown.Names(), QStringList({"", "", "", "", "", "", ""}));
}
