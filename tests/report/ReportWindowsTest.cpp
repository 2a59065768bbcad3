// The preview and designer windows driven through their widgets, offscreen, with the scripted
// desktop services and a printer chooser that prints to a PDF file.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPrinterInfo>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "platform/Application.h"
#include "platform/ScriptedDesktopServices.h"
#include "platform/report/DesignCanvas.h"
#include "platform/report/ReportDesigner.h"
#include "platform/report/ReportPreview.h"
#include "platform/report/ReportPrinting.h"
#include "platform/report/ReportRenderer.h"
#include "rtl/Exceptions.h"
#include "tests/report/PdfText.h"
#include "tests/report/ReportFixtures.h"

using namespace brivel::report;
using brivel::ScopedDesktopServices;
using brivel::ScriptedDesktopServices;

namespace {

// A name that matches no widget of type T is recorded as a non-fatal failure and null is returned,
// so a caller that dereferences the result at once stops the run right after the message with the
// name.
template <class T>
T* child(QWidget& parent, const char* name) {
  T* found = parent.findChild<T*>(QLatin1String(name));
  EXPECT_NE(found, nullptr) << name;
  return found;
}

// QToolButton::click() does nothing on a disabled button, so a button that is off shows up in the
// expectation that follows the call, not here.
void click(QWidget& parent, const char* button) {
  child<QToolButton>(parent, button)->click();
}

// Delivers the event straight to the widget and returns once its handlers have run, so the caller
// can check the effect on its next line. `buttons` is the state after the event, which is why a
// release passes NoButton while a press already passes LeftButton.
void sendMouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
  QMouseEvent event(type, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::LeftButton, buttons, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &event);
}

// The move is split at the midpoint, so the widget sees a drag in progress before the end point.
// The release repeats the end point and thus adds no travel of its own.
void drag(QWidget* w, QPoint from, QPoint to) {
  sendMouse(w, QEvent::MouseButtonPress, from, Qt::LeftButton);
  sendMouse(w, QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
  sendMouse(w, QEvent::MouseMove, to, Qt::LeftButton);
  sendMouse(w, QEvent::MouseButtonRelease, to, Qt::NoButton);
}

// Each test gets its own rows, report and scripted desktop. Members are destroyed in reverse
// order, so report_ goes before the rows_ it was built over; keep that order of declaration.
class ReportWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    // The count must fill more than two pages: the navigation test steps to page index 2, and the
    // modal test expects over two pages as well.
    rows_ = brivel::test::Items(120);
    brivel::test::BuildListReport(report_, rows_);
    // Supplies the one variable of the page footer and leaves other names untouched. The exported
    // PDF is later searched for the resulting "Usuario: JPEREZ".
    report_.onGetValue = [](const QString& name, QVariant& v) {
      if (name == "gStCodUsua") v = "JPEREZ";
    };
  }
  // The chooser lives outside the fixture, and one test installs a lambda that refers to its own
  // local variables. Clearing it here keeps it from being called after those are gone, even when
  // an assertion ends the test early.
  void TearDown() override { setPrinterChooser({}); }

  QTemporaryDir dir_;
  ScopedDesktopServices<ScriptedDesktopServices> desktop_;
  MemoryDataSet rows_;
  Report report_;
};

