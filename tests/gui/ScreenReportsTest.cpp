// The screen's printed log and its dynamic reports, through the real module: the print buttons
// and menu items, the print right, errors on the way, and a report designed from the tools menu,
// stored on the server and run again by a later screen.
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPrinter>
#include <QPushButton>
#include <QToolButton>

#include "ScreenFixture.h"
#include "platform/BusyCursor.h"
#include "platform/db/TClientDataSet.h"
#include "platform/report/ReportPrinting.h"
#include "rtl/Exceptions.h"
#include "tests/report/PdfText.h"
#include "tests/support/MenuItems.h"
#include "tests/support/WithoutLibraries.h"

using brivel::testing::Captions;
using brivel::testing::Item;

namespace {

// Two tool buttons and two menu items. The first and third names open the preview and the other
// two print directly; the print test tells them apart by name.
const char* const kPrintCommands[] = {"spbPreview", "spbReporte", "Imprimir3", "Imprimir1"};

// For buttons of a dialog, which are not children of the screen. The assertions return from this
// helper only, so the caller goes on after a failure.
void Click(QWidget& form, const char* name) {
  auto* button = form.findChild<QAbstractButton*>(QLatin1String(name));
  ASSERT_NE(button, nullptr) << name;
  ASSERT_TRUE(button->isEnabled()) << name;
  button->click();
}

// The printer chooser for the time of a scope: every print goes to `pdf`.
class PrintToPdf final {
 public:
  // The chooser keeps a pointer to this object, so the object has to stay in place until its
  // destructor puts the previous chooser back. The counters are declared before previous_ and are
  // therefore initialised when the chooser is installed.
  explicit PrintToPdf(const QString& pdf)
      : previous_(brivel::report::setPrinterChooser([this, pdf](QPrinter& printer, bool askUser, QWidget*) {
          // Counted before the failure below, so a failed attempt also counts as a print.
          ++prints;
          // Stays true once any print has asked the user.
          asked = asked || askUser;
          // Thrown before an output file is set, so a failing print writes nothing to the PDF.
          if (fail) throw rtl::Exception(QStringLiteral("Impresora fuera de línea"));
          printer.setOutputFormat(QPrinter::PdfFormat);
          printer.setOutputFileName(pdf);
          return true;
        })) {}
  ~PrintToPdf() { brivel::report::setPrinterChooser(previous_); }
  int prints = 0;
  bool asked = false;
  bool fail = false;

 private:
  brivel::report::PrinterChooser previous_;
};

}  // namespace

// Fixture for the print and report tests. ShowClerk loads the screen with or without the print
// right, and Run and Enabled take the name of a button or a menu entry alike.
class ScreenReports : public ScreenFixture {
 protected:
  // A clerk with consult and the given print right ("S"/"N"), three log rows on screen.
  void ShowClerk(const QString& print) {
    // Nine letters, of which the fifth is the print right: "S" gives SSNSSNNNN. The same letters
    // go to the stored user and to the user type passed at load, so the two agree.
    const QString letters = QStringLiteral("SSNS") + print + QStringLiteral("NNNN");
    AddUser(QStringLiteral("CARLA"), QStringLiteral("c1"), QStringLiteral("C"), letters, {1});
    for (int n = 1; n <= 3; ++n) AddLogRow(1, n, QStringLiteral("remesa%1.pdf").arg(n), "x");
    LoadTexts t;
    t.user = QStringLiteral("CARLA");
    t.password = QStringLiteral("c1");
    t.userType = QStringLiteral("1C") + letters;
    ASSERT_NE(Show(t), nullptr);
    ASSERT_TRUE((*desktop_)->MessageTexts().isEmpty())
        << (*desktop_)->MessageTexts().join(u'|').toStdString();
    QueryLog(QStringLiteral("WHERE COD_EMPR = 1"));
  }
  // Runs a print command the way the user does: a button click or a menu item.
  void Run(const char* name) {
    // The name is tried as a button first and then as an action, which lets one table of names
    // drive both. A menu is not handled here, only in Enabled.
    if (auto* button = Child<QToolButton>(name))
      button->click();
    else
      Child<QAction>(name)->trigger();
    Pump();
  }
  // Menus are looked up before actions because a QMenu is a widget and not a QAction.
  bool Enabled(const char* name) {
    if (auto* button = Child<QToolButton>(name)) return button->isEnabled();
    if (auto* menu = Child<QMenu>(name)) return menu->isEnabled();
    return Child<QAction>(name)->isEnabled();
  }
  QMenu* Reports() { return Child<QMenu>("MnuReportes"); }
};

