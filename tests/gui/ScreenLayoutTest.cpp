// The screen's window through the real module: the tool band wraps before any control passes
// under the logo, the window never gets smaller than what shows every control, and the window's
// size and position and the grid's column widths come back for the same user only; a click on a
// column title sorts the loaded rows.
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QTest>
#include <QWidget>

#include "ScreenFixture.h"

namespace {

// Object names of the controls expected inside GridPanel1. The tests look each one up by name, so
// a control renamed in the form has to be renamed here too. The last two sit within PnlFiltQbe,
// which is also listed, so the overlap checks leave them out.
const char* const kBand[] = {
    "SpdBttnCorreo",  "SpeedButton2",   "SpeedButton4", "spbReporte",  "spbPreview",      "KNvgdrFrm",
    "DBQbe1",         "SpeedButton1",   "SpdBttnGraph", "NotasBrivel", "SpdBttnReportes", "SpBAyuda",
    "SpExportaExcel", "spAccessExport", "cmbEmpresa",   "PnlFiltQbe",  "TBtnFiltro",      "SpFiltroFecha"};

class ScreenLayout : public ScreenFixture {
 protected:
  // The password is the one the tests hand to AddUser, and after the leading 1 the user type
  // repeats the same D and SSSSSNNNN. A change to the user's rights has to be made in both places.
  LoadTexts Texts(const QString& user) {
    LoadTexts t;
    t.user = user;
    t.password = QStringLiteral("clave");
    t.userType = QStringLiteral("1DSSSSSNNNN");
    return t;
  }
  // Maps a control's rectangle into the screen's coordinates, so that controls with different
  // parents can be compared. A missing control gives a null rectangle, which Qt treats as neither
  // contained in nor intersecting anything: a contains check then fails, but a "does not
  // intersect" check passes. That is why the band loop asserts that the control exists first.
  QRect InForm(const char* name) {
    auto* widget = Child(name);
    if (!widget) return {};
    return QRect(widget->mapTo(screen_, QPoint(0, 0)), widget->size());
  }
  // With BRIVEL_SCREENSHOTS set, the screen at this size goes to a PNG there.
  void Snapshot(const QString& name) {
    // With the variable unset the folder is empty and nothing is written. The result of the save
    // is ignored, so a failed screenshot does not fail a test.
    const QString folder = qEnvironmentVariable("BRIVEL_SCREENSHOTS");
    if (!folder.isEmpty()) screen_->grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
  }
};

}  // namespace

TEST_F(ScreenLayout, TheBandWrapsAndEveryControlStaysVisibleDownToTheMinimumSize) {
  AddUser(QStringLiteral("DIANA"), QStringLiteral("clave"), QStringLiteral("D"), QStringLiteral("SSSSSNNNN"),
          {1});
  ASSERT_NE(Show(Texts(QStringLiteral("DIANA"))), nullptr);
  // The explicit minimum and the layout's own hint can differ; the larger value in each direction
  // is the one that counts.
  const QSize minimum = screen_->minimumSize().expandedTo(screen_->minimumSizeHint());
  EXPECT_LE(minimum.width(), 640);
  EXPECT_LE(minimum.height(), 480);
  for (const QSize asked :
       {QSize(1000, 700), QSize(760, 560), QSize(640, 480), QSize(480, 360), QSize(200, 150)}) {
    // The asked widths all differ, so the width alone tells which size failed.
    SCOPED_TRACE(asked.width());
    screen_->resize(asked);
    Pump();
    EXPECT_GE(screen_->width(), std::min(asked.width(), minimum.width()));
    Snapshot(QStringLiteral("pantalla-%1x%2").arg(asked.width()).arg(asked.height()));
    const QRect logo = InForm("PnlBriveL");
    const QRect band = InForm("GridPanel1");
    ASSERT_TRUE(screen_->rect().contains(logo));
    // Each control is compared with those placed before it, which covers every pair once.
    std::vector<QRect> placed;
    for (const char* name : kBand) {
      SCOPED_TRACE(name);
      ASSERT_NE(Child(name), nullptr);
      EXPECT_TRUE(Child(name)->isVisibleTo(screen_));
      const QRect r = InForm(name);
      EXPECT_TRUE(band.contains(r)) << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
      EXPECT_FALSE(r.intersects(logo));
      // These two lie on top of their parent panel by design, so comparing them with it would
      // report an overlap.
      if (QString::fromLatin1(name) == QLatin1String("TBtnFiltro") ||
          QString::fromLatin1(name) == QLatin1String("SpFiltroFecha"))
        continue;  // inside PnlFiltQbe
      for (const QRect& other : placed) EXPECT_FALSE(r.intersects(other));
      placed.push_back(r);
    }
    // Below the band the grid, the audit band and the status line keep their room.
    for (const char* name : {"DBGFrm", "pnlAuditor", "PnlEstado", "pnlMotor"}) {
      const QRect r = InForm(name);
      EXPECT_TRUE(screen_->rect().contains(r)) << name;
      EXPECT_GE(r.height(), 10) << name;
    }
    // QRect::bottom() is the last pixel row inside the band, so a grid placed directly underneath
    // has its top at bottom() + 1.
    EXPECT_GE(InForm("DBGFrm").top(), band.bottom());
  }
}

