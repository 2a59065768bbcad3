// The host's outside libraries of our own through the real module, the real server and the
// libraries in the module's folder: graphs made from the toolbar, stored, listed in the graphs
// submenu, reopened over the current rows, edited and deleted; a stored graph that no longer fits
// the screen; the report manager; the notes window's print button.
#include <QAbstractButton>
#include <QAction>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProcess>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include "ScreenFixture.h"
#include "platform/Application.h"
#include "platform/db/TClientDataSet.h"
#include "platform/report/ReportModel.h"
#include "platform/report/ReportPreview.h"
#include "platform/report/ReportTemplate.h"
#include "rtl/DateTimeFormat.h"
#include "tests/support/MenuItems.h"

using brivel::testing::Captions;
using brivel::testing::Item;

namespace {

// Searches the form's whole tree for a child with this object name and type. A wrong type counts
// as missing: it records a failure and returns null.
template <class T = QWidget>
T* In(QWidget& form, const char* name) {
  T* child = form.findChild<T*>(QString::fromLatin1(name));
  EXPECT_NE(child, nullptr) << name;
  return child;
}

// Selects by visible text, which must match exactly. The assertion leaves only this helper, so the
// caller goes on after a failure.
void Choose(QWidget& form, const char* combo, const QString& text) {
  auto* box = In<QComboBox>(form, combo);
  const int index = box->findText(text);
  ASSERT_GE(index, 0) << combo << ": " << text.toStdString();
  box->setCurrentIndex(index);
}

// Qt ignores click() on a disabled button, so the check turns what would be a silent no-op into a
// failure. The click runs its handler before returning, so any answer or window it needs has to be
// queued beforehand.
void Click(QWidget& form, const char* name) {
  auto* button = In<QAbstractButton>(form, name);
  ASSERT_TRUE(button && button->isEnabled()) << name;
  button->click();
}

// Share of the first page's width and height that the drawing covers, as poppler renders it.
QSizeF InkShare(const QString& pdfPath) {
  // With -singlefile, pdftoppm renders one page and writes base.png without a page number, which
  // is the name read below. At 30 dots per inch the image is small enough to scan pixel by pixel
  // and still good enough for proportions.
  const QString base = pdfPath + QStringLiteral(".pagina");
  QProcess raster;
  raster.start(QStringLiteral("pdftoppm"),
               {QStringLiteral("-r"), QStringLiteral("30"), QStringLiteral("-png"),
                QStringLiteral("-singlefile"), pdfPath, base});
  // Generous: a one-page render takes well under a second.
  if (!raster.waitForFinished(60000) || raster.exitCode() != 0) return {};
  // The failure exits return a default QSizeF, whose sides are -1, so a caller's lower bound fails
  // instead of passing by accident.
  const QImage page(base + QStringLiteral(".png"));
  if (page.isNull()) return {};
  // The limits start inside out, so the first dark pixel sets all four. If right is still -1 after
  // the scan, the page is blank.
  int left = page.width(), right = -1, top = page.height(), bottom = -1;
  for (int y = 0; y < page.height(); ++y)
    for (int x = 0; x < page.width(); ++x)
      if (qGray(page.pixel(x, y)) < 250) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
  if (right < 0) return {};
  // Both end pixels belong to the drawing, hence the + 1: ink from column 25 to 224 on a page 250
  // wide is 200 columns, a share of 0.8.
  return {double(right - left + 1) / page.width(), double(bottom - top + 1) / page.height()};
}

// The bar sets of the chart shown: set name → figures, and the categories.
struct Bars {
  // The figures in each set follow the order of these categories, so position 0 of a set belongs
  // to category 0.
  QStringList categories;
  std::map<QString, QList<double>> sets;
};
// Reads the figures from the live chart objects, not from the picture. Casting to the abstract bar
// series accepts the different kinds of bar chart, while series of other kinds are skipped.
Bars ShownBars(QWidget& form) {
  Bars bars;
  auto* view = In<QChartView>(form, "ChvGrafica");
  for (QAbstractSeries* series : view->chart()->series())
    if (auto* b = qobject_cast<QAbstractBarSeries*>(series))
      for (QBarSet* set : b->barSets()) {
        QList<double> values;
        for (int i = 0; i < set->count(); ++i) values << set->at(i);
        bars.sets[set->label()] = values;
      }
  for (QAbstractAxis* axis : view->chart()->axes(Qt::Horizontal))
    if (auto* c = qobject_cast<QBarCategoryAxis*>(axis)) bars.categories = c->categories();
  return bars;
}

// A file that cannot be opened gives an empty array, so a comparison with a signature fails
// without a separate existence check.
QByteArray Head(const QString& path, int bytes) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.read(bytes) : QByteArray();
}

}  // namespace