TEST_F(ReportWindows, PreviewNavigatesPagesAndZooms) {
  ReportPreview preview(ReportRenderer::prepare(report_), "Listado");
  preview.show();
  const int pages = preview.pageCount();
  ASSERT_GT(pages, 2);
  auto* pageBox = child<QSpinBox>(preview, "SpnPage");
  EXPECT_EQ(child<QLabel>(preview, "LblPages")->text(), QString("de %1").arg(pages));
  struct Step {
    const char* button;
    // Each step starts where the one before it ended. "BtnPrior" on the first page and "BtnNext"
    // on the last must stay put. currentPage() counts from 0 and the page box from 1, so index 2
    // shows as 3.
    int expected;
  } const steps[] = {{"BtnPrior", 0},        {"BtnNext", 1},         {"BtnNext", 2},
                     {"BtnLast", pages - 1}, {"BtnNext", pages - 1}, {"BtnFirst", 0}};
  for (const Step& s : steps) {
    click(preview, s.button);
    EXPECT_EQ(preview.currentPage(), s.expected) << s.button;
    EXPECT_EQ(pageBox->value(), s.expected + 1) << s.button;
  }
  pageBox->setValue(2);
  EXPECT_EQ(preview.currentPage(), 1);
  // The key goes to the window itself and not to one of its child widgets, so this covers the
  // window's own key handling.
  QTest::keyClick(&preview, Qt::Key_End);
  EXPECT_EQ(preview.currentPage(), pages - 1);

  auto* view = child<QWidget>(preview, "PageView");
  const QSize atFull = view->size();
  click(preview, "BtnZoomIn");
  EXPECT_DOUBLE_EQ(preview.zoom(), 1.25);
  EXPECT_GT(view->width(), atFull.width());
  auto* zoom = child<QComboBox>(preview, "CmbZoom");
  zoom->setCurrentIndex(0);
  // Qt emits activated() only for a choice made by the user; setCurrentIndex() alone does not, so
  // the signal is sent by hand. Index 0 is the 50 % entry.
  emit zoom->activated(0);
  EXPECT_DOUBLE_EQ(preview.zoom(), 0.5);
  // 24 pixels of the view's width do not scale with the zoom, so they come off both sides before
  // halving. A view 824 wide at full size would be 424 wide here: 800 / 2 + 24. The tolerance of 2
  // absorbs rounding to whole pixels.
  EXPECT_NEAR(view->width() - 24, (atFull.width() - 24) / 2, 2);
  QImage shot(view->size(), QImage::Format_RGB32);
  view->render(&shot);
  // The image starts with undefined contents, so a white pixel near the top, halfway across, has
  // to come from the view's painting.
  EXPECT_EQ(shot.pixelColor(shot.width() / 2, 14), QColor(Qt::white)) << "the sheet is painted";
}

// Previews keep only the close icon; those opened below a screen the adjuster was given take
// the application's title.
TEST_F(ReportWindows, PreviewsOfAnAdjustedScreenTakeTheApplicationTitle) {
  // The title belongs to the whole application and is put back on the last line. The checks in
  // between are EXPECTs, which do not leave the test, so that line is still reached when one of
  // them fails.
  const QString before = Application().Title();
  Application().SetTitle(QStringLiteral("Log Interface Miravel/Pavik"));
  QWidget screen, other;
  auto* panel = new QWidget(&screen);
  DwAsignarRptPreview({&screen});
  // Only `screen` was handed to the adjuster. `panel` qualifies as its child, whereas `other` has
  // no tie to it and a null parent has no chain to search; both keep the title given to the
  // constructor.
  const struct {
    QWidget* parent;
    const char* title;
  } cases[] = {{panel, "Log Interface Miravel/Pavik"},
               {&screen, "Log Interface Miravel/Pavik"},
               {&other, "Listado"},
               {nullptr, "Listado"}};
  for (const auto& c : cases) {
    ReportPreview preview(ReportRenderer::prepare(report_), "Listado", c.parent);
    EXPECT_EQ(preview.windowTitle(), QString::fromUtf8(c.title));
    const Qt::WindowFlags flags = preview.windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
  }
  Application().SetTitle(before);
}