TEST_F(ScreenLayout, AtTheMinimumSizeTheGridShowsSeveralRows) {
  AddUser(QStringLiteral("DIANA"), QStringLiteral("clave"), QStringLiteral("D"), QStringLiteral("SSSSSNNNN"),
          {1});
  // Twelve rows are well above the five required below, so the count is limited by the grid's
  // height and not by the data.
  for (int i = 1; i <= 12; ++i) AddLogRow(1, i, QStringLiteral("f%1.pdf").arg(i), "x");
  ASSERT_NE(Show(Texts(QStringLiteral("DIANA"))), nullptr);
  QueryLog(QString());
  // Asks for less than the screen allows, which leaves it at its minimum size.
  screen_->resize(100, 100);
  Pump();
  Snapshot(QStringLiteral("pantalla-minima"));
  auto* grid = Child<QTableView>("DBGFrm");
  ASSERT_NE(grid, nullptr);
  ASSERT_EQ(grid->model()->rowCount(), 12);
  int whole = 0;  // rows shown from top to bottom
  for (int row = 0; row < grid->model()->rowCount(); ++row) {
    const int top = grid->rowViewportPosition(row);
    // A row cut off at the bottom does not count: with a viewport 105 high, a row at 90 with
    // height 20 ends at 110 and is left out.
    if (top >= 0 && top + grid->rowHeight(row) <= grid->viewport()->height()) ++whole;
  }
  EXPECT_GE(whole, 5) << screen_->width() << "x" << screen_->height();
}

TEST_F(ScreenLayout, TheDatePanelSaysWhichDateIsWhichAndCoversNoButton) {
  AddUser(QStringLiteral("DIANA"), QStringLiteral("clave"), QStringLiteral("D"), QStringLiteral("SSSSSNNNN"),
          {1});
  ASSERT_NE(Show(Texts(QStringLiteral("DIANA"))), nullptr);
  for (const QSize asked : {QSize(1000, 700), QSize(760, 560), QSize(200, 150)}) {
    SCOPED_TRACE(asked.width());
    screen_->resize(asked);
    Pump();
    // Measured again at each size, because the band wraps differently at each width and so has a
    // different closed height.
    const int closedBand = InForm("GridPanel1").height();
    Child<QWidget>("SpFiltroFecha")->setFocus();
    QTest::mouseClick(Child<QWidget>("SpFiltroFecha"), Qt::LeftButton);
    Pump();
    ASSERT_TRUE(Shown("PnlFecFilt"));
    Snapshot(QStringLiteral("panel-fechas-%1").arg(asked.width()));
    const QRect panel = InForm("PnlFecFilt");
    EXPECT_TRUE(InForm("GridPanel1").contains(panel));
    EXPECT_FALSE(panel.intersects(InForm("PnlBriveL")));
    for (const char* name : kBand) {
      if (QString::fromLatin1(name) == QLatin1String("TBtnFiltro") ||
          QString::fromLatin1(name) == QLatin1String("SpFiltroFecha"))
        continue;  // inside PnlFiltQbe
      EXPECT_FALSE(panel.intersects(InForm(name))) << name;
    }
    // QLabel::text() keeps the ampersand that marks the shortcut letter. The shortcut moves the
    // focus to the label's buddy, so the buddy must be the edit the label describes.
    const struct {
      const char* label;
      const char* text;
      const char* edit;
    } ends[] = {{"LblFecIfil", "&Desde", "EdtFecIfil"}, {"LblFecFfil", "&Hasta", "EdtFecFfil"}};
    for (const auto& end : ends) {
      auto* label = Child<QLabel>(end.label);
      ASSERT_NE(label, nullptr) << end.label;
      EXPECT_TRUE(label->isVisibleTo(screen_));
      EXPECT_EQ(label->text(), QString::fromLatin1(end.text));
      EXPECT_EQ(label->buddy(), Child(end.edit));
      EXPECT_LT(InForm(end.label).right(), InForm(end.edit).left());  // the label before its edit
    }
    // Closing the panel here also lets the next size start from a closed band.
    QTest::keyClick(Child<QWidget>("EdtFecIfil"), Qt::Key_Escape);
    Pump();
    EXPECT_FALSE(Shown("PnlFecFilt"));
    EXPECT_EQ(InForm("GridPanel1").height(), closedBand);  // the row it took is given back
  }
  EXPECT_TRUE((*desktop_)->MessageTexts().isEmpty()) << (*desktop_)->MessageTexts().join(u'|').toStdString();
}

