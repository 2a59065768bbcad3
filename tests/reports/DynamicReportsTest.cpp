// Dynamic reports end to end against the provider core: offering and choosing fields, generating
// (13 allowed, 14 refused, 10 landscape), numbering and naming of stored designs, saving into
// GN_DREPO and running them again from the tools submenu, renaming, redesigning and deleting,
// and the commands that need the outside libraries.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTemporaryDir>

#include "data/USClientDataSet.h"
#include "data/USDCOMConnection.h"
#include "platform/Application.h"
#include "platform/BusyCursor.h"
#include "platform/report/ReportDesigner.h"
#include "platform/report/ReportModel.h"
#include "reports/DynamicReportCommands.h"
#include "reports/ReportMenus.h"
#include "reports/UDReport.h"
#include "reports/UEditarDRepo.h"
#include "rtl/Exceptions.h"
#include "tests/db/AppServerFixture.h"
#include "tests/reports/ReportsTestSupport.h"
#include "tests/support/WithoutLibraries.h"
#include "tests/support/MenuItems.h"

// The application object has to exist before a test builds a window or a menu, and it lives until
// the last test has ended.
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

using brivel::testing::Captions;
using brivel::testing::Item;

namespace {

using brivel::MsgResult;
using brivel::ScriptedDesktopServices;
using brivel::report::BandKind;
using brivel::report::Memo;
using brivel::report::Orientation;

// The mixed case matters: tests store designs under upper-case and lower-case forms of this name
// to show that reports match it without regard to case and graphs match it exactly.
const QString kPrograma = QStringLiteral("KGnLgpav");
const QString kTitulo = QStringLiteral("Log Interface Miravel/Pavik");
// Has to be at least 14, so that the refusal above 13 columns can be provoked with these fields
// alone.
constexpr int kCamposLibres = 15;

// Pads the number to two digits: 3 gives "F03" and 12 gives "F12".
QString Campo(int i) {
  return QStringLiteral("F%1").arg(i, 2, 10, QLatin1Char('0'));
}

// Runs the windows against a provider core over a real database, with a local data set in the part
// of the screen whose rows are reported. Members are destroyed from the last to the first, so
// `screen` and `cdsTemporal` go before `connection`, and `connection` before the `server` it is
// attached to.
class DynamicReportsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Points the user's configuration folder at a temporary directory, so settings written by a
    // test do not mix with those of the person running it.
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    // Company 1 is the one the windows are opened for; its name and the number 9001234 come back
    // in the letterhead of the report that is run from the menu.
    server.Core().AddCompany(1, QStringLiteral("Comercial Andina"), QStringLiteral("CAN"), 9001234, {}, true);
    server.Attach(connection);
    connection.SetName(QStringLiteral("DCOMCnction"));
    Application().SetTitle(kTitulo);
    // The first six fields test what gets offered. The four audit columns are for auditors only,
    // CAS_CONT is expected in neither list although it is visible, and OCULTO is hidden at the end
    // of this method.
    std::vector<TFieldDef> fields = {{QStringLiteral("ACT_USUA"), TFieldType::ftString, 8},
                                     {QStringLiteral("ACT_HORA"), TFieldType::ftDateTime},
                                     {QStringLiteral("ACT_ESTA"), TFieldType::ftString, 1},
                                     {QStringLiteral("COD_EMPR"), TFieldType::ftSmallint},
                                     {QStringLiteral("CAS_CONT"), TFieldType::ftInteger},
                                     {QStringLiteral("OCULTO"), TFieldType::ftString, 10}};
    for (int i = 1; i <= kCamposLibres; ++i) fields.push_back({Campo(i), TFieldType::ftString, 20});
    std::vector<QVariantList> rows;
    for (int r = 1; r <= 3; ++r) {
      // Values go by position, so these six must stay in the order of the six fields above.
      QVariantList row{
          QStringLiteral("ANA"), QDateTime(QDate(2026, 3, r), QTime(8, 0)), QStringLiteral("A"), 1, r,
          QStringLiteral("x")};
      // The text names its origin: "v2-4" is row 2, field F04. That lets a test tell from a PDF
      // which rows and columns were printed.
      for (int i = 1; i <= kCamposLibres; ++i) row << QStringLiteral("v%1-%2").arg(r).arg(i);
      rows.push_back(row);
    }
    screen = brivel::test::LocalDataSet(fields, rows);
    // Labels differ from the codes ("Campo 3" against F03), so a test can see whether a list shows
    // the label and whether the generated memo still uses the code.
    for (int i = 1; i <= kCamposLibres; ++i)
      screen->FieldByName(Campo(i))->SetDisplayLabel(QStringLiteral("Campo %1").arg(i));
    screen->FieldByName(QStringLiteral("OCULTO"))->Visible = false;
  }

  // Builds the window as the program would. The auditor flag goes in with the first call, before
  // CargarCampos() fills the list of fields. The window is given plain pointers to the connection
  // and to `screen`, so it must not outlive the fixture.
  std::unique_ptr<TFrmUDRepor> Window(bool auditor = false) {
    auto window = std::make_unique<TFrmUDRepor>();
    window->IniciarReporteDinamico(&connection, 1, kPrograma, QStringLiteral("ANA"),
                                   QStringLiteral("FrmGnLgpav"), kTitulo, auditor, screen.get());
    window->CargarCampos(screen.get());
    return window;
  }

  // Moves the first `count` available fields to the selected list through the arrow button.
  static void Choose(TFrmUDRepor& window, int count) {
    // The items are marked first and moved by one click, because moving them one at a time would
    // shift the indexes. `count` must not exceed the length of the list, since item() returns null
    // past its end; 0 just clicks with nothing marked.
    auto* available = window.findChild<QListWidget*>(QStringLiteral("KLCDisp"));
    for (int i = 0; i < count; ++i) available->item(i)->setSelected(true);
    Click(window, "SpdBttnSeleccionar");
  }

  // Takes any QAbstractButton, so tool buttons and push buttons work alike. The check for an
  // enabled button is needed because click() on a disabled one does nothing and says nothing. A
  // failed ASSERT leaves only this function; the calling test goes on.
  static void Click(QWidget& form, const char* name) {
    auto* button = form.findChild<QAbstractButton*>(QLatin1String(name));
    ASSERT_NE(button, nullptr) << name;
    ASSERT_TRUE(button->isEnabled()) << name;
    button->click();
  }

  static QStringList Texts(const QListWidget* list) {
    QStringList texts;
    for (int i = 0; i < list->count(); ++i) texts << list->item(i)->text();
    return texts;
  }

  // Every stored design, ordered by program and number.
  std::unique_ptr<SClientDataSet> Stored() {
    // Each call opens a new data set, so the result is what the server holds now and not a copy
    // that a window is editing. The first row is current after opening, which tests with a single
    // design rely on.
    auto ds = std::make_unique<SClientDataSet>();
    ds->SetRemoteServer(&connection);
    ds->SetProviderName(QStringLiteral("DtsPTemporal"));
    ds->SetCommandText(QStringLiteral("SELECT * FROM GN_DREPO ORDER BY FOR_DREP, RMT_DREP"));
    ds->Open();
    return ds;
  }

  // Writes a design directly, without the window, so a test can choose its number and the spelling
  // of its program name.
  void StoreDesign(const QString& program, int number, const QString& name, const QByteArray& design) {
    auto ds = Stored();
    ds->Append();
    ds->FieldByName(QStringLiteral("ACT_USUA"))->SetAsString(QStringLiteral("ANA"));
    ds->FieldByName(QStringLiteral("ACT_HORA"))->SetValue(QDateTime(QDate(2026, 1, 1), QTime(9, 0)));
    ds->FieldByName(QStringLiteral("ACT_ESTA"))->SetAsString(QStringLiteral("A"));
    ds->FieldByName(QStringLiteral("FOR_DREP"))->SetAsString(program);
    ds->FieldByName(QStringLiteral("RMT_DREP"))->SetAsInteger(number);
    ds->FieldByName(QStringLiteral("NOM_DREP"))->SetAsString(name);
    ds->FieldByName(QStringLiteral("RUT_DREP"))
        ->SetAsString(QStringLiteral("PLANTILLA DINAMICA FASTREPORTS"));
    // Null and empty differ here: passing {} leaves REP_PLAN unset, which gives a row without a
    // design.
    if (!design.isNull()) ds->FieldByName(QStringLiteral("REP_PLAN"))->SetValue(design);
    ds->Post();
    // No change may be pending although nothing but Post() was called, so the row has already
    // reached the server at this point.
    ASSERT_EQ(ds->ChangeCount(), 0);
  }

  // A generated design of the first `count` fields.
  QByteArray GeneratedDesign(int count) {
    // The window is dropped without saving, so nothing is stored. Generar() is called directly and
    // not through its button, which lets an error reach the test as an exception.
    auto window = Window();
    Choose(*window, count);
    window->Generar();
    return window->frxRptDesign().saveToBytes();
  }

  // Describes the screen to the commands through pointers and callbacks. `s` keeps pointers to the
  // fixture and to both menus, so these must outlive the commands built from it; the tests declare
  // the menus first for that reason.
  brivel::reports::DynamicReportScreen Screen(QMenu& reports, QMenu& graphs) {
    cdsTemporal.SetRemoteServer(&connection);
    cdsTemporal.SetProviderName(QStringLiteral("DtsPTemporal"));
    brivel::reports::DynamicReportScreen s;
    s.form = nullptr;
    s.connection = &connection;
    s.cdsTemporal = &cdsTemporal;
    s.dataSet = [this] { return screen.get(); };
    s.programName = [] { return kPrograma; };
    s.userCode = [] { return QStringLiteral("ANA"); };
    s.formTitle = [] { return kTitulo; };
    s.auditor = [] { return false; };
    s.company = [] { return 1; };
    s.reportsMenu = &reports;
    s.graphsMenu = &graphs;
    return s;
  }

  QTemporaryDir config;
  QTemporaryDir files;
  brivel::testing::AppServerFixture server;
  SDCOMConnection connection;
  SClientDataSet cdsTemporal;
  std::unique_ptr<TClientDataSet> screen;
  brivel::ScopedDesktopServices<ScriptedDesktopServices> desktop;
};