TEST_F(ReportWindows, PreviewExportsPdfAndPrintsThroughThePrinterChooser) {
  ReportPreview preview(ReportRenderer::prepare(report_), "Listado");
  const int pages = preview.pageCount();

  const QString exported = dir_.filePath("exportado.pdf");
  // The answer has to be queued before the click, because the save dialog is asked for and
  // answered while the click is still running.
  desktop_->QueueSaveFile(exported);
  click(preview, "BtnPdf");
  EXPECT_EQ(brivel::test::PdfPageCount(exported), pages);
  EXPECT_TRUE(brivel::test::PdfPages(exported).value(0).contains("Usuario: JPEREZ"));
  ASSERT_EQ(desktop_->FileDialogs().size(), 1u);
  EXPECT_EQ(desktop_->FileDialogs()[0].defaultExt, "pdf");
  // An empty optional plays the user cancelling the dialog; exportPdf() then returns false.
  desktop_->QueueSaveFile(std::nullopt);
  EXPECT_FALSE(preview.exportPdf()) << "cancelled";

  // The print button asks for the printer through the desktop services.
  const QString printed = dir_.filePath("impreso.pdf");
  desktop_->QueuePrinter(printed);
  click(preview, "BtnPrint");
  EXPECT_EQ(brivel::test::PdfPageCount(printed), pages);
  // The list of pages counts from 0 and the printed number from 1: in a report of 5 pages, index 4
  // must hold "Página: 5".
  EXPECT_TRUE(brivel::test::PdfPages(printed).value(pages - 1).contains(QString("Página: %1").arg(pages)));
  // The file from the first print has to go, or the check below could not tell whether the
  // cancelled print wrote one.
  QFile::remove(printed);
  desktop_->QueuePrinter(std::nullopt);
  EXPECT_FALSE(preview.print()) << "cancelled";
  EXPECT_FALSE(QFile::exists(printed));
  // Nothing left in the queue means that every dialog this test prepared an answer for was really
  // asked.
  EXPECT_EQ(desktop_->PendingAnswers(), 0u);

  // Printing without the dialog (the screens' print button) asks nothing; a chooser can direct it.
  std::vector<bool> asked;
  // Records whether the user was to be asked and turns the output into a PDF, so no device is
  // needed. Returning true lets the printing go on.
  setPrinterChooser([&](QPrinter& printer, bool askUser, QWidget*) {
    asked.push_back(askUser);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(printed);
    return true;
  });
  EXPECT_TRUE(printReport(preview.prepared(), false));
  EXPECT_EQ(asked, std::vector<bool>{false});
  EXPECT_EQ(brivel::test::PdfPageCount(printed), pages);
  EXPECT_TRUE(desktop_->Messages().empty());

  // With the default printer on a machine that has none, the refusal says so.
  setPrinterChooser({});
  // Runs only where no printer is installed; elsewhere the call below would send the report to a
  // real one.
  if (QPrinterInfo::availablePrinterNames().isEmpty()) {
    try {
      printReport(preview.prepared(), false);
      ADD_FAILURE() << "printed without a printer";
    } catch (const rtl::EInOutError& e) {
      EXPECT_TRUE(e.Message().contains(QStringLiteral("no tiene ninguna impresora instalada")))
          << e.Message().toStdString();
    }
  }
}

TEST_F(ReportWindows, ShowReportPreviewsModallyAndRefusesBadDesignsBeforeShowing) {
  int seenPages = 0;
  // The callback takes the place of the modal loop: it runs while the form exists, and its return
  // value becomes the modal result. The page count is copied out because the form is gone once
  // showReport() returns.
  desktop_->QueueModal([&](QWidget& form) {
    seenPages = static_cast<ReportPreview&>(form).pageCount();
    return brivel::mrOk;
  });
  ReportPreview::showReport(report_);
  EXPECT_GT(seenPages, 2);
  EXPECT_EQ(desktop_->ModalForms(), QStringList{"ReportPreview"});

  static_cast<Memo*>(report_.findObject("Memo1"))->text = "[Sistema('ls')]";
  EXPECT_THROW(ReportPreview::showReport(report_), EReportError);
  // Still the one form from the first call: the design was refused before a second preview was
  // shown.
  EXPECT_EQ(desktop_->ModalForms().size(), 1);
}