TEST_F(ScreenLayout, SizePositionAndColumnWidthsComeBackForTheSameUser) {
  // Both users get the same password, rights and company, so only the name can separate their
  // stored settings.
  for (const char* user : {"DIANA", "PABLO"})
    AddUser(QString::fromLatin1(user), QStringLiteral("clave"), QStringLiteral("D"),
            QStringLiteral("SSSSSNNNN"), {1});
  for (int i = 1; i <= 3; ++i) AddLogRow(1, i, QStringLiteral("f%1.pdf").arg(i), "x");
  ASSERT_NE(Show(Texts(QStringLiteral("DIANA"))), nullptr);
  auto* grid = Child<QTableView>("DBGFrm");
  ASSERT_NE(grid, nullptr);
  QueryLog(QString());
  QHeaderView* header = grid->horizontalHeader();
  // The width before anyone touches the column. It is the base for the changed width and the value
  // the second user must still see at the end.
  const int automatic = header->sectionSize(2);
  header->resizeSection(2, automatic + 77);
  // A new query keeps the width.
  QueryLog(QStringLiteral("WHERE COD_EMPR = 1"));
  EXPECT_EQ(header->sectionSize(2), automatic + 77);
  // A click on a title sorts the rows, a second one reverses them.
  int sequence = -1;
  // Finds the column by its title, since its position is not fixed here; -1 remains when no title
  // matches and stops the test.
  for (int c = 0; c < grid->model()->columnCount(); ++c)
    if (grid->model()->headerData(c, Qt::Horizontal).toString().trimmed() == QStringLiteral("Secuencial"))
      sequence = c;
  ASSERT_GE(sequence, 0);
  {
    // Aims at the middle of the title: a section starting at 200 and 80 wide is clicked at 240.
    // Near the edges a press would grab the resize handle instead of sorting.
    const QPoint title(header->sectionViewportPosition(sequence) + header->sectionSize(sequence) / 2,
                       header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, title);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, title);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
    // The rows carry sequences 1 to 3, so 3 comes first in descending order.
    EXPECT_EQ(grid->model()->index(0, sequence).data().toString(), QStringLiteral("3"));
  }
  // Differs from the 1000 by 700 that the second user is expected to get, so a restored size
  // cannot be mistaken for the default.
  screen_->resize(700, 520);
  screen_->move(40, 30);
  Pump();
  Unload();

  ASSERT_NE(Show(Texts(QStringLiteral("DIANA"))), nullptr);
  EXPECT_EQ(screen_->size(), QSize(700, 520));
  EXPECT_EQ(screen_->pos(), QPoint(40, 30));
  // The width is read after a query, as in the first session, so it is checked with the columns
  // loaded.
  QueryLog(QString());
  // The grid is looked up again because the earlier pointers belong to the screen that was
  // unloaded.
  EXPECT_EQ(Child<QTableView>("DBGFrm")->horizontalHeader()->sectionSize(2), automatic + 77);
  Unload();

  // Nothing was stored for this user, so the default size and the automatic column width must
  // appear in spite of the first user's changes.
  ASSERT_NE(Show(Texts(QStringLiteral("PABLO"))), nullptr);
  EXPECT_EQ(screen_->size(), QSize(1000, 700));
  QueryLog(QString());
  EXPECT_EQ(Child<QTableView>("DBGFrm")->horizontalHeader()->sectionSize(2), automatic);
  EXPECT_TRUE((*desktop_)->MessageTexts().isEmpty()) << (*desktop_)->MessageTexts().join(u'|').toStdString();
}