// The mark "&" is ignored wherever it stands, so "1&2 Ventas" reads as 12. Only the leading number
// counts: the 3 at the end of "Reporte Dinámico 3" plays no part. A caption that starts with no
// number, such as "&Insertar", raises a conversion error.
TEST(NumeroItemMenuTest, ReadsTheNumberWhereverTheAcceleratorStands) {
  const struct {
    const char* caption;
    int number;
  } cases[] = {{"&12 Ventas del mes", 12},
               {"1&2 Ventas del mes", 12},
               {"&3 Reporte Dinámico 3", 3},
               {"&7 X", 7},
               {"12& Ventas", 12}};
  for (const auto& c : cases) EXPECT_EQ(NumeroItemMenu(QString::fromUtf8(c.caption)), c.number) << c.caption;
  EXPECT_THROW(NumeroItemMenu(QStringLiteral("&Insertar")), rtl::EConvertError);
}

TEST_F(DynamicReportsTest, OffersVisibleFieldsAndTheAuditColumnsOnlyToAuditors) {
  QStringList free;
  for (int i = 1; i <= kCamposLibres; ++i) free << QStringLiteral("Campo %1").arg(i);
  auto user = Window(false);
  EXPECT_EQ(Texts(user->findChild<QListWidget*>(QStringLiteral("KLCDisp"))), free);
  auto auditor = Window(true);
  // The audit columns were given no display label, so they appear under their field names, ahead
  // of the labelled fields.
  EXPECT_EQ(Texts(auditor->findChild<QListWidget*>(QStringLiteral("KLCDisp"))),
            QStringList({"ACT_USUA", "ACT_HORA", "ACT_ESTA", "COD_EMPR"}) + free);
}