// Shared start for the tests of the outside libraries. Each test calls ShowUser first and then
// queues what the next modal window or question should do before triggering it. The queued
// functions run while that window is open, so checks on its controls belong inside them; messages
// and the submenu are checked after control returns.
class ScreenOutside : public ScreenFixture {
 protected:
  // A user with every right but group operations, four transfers on screen: November has one
  // with code 0 and one with 500, December two with 500.
  void ShowUser() {
    AddUser(QStringLiteral("DIANA"), QStringLiteral("d1"), QStringLiteral("D"), QStringLiteral("SSSSSNNNN"),
            {1});
    for (int n = 1; n <= 4; ++n) AddLogRow(1, n, QStringLiteral("envio%1.pdf").arg(n), "x");
    // The rows are given fixed dates and codes before the screen loads them, so the monthly
    // figures do not depend on the day the test runs. Rows 1 and 2 fall in November, 3 and 4 in
    // December; row 1 keeps its code and the other three get 500.
    Sql(QStringLiteral("UPDATE GN_LGPAV SET ACT_HORA = '2026-11-05 09:00:00' WHERE RMT_LOGE <= 2"));
    Sql(QStringLiteral("UPDATE GN_LGPAV SET ACT_HORA = '2026-12-07 09:00:00' WHERE RMT_LOGE > 2"));
    Sql(QStringLiteral("UPDATE GN_LGPAV SET COD_RETO = 500 WHERE RMT_LOGE > 1"));
    LoadTexts t;
    t.user = QStringLiteral("DIANA");
    t.password = QStringLiteral("d1");
    t.userType = QStringLiteral("1DSSSSSNNNN");
    ASSERT_NE(Show(t), nullptr);
    QueryLog(QStringLiteral("WHERE COD_EMPR = 1"));
    ASSERT_TRUE(Messages().isEmpty()) << Messages().join(u'|').toStdString();
  }
  QStringList Messages() { return (*desktop_)->MessageTexts(); }
  QMenu* Graphs() { return Child<QMenu>("MnuGraficas"); }
  // Stored graphs have a digit after the ampersand, as in "&1 Fallas por código", while the fixed
  // commands have a letter there, as in "&Insertar".
  int StoredGraphs() {
    int count = 0;
    for (const QString& c : Captions(*Graphs()))
      if (c.startsWith(u'&') && c.at(1).isDigit()) ++count;
    return count;
  }
  // The graph of failed transfers per return code per month, as a user picks it.
  static void PickPerCodeAndMonth(QWidget& f) {
    Choose(f, "CmbTipo", QStringLiteral("Barras"));
    Choose(f, "CmbCategoria", QStringLiteral("Hora"));
    Choose(f, "CmbAgrupacion", QStringLiteral("Mes"));
    // The values are a checkable list, so the field is ticked rather than selected. It must be
    // found exactly once before found[0] is used.
    auto* values = In<QListWidget>(f, "LstValores");
    const auto found = values->findItems(QStringLiteral("Secuencial"), Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1);
    found[0]->setCheckState(Qt::Checked);
    // Counting makes the field's own numbers irrelevant: sequences 3 and 4 in December give 2, not
    // 7.
    Choose(f, "CmbFuncion", QStringLiteral("Conteo"));
    Choose(f, "CmbSerie", QStringLiteral("Codigo Retorno"));
    In<QLineEdit>(f, "EdtTitulo")->setText(QStringLiteral("Transferencias por código"));
  }
  static void ExpectPerCodeAndMonth(QWidget& f) {
    const Bars bars = ShownBars(f);
    EXPECT_EQ(bars.categories, (QStringList{QStringLiteral("2026-11"), QStringLiteral("2026-12")}));
    // Row 1 is the only one with code 0, and December has none; the missing month must appear as 0
    // so that both sets line up with the two categories.
    EXPECT_EQ(bars.sets.at(QStringLiteral("0")), (QList<double>{1, 0}));
    // Row 2 gives 1 for November, rows 3 and 4 give 2 for December. A missing set makes at()
    // throw, which also fails the test.
    EXPECT_EQ(bars.sets.at(QStringLiteral("500")), (QList<double>{1, 2}));
  }
};

