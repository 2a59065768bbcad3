// The master form's grid: row colours by record number, the focus colour, special columns and the
// colour schemes of its popup menu.
#include <gtest/gtest.h>

#include "controls/UBrivelDBgrid.h"
#include "platform/db/TClientDataSet.h"
#include "platform/db/TDataSource.h"

namespace {

// The dataset is declared before the source and the source before the grid, so C++ destroys the
// grid first and its data last. Keep that order, since SetUp links them by address.
class DataGridColours : public ::testing::Test {
 protected:
  void SetUp() override {
    dataSet_.FieldDefs().push_back(TFieldDef{QStringLiteral("NUM"), TFieldType::ftInteger});
    dataSet_.FieldDefs().push_back(TFieldDef{QStringLiteral("TXT"), TFieldType::ftString, 10});
    dataSet_.CreateDataSet();
    for (int i = 1; i <= 3; ++i) {
      dataSet_.Append();
      dataSet_.FieldByName(QStringLiteral("NUM"))->SetAsInteger(i);
      dataSet_.FieldByName(QStringLiteral("TXT"))->SetAsString(QStringLiteral("fila %1").arg(i));
      dataSet_.Post();
    }
    source_.SetDataSet(&dataSet_);
    grid_.SetDataSource(&source_);
    grid_.SetColorFilaA(TBrivelDBgrid::ColorFromNumber(16514043));
    grid_.SetColorFilaB(TBrivelDBgrid::InfoBackgroundColor());
    grid_.SetColorFoco(TBrivelDBgrid::ColorFromNumber(16744448));
    // Puts the current record back on row 0, where the first test expects to find the focus
    // colour.
    dataSet_.First();
  }
  TClientDataSet dataSet_;
  TDataSource source_;
  TBrivelDBgrid grid_;
};

}  // namespace

TEST_F(DataGridColours, RowsAlternateAndTheCurrentRowHasTheFocusColour) {
  // Odd record numbers take colour A and even ones colour B, unless the record is current: records
  // 1, 2, 3 show focus, B, A here, and A, B, focus after Last().
  const QColor a = TBrivelDBgrid::ColorFromNumber(16514043), b = TBrivelDBgrid::InfoBackgroundColor(),
               focus = TBrivelDBgrid::ColorFromNumber(16744448);
  ASSERT_EQ(grid_.model()->rowCount(), 3);
  EXPECT_EQ(grid_.CellBackground(0, 1), focus);
  EXPECT_EQ(grid_.CellBackground(1, 1), b);
  EXPECT_EQ(grid_.CellBackground(2, 1), a);
  // The colours follow the dataset's record.
  dataSet_.Last();
  EXPECT_EQ(grid_.CellBackground(0, 1), a);
  EXPECT_EQ(grid_.CellBackground(2, 1), focus);
  EXPECT_EQ(grid_.CellForeground(2, 1), QColor(Qt::white));

  // A light-grey column keeps its colour in every row, the current one with dark text.
  const QColor grey = TBrivelDBgrid::ColorFromNumber(15329769);
  grid_.SetColumnColor(0, grey);
  for (int row = 0; row < 3; ++row) EXPECT_EQ(grid_.CellBackground(row, 0), grey) << row;
  EXPECT_EQ(grid_.CellForeground(2, 0), QColor(Qt::black));
}

TEST_F(DataGridColours, SchemesOfThePopupMenu) {
  // Counts signals, not changed colours: the four EstablecerColores calls below must give 4,
  // though the first two set more than one colour at once.
  int changes = 0;
  QObject::connect(&grid_, &TBrivelDBgrid::ColorsChanged, [&changes] { ++changes; });
  grid_.EstablecerColores(true, u'G');  // "Desactivar Colores": no alternation
  EXPECT_EQ(grid_.ColorFilaA(), TBrivelDBgrid::InfoBackgroundColor());
  EXPECT_EQ(grid_.ColorFilaB(), TBrivelDBgrid::InfoBackgroundColor());
  EXPECT_EQ(grid_.ColorFoco(), TBrivelDBgrid::ColorFromNumber(16744448));  // focus unchanged
  // Unlike the call with true, this one also resets the focus colour, from the fixture's own to
  // HighlightColor().
  grid_.EstablecerColores(false, u'G');  // "Colores Default": white and the info colour again
  EXPECT_EQ(grid_.ColorFilaA(), QColor(Qt::white));
  EXPECT_EQ(grid_.ColorFilaB(), TBrivelDBgrid::InfoBackgroundColor());
  EXPECT_EQ(grid_.ColorFoco(), TBrivelDBgrid::HighlightColor());
  grid_.EstablecerColores(false, u'A', QColor(Qt::red));
  // A classic number holds blue in its high byte and red in its low one, so 0xFF0000 is blue here,
  // while QRgb would read it as red.
  grid_.EstablecerColores(false, u'F', 0xFF0000);  // a classic number: pure blue
  EXPECT_EQ(grid_.ColorFilaA(), QColor(Qt::red));
  EXPECT_EQ(grid_.ColorFoco(), QColor(Qt::blue));
  EXPECT_EQ(changes, 4);

  // A colour with a known name gives that name; another gives "$" and eight hex digits in classic
  // order. 16744448 is 0xFF8000, that is blue 255, green 128, red 0.
  struct Case {
    QColor color;
    const char* text;
  } names[] = {{Qt::red, "clRed"},
               {Qt::white, "clWhite"},
               {TBrivelDBgrid::InfoBackgroundColor(), "clInfoBk"},
               {TBrivelDBgrid::ColorFromNumber(16744448), "$00FF8000"}};
  for (const Case& c : names) EXPECT_EQ(TBrivelDBgrid::ColorToText(c.color), QString::fromLatin1(c.text));
}