TEST_F(DynamicReportsTest, MovesFieldsBetweenTheListsKeepingTheirCodes) {
  auto window = Window();
  auto* available = window->findChild<QListWidget*>(QStringLiteral("KLCDisp"));
  auto* selected = window->findChild<QListWidget*>(QStringLiteral("KLCSele"));
  // Items 1 and 2 are neighbours: once the first has moved, the second takes its index, and a loop
  // that simply stepped on would skip it.
  available->item(1)->setSelected(true);
  available->item(2)->setSelected(true);  // adjacent: the index is tested again after a move
  available->item(5)->setSelected(true);
  Click(*window, "SpdBttnSeleccionar");
  EXPECT_EQ(Texts(selected), QStringList({"Campo 2", "Campo 3", "Campo 6"}));
  selected->item(0)->setSelected(true);
  Click(*window, "SpdBttnDisponer");
  EXPECT_EQ(Texts(selected), QStringList({"Campo 3", "Campo 6"}));
  // A field that is sent back goes to the end of the list, not to its old place.
  EXPECT_EQ(Texts(available).last(), QStringLiteral("Campo 2"));
  // Adds the rest behind the fields already chosen. The selected order is now 3, 6, 1, 4, 5, 7 and
  // so on up to 15, with 2 last.
  Click(*window, "SpdBttnSeleccionarTodos");
  EXPECT_EQ(available->count(), 0);
  EXPECT_EQ(selected->count(), kCamposLibres);
  // The column order is the selected order: the generated data memos read the codes behind it.
  for (int i = selected->count() - 1; i >= 4; --i) selected->item(i)->setSelected(true);
  // Everything from index 4 on goes back, which leaves 3, 6, 1 and 4. The generated columns must
  // follow in that order, as F03, F06, F01 and F04, and not in the order of the data set.
  Click(*window, "SpdBttnDisponer");
  window->Generar();
  QStringList fields;
  for (const auto& object : window->frxRptDesign().findBand(QStringLiteral("MasterData1"))->objects)
    fields << object->dataField;
  EXPECT_EQ(fields, QStringList({"F03", "F06", "F01", "F04"}));
  Click(*window, "SpdBttnDisponerTodos");
  EXPECT_EQ(available->count(), kCamposLibres);
}