TEST_F(ReportWindows, DesignerEditsTheReportInPlaceAndUndoesEveryStep) {
  const QByteArray original = report_.saveToBytes();
  ReportDesigner designer(report_);
  designer.show();
  auto* canvas = child<DesignCanvas>(designer, "DesignCanvas");
  // This reference, like those to the bands and the page below, is used only up to the first undo.
  // After that, objects are looked up by name again.
  Memo& code = *static_cast<Memo*>(report_.findObject("Memo3"));

  // Select by clicking, then move by dragging and by the keyboard.
  QRect r = canvas->objectRect("Memo3");
  QTest::mouseClick(canvas, Qt::LeftButton, {}, r.center());
  ASSERT_EQ(designer.selectedObject(), &code);
  EXPECT_EQ(child<QPlainTextEdit>(designer, "EdtText")->toPlainText(), "Codigo");
  // The canvas maps one pixel to one unit here, and the memo starts at 0, 0, so dragging by (30,
  // 5) gives left 30 and top 5.
  drag(canvas, r.center(), r.center() + QPoint(30, 5));
  EXPECT_DOUBLE_EQ(code.left, 30);
  EXPECT_DOUBLE_EQ(code.top, 5);
  QTest::keyClick(canvas, Qt::Key_Left);
  // The plain and the Ctrl press together take 9 units off: 30 becomes 21.
  QTest::keyClick(canvas, Qt::Key_Left, Qt::ControlModifier);
  EXPECT_DOUBLE_EQ(code.left, 21);
  // Resize by the corner handle and with Shift+arrows.
  r = canvas->objectRect("Memo3");
  // bottomRight() is the last pixel inside the rectangle, so the grab point lies one pixel further
  // in. From (-1, -1) to (19, 9) the pointer travels 20 by 10, which takes the memo from 100 x 20
  // to 120 x 30.
  drag(canvas, r.bottomRight() - QPoint(1, 1), r.bottomRight() + QPoint(19, 9));
  EXPECT_DOUBLE_EQ(code.width, 120);
  EXPECT_DOUBLE_EQ(code.height, 30);
  QTest::keyClick(canvas, Qt::Key_Right, Qt::ShiftModifier);
  EXPECT_DOUBLE_EQ(code.width, 121);
  EXPECT_DOUBLE_EQ(child<QDoubleSpinBox>(designer, "SpnWidth")->value(), 121);

  // Text, font and alignment from the panel.
  child<QPlainTextEdit>(designer, "EdtText")->setPlainText("Código del artículo");
  child<QDoubleSpinBox>(designer, "SpnFontSize")->setValue(12);
  child<QCheckBox>(designer, "ChkItalic")->setChecked(true);
  child<QComboBox>(designer, "CmbHAlign")->setCurrentIndex(1);
  EXPECT_EQ(code.text, "Código del artículo");
  EXPECT_EQ(code.font.size, 12);
  EXPECT_TRUE(code.font.italic);
  EXPECT_EQ(code.hAlign, HAlign::Center);

  // A new memo goes into the band clicked last; band height and page set-up.
  Band& footer = *report_.findBand("PageFooter1");
  // The point is taken near the right edge to aim at the bare band rather than at its "Usuario"
  // memo.
  const QRect footerArea = canvas->bandArea(footer);
  QTest::mouseClick(canvas, Qt::LeftButton, {}, QPoint(footerArea.right() - 5, footerArea.top() + 5));
  ASSERT_EQ(designer.selectedBand(), &footer);
  click(designer, "BtnAddMemo");
  // The footer already holds Memo7, so the added memo is its second object and gets the next
  // number, Memo8.
  ASSERT_EQ(footer.objects.size(), 2u);
  EXPECT_EQ(designer.selectedObject(), footer.objects.back().get());
  EXPECT_EQ(footer.objects.back()->name, "Memo8");
  child<QDoubleSpinBox>(designer, "SpnBandHeight")->setValue(35);
  EXPECT_EQ(footer.height, 35);
  Band& master = *report_.findBand("MasterData1");
  const QRect masterArea = canvas->bandArea(master);
  // The drag grabs the band's lower edge, 20 units below its top, and pulls it down by 12: the
  // height becomes 32.
  drag(canvas, QPoint(masterArea.right() - 5, masterArea.top() + 20),
       QPoint(masterArea.right() - 5, masterArea.top() + 32));
  EXPECT_EQ(master.height, 32);
  child<QComboBox>(designer, "CmbOrientation")->setCurrentIndex(1);
  // The page is already landscape at this point, yet paperWidth is expected to be 210, the width
  // of the upright sheet; the orientation is kept apart from the paper's size.
  child<QComboBox>(designer, "CmbPaper")->setCurrentIndex(2);
  child<QDoubleSpinBox>(designer, "SpnMarginLeft")->setValue(15);
  const Page& page = *report_.pages.front();
  EXPECT_EQ(page.orientation, Orientation::Landscape);
  EXPECT_EQ(page.paperSize, 9);
  EXPECT_EQ(page.paperWidth, 210);
  EXPECT_EQ(page.leftMargin, 15);

  // Delete by the keyboard, undo brings it back.
  QTest::mouseClick(canvas, Qt::LeftButton, {}, canvas->objectRect("Memo4").center());
  QTest::keyClick(canvas, Qt::Key_Delete);
  EXPECT_EQ(report_.findObject("Memo4"), nullptr);
  click(designer, "BtnUndo");
  EXPECT_NE(report_.findObject("Memo4"), nullptr);

  // A data-bound memo edits as its field expression; typed text replaces the binding.
  QTest::mouseClick(canvas, Qt::LeftButton, {}, canvas->objectRect("Memo5").center());
  auto* editor = child<QPlainTextEdit>(designer, "EdtText");
  EXPECT_EQ(editor->toPlainText(), "[QryDatos.\"COD_ITEM\"]");
  editor->setPlainText("Cod: [QryDatos.\"COD_ITEM\"]");
  EXPECT_TRUE(report_.findObject("Memo5")->dataField.isEmpty());

  // The edited design prints as edited.
  const QString text = ReportRenderer::prepare(report_).pageTexts(0).join("\n");
  EXPECT_TRUE(text.contains("Código del artículo"));
  EXPECT_TRUE(text.contains("Cod: R0001"));
  EXPECT_TRUE(designer.modified());

  int steps = 0;
  // The limit of 100 ends the loop should canUndo() stay true for good; the comparison below then
  // fails instead of the test hanging.
  while (designer.canUndo() && steps < 100) {
    click(designer, "BtnUndo");
    ++steps;
  }
  // Comparing the saved bytes covers the whole design, including properties this test does not
  // look at one by one.
  EXPECT_EQ(report_.saveToBytes(), original) << "after " << steps << " undo steps";
  EXPECT_LT(steps, 20) << "typing and dragging coalesce into single steps";
}