TEST_F(ScreenOutside, AGraphIsMadeStoredReopenedEditedAndDeletedFromTheToolsMenu) {
  ShowUser();
  ASSERT_NE(Graphs(), nullptr);
  EXPECT_EQ(StoredGraphs(), 0);
  const QString png = Path(QStringLiteral("grafica.png")), pdf = Path(QStringLiteral("grafica.pdf")),
                printed = Path(QStringLiteral("impresa.pdf"));
  (*desktop_)->QueueModal([&](QWidget& f) {
    PickPerCodeAndMonth(f);
    Click(f, "BtnGraficar");
    ExpectPerCodeAndMonth(f);
    // With BRIVEL_SCREENSHOTS set, the window goes to a PNG there.
    if (const QString folder = qEnvironmentVariable("BRIVEL_SCREENSHOTS"); !folder.isEmpty())
      f.grab().save(folder + QStringLiteral("/grafica.png"));
    (*desktop_)->QueueSaveFile(png);
    Click(f, "BtnPng");
    auto* view = In<QChartView>(f, "ChvGrafica");
    // Taken before the exports and compared after both, because a page has another shape than the
    // window and the chart must not keep the page's size.
    const QRectF shown = view->chart()->geometry();
    (*desktop_)->QueueSaveFile(pdf);
    Click(f, "BtnPdf");
    (*desktop_)->QueuePrinter(printed);
    Click(f, "BtnImprimir");
    // The window's chart keeps its own shape.
    EXPECT_EQ(view->chart()->geometry(), shown);
    In<QLineEdit>(f, "EdtNombre")->setText(QStringLiteral("Fallas por código"));
    Click(f, "BtnGuardar");
    return brivel::mrOk;
  });
  // Opens the window, for which the function queued above then runs. It captures local variables
  // by reference, so it has to run within this test.
  Child<QToolButton>("SpdBttnGraph")->click();
  Pump();
  EXPECT_TRUE(Messages().isEmpty()) << Messages().join(u'|').toStdString();
  // The PNG signature begins with the byte 0x89. The P that follows is not a hexadecimal digit, so
  // the escape ends where it should.
  EXPECT_EQ(Head(png, 4), QByteArray("\x89PNG"));
  EXPECT_EQ(Head(pdf, 4), QByteArray("%PDF"));
  EXPECT_EQ(Head(printed, 4), QByteArray("%PDF"));
  // The chart fills the page, whatever the window's shape; only the margins stay blank.
  for (const QString& file : {pdf, printed}) {
    // InkShare gives -1 for both sides when the page cannot be rendered, so that case fails here
    // as well.
    const QSizeF ink = InkShare(file);
    EXPECT_GT(ink.width(), 0.8) << file.toStdString();
    EXPECT_GT(ink.height(), 0.8) << file.toStdString();
  }
  ASSERT_EQ(StoredGraphs(), 1);
  // The caption combines the graph's number with the name typed in the window; the accented letter
  // also has to survive being stored.
  QAction* stored = Item(*Graphs(), QStringLiteral("&1 Fallas por código"));
  ASSERT_NE(stored, nullptr);

  // Reopened over the current rows, with its definition back in the controls.
  QueryLog(QStringLiteral("WHERE COD_EMPR = 1 AND RMT_LOGE <> 4"));
  (*desktop_)->QueueModal([](QWidget& f) {
    EXPECT_EQ(In<QLineEdit>(f, "EdtNombre")->text(), QStringLiteral("Fallas por código"));
    EXPECT_EQ(In<QComboBox>(f, "CmbSerie")->currentText(), QStringLiteral("Codigo Retorno"));
    // Without row 4, December drops from 2 to 1. The first month stays at 1, so these figures can
    // only come from the rows now loaded, not from those present when the graph was stored.
    EXPECT_EQ(ShownBars(f).sets.at(QStringLiteral("500")), (QList<double>{1, 1}));
    return brivel::mrOk;
  });
  stored->trigger();
  Pump();
  EXPECT_TRUE(Messages().isEmpty()) << Messages().join(u'|').toStdString();

  // Edited: a new name shows in the submenu.
  (*desktop_)->QueueModal([](QWidget& f) {
    // The old name is selected first so that the typed text replaces it instead of being added to
    // it.
    auto* name = In<QLineEdit>(f, "EdtNuevoNombre");
    name->selectAll();
    QTest::keyClicks(name, QStringLiteral("Fallas mensuales"));
    Click(f, "BtnAceptar");
    return brivel::mrOk;
  });
  // Submenu items are looked up afresh for each step, because the submenu is rebuilt after a
  // command and earlier action pointers may no longer be valid.
  Item(*Graphs(), QStringLiteral("E&ditar"))->trigger();
  Pump();
  ASSERT_NE(Item(*Graphs(), QStringLiteral("&1 Fallas mensuales")), nullptr);

  // Deleted after the question.
  (*desktop_)->QueueModal([&](QWidget& f) {
    // Only one graph is stored, so it is in row 0. The answer is queued before the click because
    // the question appears during the click.
    In<QTableWidget>(f, "GrdGraficas")->selectRow(0);
    (*desktop_)->QueueAnswer(brivel::MsgResult::Yes);
    Click(f, "BtnAceptar");
    return brivel::mrOk;
  });
  Item(*Graphs(), QStringLiteral("&Eliminar"))->trigger();
  Pump();
  // Comparing the complete list also shows that no earlier step of the test raised a message.
  EXPECT_EQ(Messages(),
            QStringList{QStringLiteral("Esta Seguro Desea Eliminar las Gráficas Dinámicas Seleccionadas?")});
  EXPECT_EQ(StoredGraphs(), 0);
  // With no graph left, the submenu is back to its three fixed commands.
  EXPECT_EQ(Captions(*Graphs()), (QStringList{"&Insertar", "&Eliminar", "E&ditar"}));
}