TEST_F(DynamicReportsTest, GeneratesUpToThirteenColumnsAndTurnsLandscapeFromTen) {
  const QString tooMany = QStringLiteral(
      "Para un correcto diseño automático del reporte, solo se permite seleccionar un máximo de 13 campos. "
      "Durante el diseño del mismo podrá modificar la presentación y cantidad de campos.");
  // The counts sit on both sides of each limit: 0 and 1, 9 and 10, 13 and 14. The orientation in
  // the two rows with an error is a filler, since the loop moves on before it is compared.
  const struct {
    int fields;
    QString error;
    Orientation orientation;
  } cases[] = {{0, QStringLiteral("No Ha Seleccionado ningún Campo."), Orientation::Portrait},
               {1, {}, Orientation::Portrait},
               {9, {}, Orientation::Portrait},
               {10, {}, Orientation::Landscape},
               {13, {}, Orientation::Landscape},
               {14, tooMany, Orientation::Portrait}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fields);
    // The scripted desktop is shared by all cases, so the messages of the case before must go or
    // they would be taken for this one's.
    desktop->ClearRecords();
    auto window = Window();
    Choose(*window, c.fields);
    Click(*window, "BtnGenerar");  // errors reach the application's handler, which shows them
    auto* preview = window->findChild<QPushButton*>(QStringLiteral("BtnPreview"));
    if (!c.error.isEmpty()) {
      EXPECT_EQ(desktop->MessageTexts(), QStringList(c.error));
      // A refused generation leaves no design to look at, so the preview button has to stay off.
      EXPECT_FALSE(preview->isEnabled());
      continue;
    }
    EXPECT_TRUE(desktop->MessageTexts().isEmpty()) << desktop->MessageTexts().join('\n').toStdString();
    EXPECT_TRUE(preview->isEnabled());
    EXPECT_TRUE(window->findChild<QPushButton*>(QStringLiteral("BtnGuardar"))->isEnabled());
    brivel::report::Report& report = window->frxRptDesign();
    const brivel::report::Page& page = *report.findPage(QStringLiteral("Page1"));
    EXPECT_EQ(page.orientation, c.orientation);
    const auto& titles = report.findBand(QStringLiteral("Header1"))->objects;
    const auto& data = report.findBand(QStringLiteral("MasterData1"))->objects;
    ASSERT_EQ(int(data.size()), c.fields);
    ASSERT_EQ(int(titles.size()), c.fields + 1);  // the template's shaded memo comes first
    // The columns share the usable width equally. With 10 fields, the column at index 3 starts at
    // three tenths of the width and is one tenth wide. The width is read after generating, so it
    // already reflects a turn to landscape.
    const double column = page.usableWidth() / c.fields;
    for (int i = 0; i < c.fields; ++i) {
      const auto& title = static_cast<const Memo&>(*titles[i + 1]);
      const auto& value = static_cast<const Memo&>(*data[i]);
      EXPECT_EQ(title.text, QStringLiteral("Campo %1").arg(i + 1));
      EXPECT_TRUE(title.font.bold);
      EXPECT_EQ(value.dataSet, QStringLiteral("QryDatos"));
      EXPECT_EQ(value.dataField, Campo(i + 1));
      EXPECT_NEAR(value.left, i * column, 1e-6);
      EXPECT_NEAR(value.width, column, 1e-6);
    }
    // The last column has to end at the right margin, which shows that the columns leave no gap
    // and do not run over. The positions are floating-point sums, hence the tolerance.
    EXPECT_NEAR(data.back()->left + data.back()->width, page.usableWidth(), 1e-6);
  }
}