// Previews are exported to PDF from their own window and direct prints are sent to a PDF printer.
// Both end in the same file, so one set of checks covers the four commands.
TEST_F(ScreenReports, PrintCommandsPreviewAndPrintTheLogUnderTheLetterhead) {
  ShowClerk(QStringLiteral("S"));
  TClientDataSet* log = LogDataSet();
  ASSERT_EQ(log->RecordCount(), 3);
  for (const char* name : kPrintCommands) {
    SCOPED_TRACE(name);
    // The middle of three records: printing goes through all the rows, and ending on the first or
    // the last would show in the RecNo check below.
    log->SetRecNo(2);
    const QString pdf = Path(QString::fromLatin1(name) + QStringLiteral(".pdf"));
    PrintToPdf printer(pdf);
    const bool preview = QByteArray(name) == "spbPreview" || QByteArray(name) == "Imprimir3";
    if (preview)
      (*desktop_)->QueueModal([this, pdf](QWidget& window) {
        (*desktop_)->QueueSaveFile(pdf);
        // The file name is queued before this click because the button asks for it while the click
        // is still running.
        window.findChild<QToolButton*>(QStringLiteral("BtnPdf"))->click();
        return brivel::mrOk;
      });
    ASSERT_TRUE(Enabled(name));
    Run(name);
    // Zero means the preview window and its save dialog really appeared and used up their answers.
    EXPECT_EQ((*desktop_)->PendingAnswers(), 0u);
    // The preview is saved from its own window and never reaches the printer chooser; a direct
    // print calls it once.
    EXPECT_EQ(printer.prints, preview ? 0 : 1);
    EXPECT_FALSE(printer.asked);  // printing goes straight to the default printer
    EXPECT_TRUE((*desktop_)->MessageTexts().isEmpty())
        << (*desktop_)->MessageTexts().join(u'|').toStdString();
    const QString text = brivel::test::PdfPages(pdf).join(u'\n');
    for (const QString& expected :
         {QStringLiteral("Miravel Andina"), QStringLiteral("Log Servicio de Interface Miravel/Pavik"),
          QStringLiteral("BriveL: KGnLgpav"), QStringLiteral("Usuario: CARLA"), QStringLiteral("remesa1.pdf"),
          QStringLiteral("remesa3.pdf"), QStringLiteral("EXP-2")})
      EXPECT_TRUE(text.contains(expected)) << expected.toStdString() << "\n" << text.toStdString();
    // The label appears once per record, so three means no row was lost or repeated.
    EXPECT_EQ(text.count(QStringLiteral("Secuencial Transacción :")), 3);
    EXPECT_EQ(log->RecNo(), 2);
  }
}