TEST_F(ScreenOutside, AStoredGraphThatNoLongerFitsTheScreenNamesTheFieldAndOpensNothing) {
  ShowUser();
  // Each case pairs a stored definition with text the message must contain. The first is well
  // formed but names a category field the rows do not have; the second is not a graph definition
  // at all.
  const struct {
    const char* plan;
    const char* message;
  } cases[] = {
      {"{\"version\":1,\"tipo\":\"barras\",\"titulo\":\"\",\"categoria\":\"FEC_VIEJ\",\"agrupacionFecha\":"
       "\"mes\","
       "\"valores\":[{\"campo\":\"RMT_LOGE\",\"agregado\":\"conteo\"}],\"serie\":\"\"}",
       "FEC_VIEJ"},
      {"<xml>otra cosa</xml>", "no se puede leer"},
  };
  int number = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    // Used both as the stored graph's number and as the digit in its caption. The first row stays
    // in the table, so the second pass looks for "&2 Vieja".
    ++number;
    // Written straight to the table, without the screen's knowledge, so the submenu does not list
    // it until it is rebuilt.
    Sql(QStringLiteral(
            "INSERT INTO GN_DGRAF (ACT_USUA, ACT_HORA, ACT_ESTA, FOR_DGRA, RMT_DGRA, NOM_DGRA, GRA_PLAN) "
            "VALUES ('DIANA', '2026-12-01 10:00:00', 'A', 'KGnLgpav', ?, 'Vieja', ?)"),
        {number, QByteArray(c.plan)});
    (*desktop_)->ClearRecords();
    Item(*Graphs(), QStringLiteral("&Insertar"))->setEnabled(true);
    // The submenu is rebuilt after a command; run one that changes nothing.
    (*desktop_)->QueueModalResult(brivel::mrCancel);
    Item(*Graphs(), QStringLiteral("E&ditar"))->trigger();
    QAction* item = Item(*Graphs(), QStringLiteral("&%1 Vieja").arg(number));
    ASSERT_NE(item, nullptr);
    (*desktop_)->ClearRecords();
    item->trigger();
    Pump();
    // The records were cleared just before the trigger, so the single message, and the absence of
    // windows checked below, concern this item alone and not the cancelled edit.
    ASSERT_EQ(Messages().size(), 1);
    EXPECT_TRUE(Messages()[0].contains(QString::fromLatin1(c.message))) << Messages()[0].toStdString();
    EXPECT_TRUE((*desktop_)->ModalForms().isEmpty());
  }
  // The failed attempts must leave the loaded rows as they were: still the four from ShowUser.
  EXPECT_EQ(LogDataSet()->RecordCount(), 4);
}