TEST_F(DynamicReportsTest, ProposesTheFirstFreeNumberAndSavesUnderTheNextHighest) {
  // Two different rules. The proposal fits a search that starts at the number of designs plus one
  // and moves up past taken numbers: {1, 5} starts at 3 and keeps it, though 2 is free; {2} starts
  // at 2, finds it taken and gives 3. The number saved is the highest one plus one, so {1, 5}
  // gives 6. The two can differ, as that case shows.
  const struct {
    std::vector<int> stored;
    int proposed;
    int saved;
  } cases[] = {{{}, 1, 1}, {{1, 5}, 3, 6}, {{1, 2}, 3, 3}, {{2}, 3, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored.size());
    {
      // The cases share one database, so the designs of the case before are removed first;
      // otherwise they would change both numbers.
      auto clean = Stored();
      while (!clean->IsEmpty()) clean->Delete();
    }
    // Stored in upper case: program names compare without case.
    for (int n : c.stored) StoreDesign(kPrograma.toUpper(), n, QStringLiteral("Viejo %1").arg(n), {});
    auto window = Window();
    QString proposed;
    // Queued before Mostrar(), which runs it in place of the modal loop. The answer to the save
    // question is queued just before the click that asks it.
    desktop->QueueModal([&](QWidget& form) {
      proposed = form.findChild<QLineEdit*>(QStringLiteral("EdtNombre"))->text();
      form.findChild<QLineEdit*>(QStringLiteral("EdtNombre"))->setText(QStringLiteral("Ventas por mes"));
      Choose(*window, 3);
      Click(form, "BtnGenerar");
      desktop->QueueAnswer(MsgResult::Yes);
      Click(form, "BtnGuardar");
      return brivel::mrCancel;
    });
    window->Mostrar();
    EXPECT_EQ(proposed, QStringLiteral("Reporte Dinámico %1").arg(c.proposed));
    // The callback closed the window with mrCancel, so the flag follows from the save itself and
    // not from the modal result.
    EXPECT_TRUE(window->CreoReporte());
    auto stored = Stored();
    // Locate() also makes the new row the current one. The field checks below read that row, so
    // the test must stop here if it is not found.
    ASSERT_TRUE(stored->Locate(QStringLiteral("NOM_DREP"), QStringLiteral("Ventas por mes")));
    EXPECT_EQ(stored->FieldByName(QStringLiteral("RMT_DREP"))->AsInteger(), c.saved);
    // The new row keeps the program name as given, even in the cases where the older designs are
    // stored in upper case.
    EXPECT_EQ(stored->FieldByName(QStringLiteral("FOR_DREP"))->AsString(), kPrograma);
    EXPECT_EQ(stored->FieldByName(QStringLiteral("ACT_ESTA"))->AsString(), QStringLiteral("A"));
    EXPECT_EQ(stored->FieldByName(QStringLiteral("ACT_USUA"))->AsString().trimmed(), QStringLiteral("ANA"));
    EXPECT_EQ(stored->FieldByName(QStringLiteral("RUT_DREP"))->AsString(),
              QStringLiteral("PLANTILLA DINAMICA FASTREPORTS"));
    // The stored bytes are the design as the engine writes it.
    EXPECT_EQ(stored->FieldByName(QStringLiteral("REP_PLAN"))->AsBytes(),
              window->frxRptDesign().saveToBytes());
    // After saving, the selection is cleared and the report buttons are off until the next generation;
    // every field is available again for the next report.
    EXPECT_EQ(window->findChild<QListWidget*>(QStringLiteral("KLCSele"))->count(), 0);
    // Fields that were chosen come back at the end of the list, so both lists are sorted and only
    // their contents are compared.
    QStringList available = Texts(window->findChild<QListWidget*>(QStringLiteral("KLCDisp")));
    available.sort();
    // A newly opened window supplies the full list to compare with. The temporary lives until the
    // end of the statement, long enough for Texts() to copy the strings.
    QStringList all = Texts(Window()->findChild<QListWidget*>(QStringLiteral("KLCDisp")));
    all.sort();
    EXPECT_EQ(available, all);
    EXPECT_FALSE(window->findChild<QPushButton*>(QStringLiteral("BtnGuardar"))->isEnabled());
  }
}

TEST_F(DynamicReportsTest, DecliningTheSaveStoresNothing) {
  auto window = Window();
  Choose(*window, 2);
  window->Generar();
  desktop->QueueAnswer(MsgResult::No);
  Click(*window, "BtnGuardar");
  EXPECT_EQ(desktop->Messages().at(0).request.text, QStringLiteral("Desea Guardar Este Diseño de Reporte?"));
  EXPECT_EQ(desktop->Messages().at(0).request.caption, kTitulo);
  EXPECT_FALSE(window->CreoReporte());
  EXPECT_TRUE(Stored()->IsEmpty());
  // Declining also ends the work on this design: the preview button goes off, and a new generation
  // is needed to turn it on.
  EXPECT_FALSE(window->findChild<QPushButton*>(QStringLiteral("BtnPreview"))->isEnabled());
}

TEST_F(DynamicReportsTest, AFailedSaveSaysSoAndKeepsTheSelection) {
  {
    // The database refuses every new design.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("refuse"));
    // Opens the server's own database file over a second connection, since the trigger cannot be
    // created through the window.
    db.setDatabaseName(server.Dir() + QStringLiteral("/brivel.db"));
    ASSERT_TRUE(db.open());
    // Only inserts are refused. Reading the table still works, so the window opens and proposes a
    // name as usual, and the failure comes at the moment of saving.
    ASSERT_TRUE(QSqlQuery(db).exec(QStringLiteral(
        "CREATE TRIGGER NO_DREPO BEFORE INSERT ON GN_DREPO BEGIN SELECT RAISE(ABORT, 'sin espacio'); END")));
    db.close();
  }
  // Qt wants no QSqlDatabase object left for a connection that is being removed. The block above
  // ends the life of `db` before this call.
  QSqlDatabase::removeDatabase(QStringLiteral("refuse"));
  auto window = Window();
  Choose(*window, 2);
  window->Generar();
  desktop->QueueAnswer(MsgResult::Yes);
  Click(*window, "BtnGuardar");
  // The first message is the question whether to save, the second the error.
  ASSERT_EQ(desktop->Messages().size(), 2u);
  EXPECT_TRUE(desktop->Messages()[1].request.text.startsWith(
      QStringLiteral("Error al guardar el Reporte Dinámico: ")))
      << desktop->Messages()[1].request.text.toStdString();
  EXPECT_FALSE(window->CreoReporte());
  // Unlike after a successful or a declined save, the selection and the save button are kept, so
  // the user can try again without choosing the fields anew.
  EXPECT_EQ(window->findChild<QListWidget*>(QStringLiteral("KLCSele"))->count(), 2);
  EXPECT_TRUE(window->findChild<QPushButton*>(QStringLiteral("BtnGuardar"))->isEnabled());
  EXPECT_TRUE(Stored()->IsEmpty());
}

