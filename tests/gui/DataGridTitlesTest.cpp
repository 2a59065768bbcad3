// The master form's grid titles: a click sorts the loaded rows (ascending, then descending, an
// arrow in the title) while the dataset keeps its order; widths the user gives stay across
// reopening; linked titles light up under the mouse and a right click opens the program or web
// address with the current record's value, coded as the web application reads it.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>

#include "controls/LinkParameterCoding.h"
#include "controls/UBrivelDBgrid.h"
#include "platform/Application.h"
#include "platform/InstallRoot.h"
#include "platform/ScriptedDesktopServices.h"
#include "platform/db/TClientDataSet.h"
#include "platform/db/TDataSource.h"
#include "rtl/IniFile.h"

namespace {

using brivel::controls::CodificarParametro;
using brivel::controls::DecodificarParametro;

// Fixture with four records and a visible grid, because the tests send real mouse events to the
// titles. Programs and addresses that links open are recorded by the scripted desktop service, and
// errors reported to the application are collected in errors_.
class DataGridTitles : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before a test writes or reads the settings, so that they belong to the temporary root.
    qputenv("BRIVEL_ROOT", root_.path().toUtf8());
    dataSet_.FieldDefs().push_back(TFieldDef{QStringLiteral("NUM"), TFieldType::ftInteger});
    dataSet_.FieldDefs().push_back(TFieldDef{QStringLiteral("TXT"), TFieldType::ftString, 10});
    dataSet_.FieldDefs().push_back(TFieldDef{QStringLiteral("COD_EMPR"), TFieldType::ftSmallint});
    Fill();
    source_.SetDataSet(&dataSet_);
    grid_.SetDataSource(&source_);
    grid_.resize(600, 300);
    grid_.show();
    dataSet_.First();
    // The handler captures the fixture, so TearDown has to remove it before the fixture is
    // destroyed. A null exception is kept as an empty text and still counts as one error.
    Application().OnException = [this](const std::exception* e) {
      errors_ << (e ? QString::fromUtf8(e->what()) : QString());
    };
  }
  void TearDown() override { Application().OnException = nullptr; }

  // Opens the dataset with its four rows.
  void Fill() {
    // Called again by tests after Close() to reopen with the same rows. NUM is 3, null, 10, 1 in
    // record order: unsorted, with a null, and with a 10 that would come before 3 if numbers were
    // compared as text.
    dataSet_.CreateDataSet();
    const std::vector<std::pair<QVariant, QString>> rows{{3, QStringLiteral("beta")},
                                                         {QVariant(), QStringLiteral("Alfa")},
                                                         {10, QString()},
                                                         {1, QStringLiteral("gamma")}};
    for (const auto& [number, text] : rows) {
      dataSet_.Append();
      dataSet_.FieldByName(QStringLiteral("NUM"))->SetValue(number);
      // The third record's TXT is left unassigned, which gives the tests a record without text.
      if (!text.isEmpty()) dataSet_.FieldByName(QStringLiteral("TXT"))->SetAsString(text);
      dataSet_.FieldByName(QStringLiteral("COD_EMPR"))->SetAsInteger(7);
      dataSet_.Post();
    }
    dataSet_.First();
  }

  // Gives a point in the header viewport's coordinates, the widget that receives the mouse events.
  // It is worked out at each call, so it stays right after a width changes.
  QPoint TitleCenter(int column) {
    QHeaderView* header = grid_.horizontalHeader();
    return {header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2};
  }
  void ClickTitle(int column, Qt::MouseButton button = Qt::LeftButton) {
    QTest::mouseClick(grid_.horizontalHeader()->viewport(), button, Qt::NoModifier, TitleCenter(column));
  }
  // Reads the texts through the grid's model, so the result is in the order shown and not in the
  // dataset's order.
  QStringList Column(int column) {
    QStringList texts;
    for (int row = 0; row < grid_.model()->rowCount(); ++row)
      texts << grid_.model()->index(row, column).data().toString();
    return texts;
  }
  // Stores the number that links use to decode their K= value. A test that codes an address must
  // pass the same number to CodificarParametro, or the link reads other characters.
  void SetK0(int k0) {
    rtl::IniFile(brivel::TextosIni()).WriteInteger(QStringLiteral("GRILLA"), QStringLiteral("K0"), k0);
  }

  // Declared first and so destroyed last: the folder is there as long as the grid and the dataset
  // are.
  QTemporaryDir root_;
  brivel::ScopedDesktopServices<brivel::ScriptedDesktopServices> desktop_;
  TClientDataSet dataSet_;
  TDataSource source_;
  TBrivelDBgrid grid_;
  QStringList errors_;
};

}  // namespace