TEST_F(ScreenOutside, TheReportManagerListsDesignsAndGraphsAndOpensOne) {
  ShowUser();
  // Builds a small design in memory with one data band and a page header, then writes it out
  // twice: once as a working report and once with a field that does not exist. These, a copy for
  // another program and one graph make the four entries the manager has to list.
  brivel::report::Report design;
  brivel::report::Page& page = *design.addPage();
  // This reference is used again after the header band is added, so it relies on the page keeping
  // existing bands in place.
  brivel::report::Band& band =
      *page.addBand(brivel::report::BandKind::MasterData, QStringLiteral("MasterData1"), 20);
  band.dataSet = QStringLiteral("QryDatos");
  auto memo = std::make_unique<brivel::report::Memo>();
  memo->name = QStringLiteral("Memo1");
  memo->width = 300;
  memo->height = 18;
  memo->dataSet = QStringLiteral("QryDatos");
  memo->dataField = QStringLiteral("NOM_FILE");
  // Ownership passes to the band and memo is empty from here on, which is why the field is later
  // changed through band.objects.
  band.add(std::move(memo));
  // The letterhead reads the screen's company, as every dynamic report's does.
  brivel::report::Band& header =
      *page.addBand(brivel::report::BandKind::PageHeader, QStringLiteral("PageHeader1"), 20);
  auto letterhead = std::make_unique<brivel::report::Memo>();
  letterhead->name = QStringLiteral("Memo2");
  letterhead->width = 300;
  letterhead->height = 18;
  letterhead->text = QStringLiteral("[QryGnEmpre.\"NOM_EMPR\"]");
  header.add(std::move(letterhead));
  // Must be written before the field is changed below; otherwise the working report would carry
  // the broken field too.
  const QByteArray plan = brivel::report::ReportTemplate::write(design);
  // A design of this program that reads a field the screen no longer has.
  static_cast<brivel::report::Memo&>(*band.objects.front()).dataField = QStringLiteral("NOM_VIEJ");
  Sql(QStringLiteral(
          "INSERT INTO GN_DREPO (ACT_USUA, ACT_HORA, ACT_ESTA, FOR_DREP, RMT_DREP, NOM_DREP, RUT_DREP, "
          "REP_PLAN) VALUES ('LUIS', '2026-11-02 08:00:00', 'A', 'KGnLgpav', 2, 'Vieja', "
          "'PLANTILLA DINAMICA FASTREPORTS', ?)"),
      {brivel::report::ReportTemplate::write(design)});
  // The same design is stored under this screen's program and under another, so a refusal of the
  // second can only be due to its program.
  for (const char* program : {"KGnLgpav", "KNmContr"})
    Sql(QStringLiteral(
            "INSERT INTO GN_DREPO (ACT_USUA, ACT_HORA, ACT_ESTA, FOR_DREP, RMT_DREP, NOM_DREP, RUT_DREP, "
            "REP_PLAN) VALUES ('LUIS', '2026-11-02 08:00:00', 'A', ?, 1, 'Envios', "
            "'PLANTILLA DINAMICA FASTREPORTS', ?)"),
        {QString::fromLatin1(program), plan});
  Sql(QStringLiteral(
          "INSERT INTO GN_DGRAF (ACT_USUA, ACT_HORA, ACT_ESTA, FOR_DGRA, RMT_DGRA, NOM_DGRA, GRA_PLAN) "
          "VALUES ('DIANA', '2026-12-01 10:00:00', 'A', 'KGnLgpav', 1, 'Por código', ?)"),
      {QByteArray(
          "{\"version\":1,\"tipo\":\"barras\",\"titulo\":\"\",\"categoria\":\"ACT_HORA\","
          "\"agrupacionFecha\":\"mes\",\"valores\":[{\"campo\":\"RMT_LOGE\",\"agregado\":\"conteo\"}],"
          "\"serie\":\"COD_RETO\"}")});
  // Selects the first row whose type and program match. Two reports belong to KGnLgpav, "Envios"
  // and "Vieja", so the test counts on "Envios" being listed first. Finding no match records a
  // failure and leaves the selection unchanged.
  auto select = [](QWidget& f, const QString& type, const QString& program) {
    auto* grid = In<QTableWidget>(f, "GrdDisenos");
    for (int r = 0; r < grid->rowCount(); ++r)
      if (grid->item(r, 0)->text() == type && grid->item(r, 2)->text() == program) {
        grid->selectRow(r);
        return;
      }
    ADD_FAILURE() << type.toStdString() << " " << program.toStdString();
  };
  // Filled in while the preview is open and checked after all windows have closed, when the
  // preview itself is no longer at hand.
  QStringList previewTexts;
  QString previewTitle;
  Qt::WindowFlags previewFlags;
  (*desktop_)->QueueModal([&](QWidget& f) {
    auto* grid = In<QTableWidget>(f, "GrdDisenos");
    // Three reports and one graph: "Envios" for two programs, "Vieja" and "Por código".
    EXPECT_EQ(grid->rowCount(), 4);
    EXPECT_EQ(grid->item(0, 3)->text(), QStringLiteral("LUIS"));
    // Search by program.
    QTest::keyClicks(In<QLineEdit>(f, "EdtBuscar"), QStringLiteral("nmcon"));
    int shown = 0;
    // The search hides rows instead of removing them, so rowCount() stays at 4 and the visible
    // ones have to be counted. Only KNmContr contains the typed text, whatever its case.
    for (int r = 0; r < grid->rowCount(); ++r) shown += grid->isRowHidden(r) ? 0 : 1;
    EXPECT_EQ(shown, 1);
    In<QLineEdit>(f, "EdtBuscar")->clear();
    // Another program's report is opened from its own screen.
    select(f, QStringLiteral("Reporte"), QStringLiteral("KNmContr"));
    // Opens no preview and raises the first of the three messages checked at the end.
    Click(f, "BtnVistaPrevia");
    // One that no longer fits names the field and shows nothing.
    grid->selectRow(1);
    EXPECT_EQ(grid->item(1, 1)->text(), QStringLiteral("Vieja"));
    Click(f, "BtnVistaPrevia");
    // This screen's report runs over its rows.
    select(f, QStringLiteral("Reporte"), QStringLiteral("KGnLgpav"));
    (*desktop_)->QueueModal([&](QWidget& preview) {
      // The cast is unchecked and relies on this function being handed the report preview; the
      // list of window names checked below confirms which window opened.
      auto* p = static_cast<brivel::report::ReportPreview*>(&preview);
      previewTexts = p->prepared().pageTexts(0);
      previewTitle = preview.windowTitle();
      previewFlags = preview.windowFlags();
      return brivel::mrOk;
    });
    Click(f, "BtnVistaPrevia");
    // The graph opens through the graph library.
    select(f, QStringLiteral("Gráfica"), QStringLiteral("KGnLgpav"));
    (*desktop_)->QueueModal([](QWidget& g) {
      EXPECT_EQ(ShownBars(g).categories, (QStringList{QStringLiteral("2026-11"), QStringLiteral("2026-12")}));
      return brivel::mrOk;
    });
    Click(f, "BtnAbrir");
    // Deleting asks first.
    select(f, QStringLiteral("Reporte"), QStringLiteral("KNmContr"));
    (*desktop_)->QueueAnswer(brivel::MsgResult::Yes);
    Click(f, "BtnEliminar");
    // The list must be up to date while the manager is still open: one of four entries is gone.
    EXPECT_EQ(grid->rowCount(), 3);
    return brivel::mrOk;
  });
  Child<QAction>("GenerarReportes1")->trigger();
  Pump();
  // The names are in opening order. Five windows would appear here if the two refused reports had
  // opened a preview as well.
  EXPECT_EQ((*desktop_)->ModalForms(), (QStringList{"FrmGestorReportes", "ReportPreview", "FrmGrafica"}));
  // In order: the report of another program, the report with the missing field, and the question
  // before deleting.
  ASSERT_EQ(Messages().size(), 3);
  EXPECT_TRUE(Messages()[0].contains(QStringLiteral("es del programa KNmContr")))
      << Messages()[0].toStdString();
  EXPECT_TRUE(Messages()[1].contains(QStringLiteral("\"NOM_VIEJ\""))) << Messages()[1].toStdString();
  // The first and last rows both have to be printed, which shows that the report ran over the
  // whole set and not just the current row.
  EXPECT_TRUE(previewTexts.contains(QStringLiteral("envio1.pdf"))) << previewTexts.join(u'|').toStdString();
  EXPECT_TRUE(previewTexts.contains(QStringLiteral("envio4.pdf")));
  EXPECT_TRUE(previewTexts.contains(QStringLiteral("Miravel Andina")))
      << previewTexts.join(u'|').toStdString();
  EXPECT_EQ(previewTitle, Application().Title());
  EXPECT_TRUE(previewFlags.testFlag(Qt::WindowCloseButtonHint));
  EXPECT_FALSE(previewFlags.testFlag(Qt::WindowMaximizeButtonHint));
  EXPECT_FALSE(previewFlags.testFlag(Qt::WindowMinimizeButtonHint));
  // The report and the graph both read the screen's rows, yet the user must find the first row
  // current afterwards.
  EXPECT_EQ(LogDataSet()->RecNo(), 1);
  // The graph submenu follows what the manager leaves behind.
  ASSERT_EQ(StoredGraphs(), 1);
  (*desktop_)->QueueModal([&](QWidget& f) {
    select(f, QStringLiteral("Gráfica"), QStringLiteral("KGnLgpav"));
    (*desktop_)->QueueAnswer(brivel::MsgResult::Yes);
    Click(f, "BtnEliminar");
    return brivel::mrOk;
  });
  // The second visit deletes the one stored graph through the manager, not through the submenu's
  // own command, and the submenu must still lose its entry.
  Child<QAction>("GenerarReportes1")->trigger();
  Pump();
  EXPECT_EQ(StoredGraphs(), 0);
  EXPECT_EQ(Captions(*Graphs()), (QStringList{"&Insertar", "&Eliminar", "E&ditar"}));
}