TEST_F(DynamicReportsTest, FromTheToolsMenuAReportIsCreatedRunRenamedRedesignedAndDeleted) {
  QMenu reports, graphs;
  brivel::reports::DynamicReportCommands commands(Screen(reports, graphs));
  commands.CargarMenuReportes();
  // With no designs stored there is neither an entry nor a separator after the three commands.
  EXPECT_EQ(Captions(reports), QStringList({"&Insertar", "&Eliminar", "E&ditar"}));

  // Create: choose four fields, generate, save.
  screen->SetRecNo(2);
  // Plays the user in the window that "&Insertar" opens. It has to be queued before trigger(),
  // which returns only after the window has closed.
  desktop->QueueModal([&](QWidget& form) {
    form.findChild<QLineEdit*>(QStringLiteral("EdtNombre"))->setText(QStringLiteral("Movimientos"));
    auto* available = form.findChild<QListWidget*>(QStringLiteral("KLCDisp"));
    for (int i = 0; i < 4; ++i) available->item(i)->setSelected(true);
    Click(form, "SpdBttnSeleccionar");
    Click(form, "BtnGenerar");
    desktop->QueueAnswer(MsgResult::Yes);
    Click(form, "BtnGuardar");
    return brivel::mrCancel;
  });
  Item(reports, QStringLiteral("&Insertar"))->trigger();
  EXPECT_TRUE(desktop->MessageTexts().filter(QStringLiteral("Error")).isEmpty())
      << desktop->MessageTexts().join('\n').toStdString();
  // The submenu is rebuilt once the window closes. The caption is made of the stored number and
  // the name, and the run command finds its design by that number.
  EXPECT_EQ(Captions(reports), QStringList({"&Insertar", "&Eliminar", "E&ditar", "-", "&1 Movimientos"}));
  EXPECT_EQ(screen->RecNo(), 2);  // the screen's position and controls come back
  EXPECT_FALSE(screen->ControlsDisabled());

  // Run it again: the preview shows every row of the screen under the letterhead.
  const QString pdf = files.filePath(QStringLiteral("movimientos.pdf"));
  // The preview is modal too, so the step that sends it to a PDF is queued before the menu entry
  // is triggered.
  brivel::test::QueuePreviewToPdf(*desktop, pdf);
  Item(reports, QStringLiteral("&1 Movimientos"))->trigger();
  const QString text = brivel::test::PdfText(pdf);
  for (const char* expected :
       {"Comercial Andina", "NIT: 9001234", "Reporte Dinámico Log Interface Miravel/Pavik", "Campo 1",
        "Campo 4", "v1-1", "v2-4", "v3-4", "Página: 1"})
    EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
  // Only four fields were chosen, so the fifth value of the first row must be absent.
  EXPECT_FALSE(text.contains(QStringLiteral("v1-5")));
  // The report printed from the first row on although the screen stood on the second, so the run
  // has to move the data set and then put it back.
  EXPECT_EQ(screen->RecNo(), 2);

  // Rename and redesign: the changes reach the server only on "&Aceptar".
  desktop->QueueModal([&](QWidget& form) {
    auto& window = static_cast<TFrmEditarDRepo&>(form);
    EXPECT_TRUE(form.findChild<QPushButton*>(QStringLiteral("BtnDiseno"))->isVisibleTo(&form));
    auto* name = form.findChild<QLineEdit*>(QStringLiteral("EdtNomDrep"));
    EXPECT_EQ(name->text(), QStringLiteral("Movimientos"));
    name->setText(QStringLiteral("Movimientos del día"));
    // setText() emits neither textEdited() nor editingFinished(), as both stand for the user's
    // typing and leaving the field. They are emitted by hand in the order in which typing would
    // cause them.
    emit name->textEdited(name->text());
    emit name->editingFinished();
    // A second modal inside the first: the designer opens from the "BtnDiseno" click while this
    // callback is still running, so its script is queued here.
    desktop->QueueModal([](QWidget& designer) {
      // The designer edits the stored design in place: a title memo gets a new text.
      auto& d = static_cast<brivel::report::ReportDesigner&>(designer);
      d.select(QStringLiteral("MemoTitulo1"));
      static_cast<Memo*>(d.selectedObject())->text = QStringLiteral("Primero [ValorEscrito(21)]");
      // The text was assigned to the memo directly, past the designer's own editing, so the
      // designer has to be told that the design has changed.
      d.changed();
      return brivel::mrOk;
    });
    Click(form, "BtnDiseno");
    // The new name and the new design belong to the same row and count as one pending change. The
    // server, read afresh on the next line, still has the old name.
    EXPECT_EQ(window.Reportes().ChangeCount(), 1);
    EXPECT_EQ(Stored()->FieldByName(QStringLiteral("NOM_DREP"))->AsString(), QStringLiteral("Movimientos"));
    desktop->QueueAnswer(MsgResult::Yes);
    Click(form, "BtnAceptar");
    return brivel::mrOk;
  });
  Item(reports, QStringLiteral("E&ditar"))->trigger();
  EXPECT_TRUE(desktop->MessageTexts().filter(QStringLiteral("Error")).isEmpty())
      << desktop->MessageTexts().join('\n').toStdString();
  // Renaming keeps the number, so the entry stays "&1" and only its text differs.
  EXPECT_EQ(Captions(reports).last(), QStringLiteral("&1 Movimientos del día"));
  {
    auto stored = Stored();
    // A new design is stored with state "A"; accepting an edit turns it into "M".
    EXPECT_EQ(stored->FieldByName(QStringLiteral("ACT_ESTA"))->AsString(), QStringLiteral("M"));
    brivel::report::Report redesigned;
    redesigned.loadFromBytes(stored->FieldByName(QStringLiteral("REP_PLAN"))->AsBytes());
    EXPECT_EQ(static_cast<Memo*>(redesigned.findObject(QStringLiteral("MemoTitulo1")))->text,
              QStringLiteral("Primero [ValorEscrito(21)]"));
  }
  // Run again, the redesigned report answers the amount-in-words function.
  const QString again = files.filePath(QStringLiteral("otra-vez.pdf"));
  brivel::test::QueuePreviewToPdf(*desktop, again);
  Item(reports, QStringLiteral("&1 Movimientos del día"))->trigger();
  // The call typed into the title is worked out when the report runs: ValorEscrito(21) prints as
  // "VEINTIUN".
  EXPECT_TRUE(brivel::test::PdfText(again).contains(QStringLiteral("Primero VEINTIUN")))
      << brivel::test::PdfText(again).toStdString();

  // Delete it.
  desktop->QueueModal([&](QWidget& form) {
    // The row has to be selected before accepting, as the selection says which design to delete.
    form.findChild<QTableWidget*>(QStringLiteral("DBGDRepo"))->selectRow(0);
    desktop->QueueAnswer(MsgResult::Yes);
    Click(form, "BtnAceptar");
    return brivel::mrOk;
  });
  Item(reports, QStringLiteral("&Eliminar"))->trigger();
  EXPECT_TRUE(Stored()->IsEmpty());
  // With the last design gone, the separator has to go as well as the entry.
  EXPECT_EQ(Captions(reports), QStringList({"&Insertar", "&Eliminar", "E&ditar"}));
  EXPECT_EQ(desktop->PendingAnswers(), 0u);
}