TEST_F(DataGridTitles, AClickOnATitleSortsTheLoadedRowsAndAgainReversesThem) {
  QHeaderView* header = grid_.horizontalHeader();
  // One click: the title to click, the column's texts expected afterwards and the direction of the
  // arrow.
  struct Step {
    int column;
    QStringList shown;
    Qt::SortOrder order;
  };
  // The steps run on one grid, so each depends on the one before. A second click on the same title
  // reverses the order, another title starts ascending again, and a third click returns to
  // ascending. Empty values come first when ascending and last when descending.
  const Step steps[] = {
      {1, {"", "Alfa", "beta", "gamma"}, Qt::AscendingOrder},
      {1, {"gamma", "beta", "Alfa", ""}, Qt::DescendingOrder},
      {0, {"", "1", "3", "10"}, Qt::AscendingOrder},
      {0, {"10", "3", "1", ""}, Qt::DescendingOrder},
      {0, {"", "1", "3", "10"}, Qt::AscendingOrder},
  };
  for (const Step& step : steps) {
    ClickTitle(step.column);
    EXPECT_EQ(Column(step.column), step.shown) << step.column;
    EXPECT_TRUE(header->isSortIndicatorShown());
    EXPECT_EQ(header->sortIndicatorSection(), step.column);
    EXPECT_EQ(header->sortIndicatorOrder(), step.order);
  }
  // The dataset keeps its order; choosing a shown row moves it to that record.
  EXPECT_EQ(dataSet_.RecordCount(), 4);
  // The rows now stand as NUM null, 1, 3, 10. Row 3 is therefore the record with 10, which was
  // appended third, hence RecNo 3.
  grid_.setCurrentIndex(grid_.model()->index(3, 1));
  EXPECT_EQ(dataSet_.FieldByName(QStringLiteral("NUM"))->AsInteger(), 10);
  EXPECT_EQ(dataSet_.RecNo(), 3);
  dataSet_.First();
  // The first record has NUM 3, shown third in the sorted grid, so the current row and the focus
  // colour must both move to row 2.
  EXPECT_EQ(grid_.currentIndex().row(), 2);
  EXPECT_EQ(grid_.CellBackground(2, 1), grid_.ColorFoco());
  // An edit lands on the record shown in its row.
  ASSERT_TRUE(grid_.model()->setData(grid_.model()->index(1, 1), QStringLiteral("uno")));
  dataSet_.Post();
  dataSet_.Locate(QStringLiteral("NUM"), 1);
  EXPECT_EQ(dataSet_.FieldByName(QStringLiteral("TXT"))->AsString(), QStringLiteral("uno"));
  // Reopening the dataset ends the sort.
  dataSet_.Close();
  // Fills the dataset again in its original order; the grid must show that order and not apply the
  // old sort to the new rows.
  Fill();
  EXPECT_FALSE(header->isSortIndicatorShown());
  EXPECT_EQ(Column(0), (QStringList{"3", "", "10", "1"}));
}

TEST_F(DataGridTitles, WidthsGivenByTheUserStayWhenTheDatasetReopens) {
  QHeaderView* header = grid_.horizontalHeader();
  // Measured before the reopening, to show that a column the user did not touch gets its automatic
  // width again.
  const int automatic = header->sectionSize(0);
  header->resizeSection(1, 217);
  dataSet_.Close();
  Fill();
  EXPECT_EQ(header->sectionSize(1), 217);
  EXPECT_EQ(header->sectionSize(0), automatic);
  // Widths are kept under the field name, not the column number.
  EXPECT_EQ(grid_.ColumnWidths().value(QStringLiteral("TXT")), 217);
  TBrivelDBgrid other;
  // Widths may be given before the grid has columns: they are held and applied when the source
  // brings the fields.
  other.SetColumnWidths({{QStringLiteral("NUM"), 55}});
  other.SetDataSource(&source_);
  EXPECT_EQ(other.horizontalHeader()->sectionSize(0), 55);
}