TEST_F(ScreenOutside, TheNotesPrintButtonPreviewsTheScreensNotes) {
  ShowUser();
  // The note is filed under the form's name, FrmGnLgpav, and not under the program name KGnLgpav
  // that designs and graphs use. User and form must match the session for the notes window to
  // offer it.
  Sql(QStringLiteral(
      "INSERT INTO GN_NOTAS (FOR_NOTA, RMT_NOTA, USU_NOTA, USU_ALTE, TIP_ALER, TEM_NOTA, ALE_NOTA, "
      "PRI_ALER, FEC_ALER, CUM_ALER, DES_NOT1, ACT_USUA, ACT_ESTA) VALUES ('FrmGnLgpav', 1, 'DIANA', "
      "'DIANA', 'U', 'Revisar remesa', 'S', '0', '2026-12-20 00:00:00', 'N', 'llamar a Pavik', "
      "'DIANA', 'A')"));
  QStringList texts;
  QString title;
  (*desktop_)->QueueModal([&](QWidget& notes) {
    (*desktop_)->QueueModal([&](QWidget& preview) {
      // Copied out while the preview is open, since the texts are checked after both windows have
      // closed.
      texts = static_cast<brivel::report::ReportPreview*>(&preview)->prepared().pageTexts(0);
      title = preview.windowTitle();
      return brivel::mrOk;
    });
    // The preview opens during this click, inside the notes window's own function, so its function
    // had to be queued first.
    Click(notes, "SpBImprimir");
    return brivel::mrOk;
  });
  Child<QToolButton>("NotasBrivel")->click();
  Pump();
  EXPECT_TRUE(Messages().isEmpty()) << Messages().join(u'|').toStdString();
  const QString all = texts.join(u'\n');
  // "Alta" is not among the inserted values, so it must be wording the report adds itself; the
  // other expected texts include the note's subject, its body and the form name.
  for (const char* expected : {"Revisar remesa", "Alta", "llamar a Pavik", "Alerta: ", "FrmGnLgpav"})
    EXPECT_TRUE(all.contains(QString::fromUtf8(expected))) << expected << "\n" << all.toStdString();
  EXPECT_EQ(title, Application().Title());

  // The window shows the alert's date as the grid shows dates: the session's one format.
  QString alertDate;
  (*desktop_)->QueueModal([&](QWidget& notes) {
    // If the edit is not found, alertDate stays empty and the check on its beginning fails.
    if (auto* edit = notes.findChild<QLineEdit*>(QStringLiteral("DBEFecha"))) alertDate = edit->text();
    return brivel::mrOk;
  });
  Child<QToolButton>("NotasBrivel")->click();
  Pump();
  // Compares only the beginning, so a time after the date is accepted. The expected text comes
  // from the same formatting routine and not from a fixed string, so the check holds for whatever
  // date format is in force.
  EXPECT_TRUE(alertDate.startsWith(rtl::DateToStr(QDate(2026, 12, 20)))) << alertDate.toStdString();
}