TEST_F(DynamicReportsTest, EditWindowRefusesABlankNameAndCancelKeepsTheServerAsItWas) {
  // The two rows differ in having a design. They are numbered 1 and 2, and the grid checks below
  // expect them at rows 0 and 1.
  StoreDesign(kPrograma, 1, QStringLiteral("Original"), GeneratedDesign(2));
  StoreDesign(kPrograma, 2, QStringLiteral("Sin diseño"), {});
  TFrmEditarDRepo window;
  desktop->QueueModal([&](QWidget& form) {
    // "&Diseño" follows the current row: only a row with a stored design can be redesigned.
    auto* grid = form.findChild<QTableWidget*>(QStringLiteral("DBGDRepo"));
    auto* design = form.findChild<QPushButton*>(QStringLiteral("BtnDiseno"));
    // Going to the second row first makes the later step to row 0 a real change of the current
    // cell, which the grid reports; setting a cell that is already current reports nothing.
    grid->setCurrentCell(1, 0);
    EXPECT_FALSE(design->isEnabled());
    grid->setCurrentCell(0, 0);
    EXPECT_TRUE(design->isEnabled());
    auto* name = form.findChild<QLineEdit*>(QStringLiteral("EdtNomDrep"));
    name->setText(QStringLiteral("   "));
    emit name->textEdited(name->text());
    emit name->editingFinished();
    // A name of blanks only is refused as soon as the field is left, not when the window is
    // accepted.
    EXPECT_EQ(desktop->MessageTexts().value(0), QStringLiteral("Nuevo Nombre del Reporte Inválido."));
    name->setText(QStringLiteral("Otro"));
    emit name->textEdited(name->text());
    emit name->editingFinished();
    // One change is pending, from the valid name. That gives the cancel below something to
    // discard.
    EXPECT_EQ(window.Reportes().ChangeCount(), 1);
    // Answers the confirmation that comes with leaving; the check at the end of the test shows
    // that it was asked.
    desktop->QueueAnswer(MsgResult::Yes);
    Click(form, "BtnCancelar");
    return brivel::mrCancel;
  });
  // The program name goes in lower case while the rows were stored in mixed case, so the window
  // must find them regardless of case.
  window.EditarReporteDinamico(&connection, screen.get(), 1, kPrograma.toLower(), QStringLiteral("ANA"),
                               QStringLiteral("FrmGnLgpav"), kTitulo);
  // The window object is still alive here, so the closed data set is the work of the call itself.
  EXPECT_FALSE(window.Reportes().Active());
  // Stored() sorts by number, so its first row is design 1, the one renamed in the window before
  // cancelling.
  EXPECT_EQ(Stored()->FieldByName(QStringLiteral("NOM_DREP"))->AsString(), QStringLiteral("Original"));
  EXPECT_EQ(desktop->PendingAnswers(), 0u);
}