TEST_F(ScreenReports, FailingCommandsAreShownAndLeaveCursorAndRowAsTheyWere) {
  // Created before the screen is loaded and kept to the end of the test, so the commands find
  // neither library.
  const brivel::testing::WithoutLibraries missing(
      {QStringLiteral("libVintaro.so"), QStringLiteral("libSolmex.so")});
  ShowClerk(QStringLiteral("S"));
  TClientDataSet* log = LogDataSet();
  PrintToPdf printer(Path(QStringLiteral("nunca.pdf")));
  printer.fail = true;
  const struct {
    const char* command;
    const char* message;
  } cases[] = {
      {"spbReporte", "Impresora fuera de línea"},
      // The graph and report-manager commands without their libraries.
      {"SpdBttnGraph", "No se ha sido posible cargar la librería Gráficos: Vintaro.dll."},
      {"GenerarReportes1", "No se ha sido posible cargar la librería de Reportes: Solmex.dll."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    (*desktop_)->ClearRecords();
    // Set again for each case, so the RecNo check below tells whether this command moved the row.
    log->SetRecNo(3);
    ASSERT_TRUE(Enabled(c.command));
    Run(c.command);
    EXPECT_EQ((*desktop_)->MessageTexts(), QStringList(QString::fromUtf8(c.message)));
    // The busy cursor is counted, so a command that left by an exception without releasing it
    // would leave the depth above zero.
    EXPECT_EQ(brivel::BusyCursor::Depth(), 0);
    EXPECT_EQ(log->RecNo(), 3);
    // Controls left disabled would keep the grid from following the dataset after the error.
    EXPECT_FALSE(log->ControlsDisabled());
  }
}

// No PrintToPdf here: the prints must go to the printer picked in the set-up dialog, not to one
// supplied by a test chooser.
TEST_F(ScreenReports, ThePrinterChosenInPageSetUpIsTheOneThePrintCommandsUse) {
  ShowClerk(QStringLiteral("S"));
  const QString pdf = Path(QStringLiteral("elegida.pdf"));
  ASSERT_TRUE(Enabled("PrepararPgina1"));
  (*desktop_)->QueuePrinter(pdf);  // the set-up dialog's choice: a PDF file as the printer
  Run("PrepararPgina1");
  EXPECT_EQ((*desktop_)->PendingAnswers(), 0u);
  EXPECT_FALSE(QFile::exists(pdf));  // setting up prints nothing
  // A cancelled set-up keeps the earlier choice.
  (*desktop_)->QueuePrinter(std::nullopt);
  Run("PrepararPgina1");
  for (const char* name : {"spbReporte", "Imprimir1"}) {
    SCOPED_TRACE(name);
    // Removed before each command, so the second cannot pass by reading the file the first one
    // wrote.
    QFile::remove(pdf);
    Run(name);  // no dialog: nothing more is queued
    EXPECT_TRUE((*desktop_)->MessageTexts().isEmpty())
        << (*desktop_)->MessageTexts().join(u'|').toStdString();
    const QString text = brivel::test::PdfPages(pdf).join(u'\n');
    EXPECT_TRUE(text.contains(QStringLiteral("Log Servicio de Interface Miravel/Pavik")))
        << text.toStdString();
    EXPECT_EQ(text.count(QStringLiteral("Secuencial Transacción :")), 3);
  }
}

// Same clerk and rows as the other tests with only the fifth letter changed, so the disabled state
// comes from the print right.
TEST_F(ScreenReports, WithoutThePrintRightEveryReportCommandIsOff) {
  ShowClerk(QStringLiteral("N"));
  for (const char* name : kPrintCommands) EXPECT_FALSE(Enabled(name)) << name;
  EXPECT_FALSE(Enabled("PrepararPgina1"));
  for (const char* name : {"SpdBttnReportes", "SpdBttnGraph", "MnuReportes", "MnuGraficas"})
    EXPECT_FALSE(Enabled(name)) << name;
}

TEST_F(ScreenReports, AReportDesignedFromTheToolsMenuIsStoredAndRunsAgainInALaterScreen) {
  ShowClerk(QStringLiteral("S"));
  ASSERT_NE(Reports(), nullptr);
  EXPECT_EQ(Captions(*Reports()), QStringList({"&Insertar", "&Eliminar", "E&ditar"}));
  // A row other than the first, to show that designing and saving a report does not move the
  // record.
  LogDataSet()->SetRecNo(2);

  // "&Insertar": two fields chosen by their labels, generated and saved.
  QStringList chosen;
  (*desktop_)->QueueModal([&](QWidget& form) {
    form.findChild<QLineEdit*>(QStringLiteral("EdtNombre"))->setText(QStringLiteral("Remesas"));
    auto* available = form.findChild<QListWidget*>(QStringLiteral("KLCDisp"));
    // Exact matching keeps a label from picking another field whose label contains it.
    for (const char* label : {"Expediente", "Archivo Original"})
      available->findItems(QLatin1String(label), Qt::MatchExactly).value(0)->setSelected(true);
    Click(form, "SpdBttnSeleccionar");
    auto* selected = form.findChild<QListWidget*>(QStringLiteral("KLCSele"));
    // Copied out while the dialog exists; the test compares the list after the dialog has closed.
    for (int i = 0; i < selected->count(); ++i) chosen << selected->item(i)->text();
    Click(form, "BtnGenerar");
    (*desktop_)->QueueAnswer(brivel::MsgResult::Yes);
    Click(form, "BtnGuardar");
    // The dialog ends as cancelled, yet the design stays, because the save button has already
    // stored it.
    return brivel::mrCancel;
  });
  Item(*Reports(), QStringLiteral("&Insertar"))->trigger();
  Pump();
  EXPECT_EQ(chosen, QStringList({"Expediente", "Archivo Original"}));
  EXPECT_TRUE((*desktop_)->MessageTexts().filter(QStringLiteral("Error")).isEmpty())
      << (*desktop_)->MessageTexts().join(u'|').toStdString();
  // The first three entries are the fixed commands. The stored design follows a separator and is
  // numbered from 1.
  EXPECT_EQ(Captions(*Reports()).mid(3), QStringList({"-", "&1 Remesas"}));
  EXPECT_EQ(LogDataSet()->RecNo(), 2);

  // A later screen lists the stored design once its QBE command first runs.
  Unload();
  LoadTexts t;
  t.user = QStringLiteral("CARLA");
  t.password = QStringLiteral("c1");
  // The user type ShowClerk("S") builds: "1C" followed by SSNSSNNNN. The user and the log rows are
  // still in the database, so only the screen is loaded again.
  t.userType = QStringLiteral("1CSSNSSNNNN");
  ASSERT_NE(Show(t), nullptr);
  // Only the fixed commands: loading the screen does not yet list stored designs.
  EXPECT_EQ(Captions(*Reports()).size(), 3);
  (*desktop_)->QueueModalResult(brivel::mrCancel);  // the criteria dialog
  Child<QAction>("QBE1")->trigger();
  Pump();
  EXPECT_EQ(Captions(*Reports()).mid(3), QStringList({"-", "&1 Remesas"}));
  // Only the first run reloads: a design stored meanwhile waits for the next reload.
  Sql(QStringLiteral(
      "INSERT INTO GN_DREPO (ACT_USUA, ACT_HORA, ACT_ESTA, FOR_DREP, RMT_DREP, NOM_DREP, RUT_DREP) "
      "VALUES ('ANA', '2026-12-01 10:00:00', 'A', 'KGnLgpav', 2, 'Otro', 'X')"));
  (*desktop_)->QueueModalResult(brivel::mrCancel);
  Child<QAction>("QBE1")->trigger();
  // Three commands, the separator and the first design. A reload would have added "Otro" and made
  // six.
  EXPECT_EQ(Captions(*Reports()).size(), 5);

  // Both criteria dialogs were cancelled, so the rows for the report are queried here.
  QueryLog(QStringLiteral("WHERE COD_EMPR = 1"));
  const QString pdf = Path(QStringLiteral("remesas.pdf"));
  (*desktop_)->QueueModal([this, pdf](QWidget& window) {
    (*desktop_)->QueueSaveFile(pdf);
    window.findChild<QToolButton*>(QStringLiteral("BtnPdf"))->click();
    return brivel::mrOk;
  });
  Item(*Reports(), QStringLiteral("&1 Remesas"))->trigger();
  Pump();
  EXPECT_EQ((*desktop_)->PendingAnswers(), 0u);
  const QString text = brivel::test::PdfPages(pdf).join(u'\n');
  for (const char* expected :
       {"Miravel Andina", "Expediente", "Archivo Original", "EXP-1", "EXP-3", "remesa1.pdf", "remesa3.pdf"})
    EXPECT_TRUE(text.contains(QLatin1String(expected))) << expected << "\n" << text.toStdString();
  // Shows that the report holds the chosen fields and not the whole record.
  EXPECT_FALSE(text.contains(QStringLiteral("Transferido")));  // a field that was not chosen
}