TEST_F(DataGridTitles, ParametersCodeAndDecodeBack) {
  for (const QString& text :
       {QString(), QStringLiteral("A"), QStringLiteral("ab"), QStringLiteral("abc"),
        QStringLiteral("prog=1&emp=7&\"AND COD_EMPL=15\""), QStringLiteral("Año ñandú")}) {
    const auto coded = CodificarParametro(text, 150);
    ASSERT_TRUE(coded) << text.toStdString();
    // Each character becomes a group of three digits, so the coded text is three times as long and
    // an empty text stays empty.
    EXPECT_EQ(coded->size(), text.size() * 3);
    EXPECT_EQ(DecodificarParametro(*coded, 150), text) << text.toStdString();
    // What follows a "~" is ignored when decoding.
    EXPECT_EQ(DecodificarParametro(*coded + QStringLiteral("~basura"), 150), text);
  }
  // Even positions first, then odd positions from the last: "abc" is b, c, a.
  EXPECT_EQ(CodificarParametro(QStringLiteral("abc"), 100), QStringLiteral("198199197"));
  // Refused in turn: five digits do not divide into groups of three, a letter inside a group, a
  // sign where a digit belongs, and 100 less the key 100, which leaves character code 0.
  const struct { const char* coded; } bad[] = {{"19819"}, {"19a199"}, {"-01199"}, {"100"}};
  for (const auto& c : bad) EXPECT_FALSE(DecodificarParametro(QString::fromLatin1(c.coded), 100)) << c.coded;
  // Code 0x4e2d is 20013; with the key added it does not fit in three digits, so there is no
  // result instead of a cut one.
  EXPECT_FALSE(CodificarParametro(QString(QChar(0x4e2d)), 100));
}

TEST_F(DataGridTitles, ALinkedTitleLightsUpUnderTheMouse) {
  // Two fields with one target cannot be paired, so no link is made and Vincular() stays false.
  grid_.CrearVinculos({QStringLiteral("TXT"), QStringLiteral("NUM")}, {QStringLiteral("/usr/bin/visor")});
  EXPECT_FALSE(grid_.Vincular());
  grid_.CrearVinculos({QStringLiteral("TXT")}, {QStringLiteral("/usr/bin/visor")});
  ASSERT_TRUE(grid_.Vincular());
  QAbstractItemModel* model = grid_.model();
  // The highlight is read from the model's header data, so the mouse move must reach the header's
  // viewport first.
  QTest::mouseMove(grid_.horizontalHeader()->viewport(), TitleCenter(1));
  const QFont linked = model->headerData(1, Qt::Horizontal, Qt::FontRole).value<QFont>();
  EXPECT_TRUE(linked.bold());
  EXPECT_TRUE(linked.underline());
  EXPECT_EQ(model->headerData(1, Qt::Horizontal, Qt::ForegroundRole).value<QColor>(), QColor(Qt::blue));
  // Leaving for the unlinked NUM title must restore TXT to plain black and must not light up NUM.
  QTest::mouseMove(grid_.horizontalHeader()->viewport(), TitleCenter(0));
  EXPECT_FALSE(model->headerData(1, Qt::Horizontal, Qt::FontRole).value<QFont>().underline());
  EXPECT_EQ(model->headerData(1, Qt::Horizontal, Qt::ForegroundRole).value<QColor>(), QColor(Qt::black));
  EXPECT_FALSE(model->headerData(0, Qt::Horizontal, Qt::FontRole).value<QFont>().underline());
}

