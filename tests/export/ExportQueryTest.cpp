// The export-query case of the spreadsheet command against the real provider core: the screen's
// WHERE carried over with its parameters, the level-name columns filled from the organisation tree,
// and the refusals of a query that does not match the screen or has no tree module to fill from.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>

#include "controls/DGnArbol.h"
#include "data/USClientDataSet.h"
#include "export/ExportCommands.h"
#include "platform/ScriptedDesktopServices.h"
#include "tests/db/AppServerFixture.h"
#include "tests/export/ExportFixture.h"

namespace {

// Column list used by both the screen's query and the export queries, which keeps their structures
// equal. The level codes are constants: 1 and 123 agree with the tree rows seeded below, while 9
// differs from the 7 stored there for level 3.
QString Levels() {
  return QStringLiteral(
      "COD_EMPR, COD_EMPL, RMT_NIVE, 1 AS COD_NIV1, 123 AS COD_NIV2, 9 AS COD_NIV3, 0 AS COD_NIV4, "
      "0 AS COD_NIV5, 0 AS COD_NIV6, 0 AS COD_NIV7");
}

// Seeds a database behind a real provider, opens the screen's dataset on it and leaves the export
// query closed, for the command to fill and run.
class ExportQuery : public ::testing::Test {
 protected:
  void SetUp() override {
    // The seeding below writes straight to an SQLite file, so the other engine is skipped; a skip
    // in SetUp also keeps the test body from running.
    if (qgetenv("BRIVEL_TEST_ENGINE") == "pg") GTEST_SKIP();
    qputenv("BRIVEL_SPREADSHEET", "/usr/bin/true");
    desktop_->SetTempPath(server_.Dir());
    {
      // The inner block makes the connection and its query go out of scope before removeDatabase,
      // which Qt requires to be called with no open query or handle left.
      QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("query"));
      db.setDatabaseName(server_.Dir() + QStringLiteral("/brivel.db"));
      ASSERT_TRUE(db.open());
      QSqlQuery q(db);
      // The three GN_ANIVE rows form a chain, 100 under 0, 200 under 100 and 300 under 200, and
      // the contracts point at its end, 300. Two contracts belong to company 1 and one to company
      // 2, so a lost WHERE shows up as an extra row.
      for (const char* sql : {"INSERT INTO GN_NIVEL VALUES (1, 1, 1, 1, 1, 10, 'Dirección')",
                              "INSERT INTO GN_NIVEL VALUES (1, 1, 1, 2, 123, 20, 'Ventas')",
                              "INSERT INTO GN_NIVEL VALUES (1, 1, 1, 3, 7, 30, 'Norte')",
                              "INSERT INTO GN_ANIVE VALUES (100, 0, 1, 1, 1, 1, 1, 10)",
                              "INSERT INTO GN_ANIVE VALUES (200, 100, 1, 1, 1, 2, 123, 20)",
                              "INSERT INTO GN_ANIVE VALUES (300, 200, 1, 1, 1, 3, 7, 30)",
                              "INSERT INTO NM_CONTR (COD_EMPR, COD_EMPL, NRO_CONT, IND_ACTI, FEC_INGR, "
                              "FEC_RETI, RMT_NIVE) VALUES (1, 80001, 1, 'S', '2020-01-01', NULL, 300)",
                              "INSERT INTO NM_CONTR (COD_EMPR, COD_EMPL, NRO_CONT, IND_ACTI, FEC_INGR, "
                              "FEC_RETI, RMT_NIVE) VALUES (1, 80002, 1, 'S', '2021-01-01', NULL, 300)",
                              "INSERT INTO NM_CONTR (COD_EMPR, COD_EMPL, NRO_CONT, IND_ACTI, FEC_INGR, "
                              "FEC_RETI, RMT_NIVE) VALUES (2, 80003, 1, 'S', '2021-01-01', NULL, 300)"})
        ASSERT_TRUE(q.exec(QString::fromUtf8(sql))) << sql;
    }
    QSqlDatabase::removeDatabase(QStringLiteral("query"));
    server_.Attach(connection_);
    screen_.SetName(QStringLiteral("CdsContratos"));
    screen_.SetProviderName(QStringLiteral("DtsPTemporal"));
    screen_.SetRemoteServer(&connection_);
    screen_.SetCommandText(QStringLiteral("SELECT NRO_CONT, ") + Levels() +
                           QStringLiteral(" FROM NM_CONTR WHERE COD_EMPR = :PSM_COD_EMPR ORDER BY COD_EMPL"));
    screen_.ParamByName(QStringLiteral("PSM_COD_EMPR")).SetDataType(TFieldType::ftSmallint);
    screen_.ParamByName(QStringLiteral("PSM_COD_EMPR")).SetValue(1);
    screen_.Open();
    ASSERT_EQ(screen_.RecordCount(), 2);
    // Set after Open, when the field exists; the label must later appear as a workbook title.
    screen_.FieldByName(QStringLiteral("COD_EMPL"))->SetDisplayLabel(QStringLiteral("Identificación"));
    // A name the command is expected to replace: the first test finds the program name here after
    // the export.
    exportQuery_.setObjectName(QStringLiteral("CdsTmpExpExcel"));
    exportQuery_.SetProviderName(QStringLiteral("DtsPExpExcel"));
    exportQuery_.SetRemoteServer(&connection_);
  }
  // Builds the command around this fixture. The lambdas keep `this` and the raw `arbol` pointer,
  // so the result must not outlive either; a null `arbol` is passed on as it is and leads to the
  // missing-tree refusal.
  brivel::exporting::ExportCommands Commands(const QString& sql, TDtmGnArbol* arbol) {
    brivel::exporting::ExportScreen s;
    s.connection = &connection_;
    s.exportQuery = &exportQuery_;
    s.dataSet = [this] { return &screen_; };
    s.exportSql = [sql] { return sql; };
    s.userType = [] { return QStringLiteral("A"); };
    s.programName = [] { return QStringLiteral("KGnNmContr"); };
    s.companyCode = [] { return QStringLiteral("1"); };
    s.arbol = [arbol] { return arbol; };
    return brivel::exporting::ExportCommands(std::move(s));
  }
  // Gives the message of the refusal, or an empty string when the click succeeds. Other exception
  // types pass through and fail the test.
  QString Error(brivel::exporting::ExportCommands& commands) {
    try {
      commands.SpBExcelClick();
    } catch (const rtl::Exception& e) {
      return e.Message();
    }
    return QString();
  }