TEST_F(ReportWindows, DesignerSavesThroughTheHandlerOrToAFileAndRefusesBadExpressions) {
  ReportDesigner designer(report_);
  designer.select("Memo1");
  child<QPlainTextEdit>(designer, "EdtText")->setPlainText("Total: [1 +]");
  click(designer, "BtnSave");
  ASSERT_EQ(desktop_->Messages().size(), 1u);
  EXPECT_TRUE(desktop_->Messages()[0].request.text.startsWith("Expresión inválida"));
  EXPECT_TRUE(desktop_->FileDialogs().empty()) << "nothing is saved";

  child<QPlainTextEdit>(designer, "EdtText")->setPlainText("Total: [1 + 2]");
  const QString path = dir_.filePath("diseno.rep");
  desktop_->QueueSaveFile(path);
  EXPECT_TRUE(designer.save());
  // A fresh Report is loaded from the file, so equal bytes show that nothing was lost on the way
  // to disk and back.
  Report reread;
  reread.loadFromFile(path);
  EXPECT_EQ(reread.saveToBytes(), report_.saveToBytes());

  QByteArray stored;
  // Once a handler is set, saving goes to it: the count of file dialogs stays at the one from the
  // save before.
  report_.onDesignerSave = [&](Report& r) { stored = r.saveToBytes(); };
  click(designer, "BtnSave");
  EXPECT_EQ(stored, report_.saveToBytes());
  EXPECT_EQ(desktop_->FileDialogs().size(), 1u);
}

TEST_F(ReportWindows, DesignShowsTheDesignerModallyOnTheWorkingReport) {
  desktop_->QueueModal([](QWidget& form) {
    auto& designer = static_cast<ReportDesigner&>(form);
    designer.select("Memo7");
    designer.deleteSelected();
    return brivel::mrOk;
  });
  EXPECT_TRUE(ReportDesigner::design(report_));
  EXPECT_EQ(report_.findObject("Memo7"), nullptr);
  // This time the form closes with the same mrOk but nothing was edited. design() thus answers
  // whether the report changed, not how the window was closed.
  desktop_->QueueModalResult(brivel::mrOk);
  EXPECT_FALSE(ReportDesigner::design(report_));
}

}  // namespace

// Widgets need a QApplication, so it is created before any test runs. It also removes Qt's own
// options from argc and argv, leaving the rest to GoogleTest.
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