TEST_F(DataGridTitles, ARightClickOnALinkedTitleOpensTheProgramOrTheCodedAddress) {
  // Must be the key used to code both addresses below.
  SetK0(150);
  // Three "&" here, so the filter is added as one more item, after another "&" and in quotes. The
  // third item, 1emp1=1, carries the company that the link replaces.
  const QString web = QStringLiteral("https://portal.empresa.es/consulta?K=") +
                      *CodificarParametro(QStringLiteral("prog=NOMINA&usr=ANA&1emp1=1&x=2"), 150);
  // With six or more "&" the filter follows a blank.
  const QString many = QStringLiteral("http://portal/otra?k=") +
                       *CodificarParametro(QStringLiteral("a=1&b=2&3c=3&d=4&e=5&f=6&g=7"), 150);
  // Fields and targets pair by position: TXT opens the program, NUM the first address and COD_EMPR
  // the second.
  grid_.CrearVinculos({QStringLiteral("TXT"), QStringLiteral("NUM"), QStringLiteral("COD_EMPR")},
                      {QStringLiteral("/opt/brivel/visor; rm -rf /"), web, many});
  auto& desktop = *desktop_;
  // A program gets the filter as its single argument, never through a shell.
  ClickTitle(1, Qt::RightButton);
  ASSERT_EQ(desktop.StartedPrograms().size(), 1u);
  // The whole target is the program's name, the semicolon and what follows included; nothing is
  // split off as arguments.
  EXPECT_EQ(desktop.StartedPrograms()[0].program, QStringLiteral("/opt/brivel/visor; rm -rf /"));
  EXPECT_EQ(desktop.StartedPrograms()[0].arguments, QStringList{QStringLiteral("AND TXT=beta")});
  // A left click sorts, a right click with a modifier opens nothing.
  QTest::mouseClick(grid_.horizontalHeader()->viewport(), Qt::RightButton, Qt::ShiftModifier, TitleCenter(1));
  EXPECT_EQ(desktop.StartedPrograms().size(), 1u);

  // The web address: the company of the record in the third item, the filter appended.
  ClickTitle(0, Qt::RightButton);
  ASSERT_EQ(desktop.OpenedDocuments().size(), 1u);
  const QString opened = desktop.OpenedDocuments()[0];
  ASSERT_TRUE(opened.startsWith(QStringLiteral("https://portal.empresa.es/consulta?K=")));
  // The record's company is 7, so 1emp1=1 becomes 7emp7=7, while the other items keep their
  // digits. The filter takes NUM from the current record, the first one.
  EXPECT_EQ(DecodificarParametro(opened.mid(opened.indexOf(QStringLiteral("K=")) + 2), 150),
            QStringLiteral("prog=NOMINA&usr=ANA&7emp7=7&x=2&\"AND NUM=3\""));
  ClickTitle(2, Qt::RightButton);
  ASSERT_EQ(desktop.OpenedDocuments().size(), 2u);
  const QString second = desktop.OpenedDocuments()[1];
  // This address spells its parameter "k=", so either case is accepted. Its own text has six "&",
  // which puts a blank before the quoted filter, and 3c=3 becomes 7c=7.
  EXPECT_EQ(DecodificarParametro(second.mid(second.indexOf(QStringLiteral("k=")) + 2), 150),
            QStringLiteral("a=1&b=2&7c=7&d=4&e=5&f=6&g=7 \"AND COD_EMPR=7\""));
  // An empty value gives an empty filter.
  dataSet_.SetRecNo(3);
  // Record 3 has no TXT. The program still gets one argument, an empty one, and not an empty list.
  grid_.AbrirVinculo(1);
  EXPECT_EQ(desktop.StartedPrograms().back().arguments, QStringList{QString()});
  EXPECT_TRUE(errors_.isEmpty()) << errors_.join('\n').toStdString();
}

TEST_F(DataGridTitles, ALinkThatCannotBeReadOpensNothingAndSaysWhy) {
  struct Case {
    const char* name;
    QString path;
    int k0;  // -1: not configured
    QString message;
  };
  // Each message is a fragment to be found in the reported text. In the last case "250" is well
  // formed and with key 150 would give code 100, so the missing K0 is the one thing that can stop
  // it.
  const Case cases[] = {
      {"no K=", QStringLiteral("http://portal/consulta?X=1"), 150,
       QStringLiteral("no tiene el parámetro K=")},
      {"not digits", QStringLiteral("http://portal/consulta?K=25a300"), 150,
       QStringLiteral("no se puede leer")},
      {"cut group", QStringLiteral("http://portal/consulta?K=2502"), 150, QStringLiteral("no se puede leer")},
      {"no K0", QStringLiteral("http://portal/consulta?K=250"), -1, QStringLiteral("K0")},
  };
  for (const Case& c : cases) {
    // Without a K0 the whole settings file is removed, because the earlier cases have already
    // stored 150 in it.
    if (c.k0 >= 0)
      SetK0(c.k0);
    else
      QFile::remove(brivel::TextosIni());
    // A new grid for each case, so that no link or state from the previous one takes part.
    TBrivelDBgrid grid;
    grid.SetDataSource(&source_);
    grid.CrearVinculos({QStringLiteral("TXT")}, {c.path});
    errors_.clear();
    // Run() returns false when the call throws and hands the exception to OnException, which is
    // how the message reaches errors_.
    EXPECT_FALSE(Application().Run([&] { grid.AbrirVinculo(1); })) << c.name;
    EXPECT_TRUE(desktop_->OpenedDocuments().isEmpty()) << c.name;
    EXPECT_TRUE(desktop_->StartedPrograms().empty()) << c.name;
    ASSERT_EQ(errors_.size(), 1) << c.name;
    EXPECT_TRUE(errors_[0].contains(c.message)) << c.name << ": " << errors_[0].toStdString();
  }
}