  brivel::testing::AppServerFixture server_;
  brivel::ScopedDesktopServices<brivel::ScriptedDesktopServices> desktop_;
  // Declared before the two datasets that hold its address, so it is destroyed after them.
  TDCOMConnection connection_;
  SClientDataSet screen_;
  SClientDataSet exportQuery_;
};

}  // namespace

// Follows one export from the click to the file: the export SQL has no WHERE of its own, so the
// row count proves that the screen's condition and parameter were carried over.
TEST_F(ExportQuery, RowsOfTheScreensWhereWithTheirLevelNames) {
  TDtmGnArbol arbol;
  auto commands = Commands(QStringLiteral("SELECT ") + Levels() + QStringLiteral(" FROM NM_CONTR"), &arbol);
  // Queued before the click, because the form is shown and answered inside SpBExcelClick. The
  // handler presses the form's add-all button and then accepts it.
  desktop_->QueueModal([](QWidget& form) {
    form.findChild<QPushButton*>(QStringLiteral("SpBAgregarTodos"))->click();
    return brivel::mrOk;
  });
  commands.SpBExcelClick();
  EXPECT_FALSE(exportQuery_.Active());
  EXPECT_EQ(exportQuery_.objectName(), QStringLiteral("KGnNmContr"));
  // Fatal because the workbook's path is taken from the first argument of the one program started.
  ASSERT_EQ(desktop_->StartedPrograms().size(), 1u);
  const QJsonObject book = brivel::testing::ReadWorkbook(desktop_->StartedPrograms()[0].arguments.value(0));
  const QJsonArray values = book[QStringLiteral("values")].toArray();
  ASSERT_EQ(values.size(), 3);  // the screen's company only
  QStringList titles;
  for (const QJsonValue& v : values[0].toArray()) titles << v.toString();
  // indexOf gives -1 for a missing title, which would make the row lookups below read the wrong
  // cells; the next check stops there and prints the titles found.
  const int first = titles.indexOf(QStringLiteral("Nombre Nivel 1"));
  ASSERT_GE(first, 0) << titles.join(u'|').toStdString();
  EXPECT_EQ(titles.mid(first, 3), QStringList({"Nombre Nivel 1", "Nombre Nivel 2", "Nombre Nivel 3"}));
  EXPECT_TRUE(titles.contains(QStringLiteral("Códigos de Nivel")));
  EXPECT_TRUE(titles.contains(QStringLiteral("Identificación")));  // the screen's label
  const QJsonArray row = values[1].toArray();
  // Level 3's code differs from the path's: its name stays empty.
  EXPECT_EQ(row[first].toString(), QStringLiteral("Dirección"));
  EXPECT_EQ(row[first + 1].toString(), QStringLiteral("Ventas"));
  // The row carries 9 for level 3 but the tree path has 7, so no name is filled in. An empty cell
  // may be read back as null or as an empty string, and both are accepted.
  EXPECT_TRUE(row[first + 2].isNull() || row[first + 2].toString().isEmpty());
  EXPECT_EQ(row[titles.indexOf(QStringLiteral("Códigos de Nivel"))].toString(),
            QStringLiteral("120070000000000"));
}

TEST_F(ExportQuery, RefusalsAreWrappedAsExportErrors) {
  TDtmGnArbol arbol;
  // FEC_INGR is not among the columns the screen selects, which is what makes this structure
  // differ; COD_EMPR is one of them.
  auto mismatch = Commands(QStringLiteral("SELECT COD_EMPR, FEC_INGR FROM NM_CONTR"), &arbol);
  EXPECT_EQ(Error(mismatch),
            QStringLiteral("Error al Exportar a Excel: La estructura de Dataset de exportación no "
                           "es igual al Dataset principal. Valide por favor."));
  // The same SQL as in the successful export, so the null tree is the only difference.
  auto noTree = Commands(QStringLiteral("SELECT ") + Levels() + QStringLiteral(" FROM NM_CONTR"), nullptr);
  EXPECT_EQ(Error(noTree),
            QStringLiteral("Error al Exportar a Excel: El DataModule del Árbol de Nómina no ha sido "
                           "asignado. Valide por favor."));
  // The screen's parameters go over by position: a company without contracts gives no row.
  screen_.ParamByName(QStringLiteral("PSM_COD_EMPR")).SetValue(5);
  auto none = Commands(QStringLiteral("SELECT COD_EMPR FROM NM_CONTR"), &arbol);
  EXPECT_EQ(Error(none),
            QStringLiteral("Error al Exportar a Excel: No se han encontrado registros para exportar."));
  // Checked after all three refusals: the export query is left closed and no spreadsheet was
  // started by any of them.
  EXPECT_FALSE(exportQuery_.Active());
  EXPECT_TRUE(desktop_->StartedPrograms().empty());
}