TEST_F(DynamicReportsTest, GraphSubmenuMatchesTheProgramExactlyAndOutsideLibrariesReportLoadFailures) {
  auto graphsTable = std::make_unique<SClientDataSet>();
  graphsTable->SetRemoteServer(&connection);
  graphsTable->SetProviderName(QStringLiteral("DtsPTemporal"));
  graphsTable->SetCommandText(QStringLiteral("SELECT * FROM GN_DGRAF"));
  graphsTable->Open();
  // The program names differ only in case. Just the first equals kPrograma, so "Otra pantalla"
  // must be missing from the submenu.
  const struct {
    const char* program;
    int number;
    const char* name;
  } graphs[] = {{"KGnLgpav", 2, "Por retorno"}, {"KGNLGPAV", 3, "Otra pantalla"}};
  for (const auto& g : graphs) {
    graphsTable->Append();
    graphsTable->FieldByName(QStringLiteral("ACT_USUA"))->SetAsString(QStringLiteral("ANA"));
    graphsTable->FieldByName(QStringLiteral("ACT_HORA"))->SetValue(QDateTime(QDate(2026, 1, 1), QTime(9, 0)));
    graphsTable->FieldByName(QStringLiteral("ACT_ESTA"))->SetAsString(QStringLiteral("A"));
    graphsTable->FieldByName(QStringLiteral("FOR_DGRA"))->SetAsString(QLatin1String(g.program));
    graphsTable->FieldByName(QStringLiteral("RMT_DGRA"))->SetAsInteger(g.number);
    graphsTable->FieldByName(QStringLiteral("NOM_DGRA"))->SetAsString(QLatin1String(g.name));
    graphsTable->Post();
  }
  // The same upper-case spelling that hides a graph still finds a report, which shows the two
  // rules side by side.
  StoreDesign(QStringLiteral("KGNLGPAV"), 4, QStringLiteral("Compartido"), {});

  QMenu reports, graphsMenu;
  brivel::reports::DynamicReportCommands commands(Screen(reports, graphsMenu));
  commands.CargarMenuGraficas();
  commands.CargarMenuReportes();
  // The number in the caption is the stored one, not the position: the only graph listed is "&2".
  EXPECT_EQ(Captions(graphsMenu), QStringList({"&Insertar", "&Eliminar", "E&ditar", "-", "&2 Por retorno"}));
  EXPECT_EQ(Captions(reports).last(), QStringLiteral("&4 Compartido"));

  // Makes both libraries unavailable for as long as this object lives, here to the end of the
  // test, so the outcome does not depend on what the machine has installed. The names end in ".so"
  // while the messages to the user say ".dll".
  const brivel::testing::WithoutLibraries missing(
      {QStringLiteral("libVintaro.so"), QStringLiteral("libSolmex.so")});
  const QString graphsMissing =
      QStringLiteral("No se ha sido posible cargar la librería Gráficos: Vintaro.dll.");
  const QString managerMissing =
      QStringLiteral("No se ha sido posible cargar la librería de Reportes: Solmex.dll.");
  // The four graph commands share one library and one message; the report manager has its own. The
  // lambdas refer to `commands`, which was declared earlier and outlives them.
  const struct {
    std::function<void()> command;
    QString message;
  } cases[] = {{[&] { commands.SpdBttnGraphClick(); }, graphsMissing},
               {[&] { commands.Eliminar2Click(); }, graphsMissing},
               {[&] { commands.EditarGraficaDinamicaClick(); }, graphsMissing},
               {[&] { commands.ClickGraficaDinamica(QStringLiteral("&2 Por retorno")); }, graphsMissing},
               {[&] { commands.GenerarReportes1Click(); }, managerMissing}};
  for (const auto& c : cases) {
    // The commands are called directly and not through the menus, so the exception arrives here
    // instead of at the application's handler.
    try {
      c.command();
      ADD_FAILURE() << "no error for " << c.message.toStdString();
    } catch (const rtl::Exception& error) {
      EXPECT_EQ(error.Message(), c.message);
    }
    // The busy cursor has to be released even when a command ends with an exception. A count left
    // above 0 would keep it on and also spoil the next case.
    EXPECT_EQ(brivel::BusyCursor::Depth(), 0);
  }
}

}  // namespace
