// The interface-log report: variables by containment, the letterhead and one block per log row
// in the printed PDF, and the screen's preview and print senders.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPrinter>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "module/RptGnLgpav.h"
#include "platform/report/ReportPreview.h"
#include "platform/report/ReportPrinting.h"
#include "tests/report/PdfText.h"
#include "tests/reports/ReportsTestSupport.h"

int main(int argc, char** argv) {
  // The report code creates widgets and paints pages, and Qt needs an application object before
  // either, so the tests bring their own main.
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

namespace {

using brivel::ScriptedDesktopServices;

// The order of these fields is the order of the values in LogRow: LocalDataSet assigns by position
// and looks at no name, so a field added here needs its value at the same place there.
std::vector<TFieldDef> LogFields() {
  return {{"ACT_USUA", TFieldType::ftString, 8},   {"ACT_HORA", TFieldType::ftDateTime},
          {"ACT_ESTA", TFieldType::ftString, 1},   {"COD_EMPR", TFieldType::ftSmallint},
          {"CAS_CONT", TFieldType::ftInteger},     {"ADJ_GUID", TFieldType::ftString, 36},
          {"RMT_LOGE", TFieldType::ftInteger},     {"COD_RETO", TFieldType::ftInteger},
          {"MEN_RETO", TFieldType::ftMemo},        {"RAD_DOCU", TFieldType::ftFloat},
          {"EXP_DOCU", TFieldType::ftString, 20},  {"IDE_DOCU", TFieldType::ftString, 30},
          {"IDE_UPFL", TFieldType::ftFloat},       {"TIP_DOCU", TFieldType::ftInteger},
          {"SER_PAVI", TFieldType::ftInteger},     {"SUB_PAVI", TFieldType::ftInteger},
          {"DEP_PAVI", TFieldType::ftInteger},     {"CON_PAVI", TFieldType::ftInteger},
          {"PAI_PAVI", TFieldType::ftInteger},     {"DTO_PAVI", TFieldType::ftInteger},
          {"MPI_PAVI", TFieldType::ftInteger},     {"COD_USUA", TFieldType::ftFixedChar, 8},
          {"NOM_FILE", TFieldType::ftString, 100}, {"FEC_TRAN", TFieldType::ftDateTime}};
}

// Most texts and numbers carry n, so that a printed value can be traced to its row. Row 3, for
// example, has the time 10:03, "guid-3", 7003, "EXP-3" and "archivo3.pdf". The modulo keeps the
// minute below 60 for larger n.
QVariantList LogRow(int n) {
  return {QStringLiteral("PAVIK"),
          QDateTime(QDate(2026, 4, 1), QTime(10, n % 60)),
          QStringLiteral("A"),
          1,
          n,
          QStringLiteral("guid-%1").arg(n),
          7000 + n,
          n % 2,
          QStringLiteral("Mensaje de retorno %1").arg(n),
          double(880000 + n),
          QStringLiteral("EXP-%1").arg(n),
          QStringLiteral("%1").arg(990000 + n),
          1.0,
          11,
          12,
          13,
          14,
          15,
          16,
          17,
          18,
          QStringLiteral("INTERFAZ"),
          QStringLiteral("archivo%1.pdf").arg(n),
          QDateTime(QDate(2026, 4, 1), QTime(11, 0))};
}

// The report receives plain pointers to both data sets, so these are declared before it and, as
// members are destroyed in reverse order, outlive it.
class RptGnLgpavTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<QVariantList> rows;
    // Twelve rows are enough to fill more than one page, which both the printing test and the
    // preview test assert.
    for (int n = 1; n <= 12; ++n) rows.push_back(LogRow(n));
    log = brivel::test::LocalDataSet(LogFields(), rows);
    // The company has no value in its blob field. Its number is stored as a floating-point value
    // and must print without decimals, as "NIT: 9001234".
    empresa = brivel::test::LocalDataSet({{"COD_EMPR", TFieldType::ftSmallint},
                                          {"NOM_EMPR", TFieldType::ftFixedChar, 80},
                                          {"BMP_REPO", TFieldType::ftBlob},
                                          {"NIT_EMPR", TFieldType::ftFloat}},
                                         {{1, QStringLiteral("Comercial Andina"), QVariant(), 9001234.0}});
    report = std::make_unique<TRptGnLgpav>(
        log.get(), empresa.get(),
        TRptGnLgpav::Valores{[] { return 7; }, [] { return QStringLiteral("ANA"); },
                             [] { return QStringLiteral("dd/mm/yyyy"); }});
  }

  std::unique_ptr<TClientDataSet> log;
  std::unique_ptr<TClientDataSet> empresa;
  std::unique_ptr<TRptGnLgpav> report;
  QTemporaryDir dir;
  brivel::ScopedDesktopServices<ScriptedDesktopServices> desktop;
};

// A name is answered by the first known variable it contains, and what counts is the order of the
// checks, not the position in the name. "gStDateFormat gStNomProg" gives the program although the
// date format stands first in the text, and "gSmCodEmpr_gStCodUsua" gives the company 7. A name
// containing none, such as "gStTitulo", leaves the value unset.
TEST_F(RptGnLgpavTest, AnswersVariablesByContainmentInTheirOrder) {
  const struct {
    const char* name;
    QVariant value;
  } cases[] = {{"gSmCodEmpr", 7},
               {"gStNomProg", QStringLiteral("KGnLgpav")},
               {"gStCodUsua", QStringLiteral("ANA")},
               {"gStCodUsuaReporte", QStringLiteral("ANA")},
               {"gStDateFormat", QStringLiteral("dd/mm/yyyy")},
               {"gSmCodEmpr_gStCodUsua", 7},
               {"gStDateFormat gStNomProg", QStringLiteral("KGnLgpav")},
               {"gStTitulo", QVariant()}};
  for (const auto& c : cases) {
    QVariant value;
    report->frxRptGnLgpavGetValue(QLatin1String(c.name), value);
    EXPECT_EQ(value, c.value) << c.name;
  }
}

TEST_F(RptGnLgpavTest, PrintsTheLetterheadAndOneBlockPerLogRow) {
  const QString pdf = dir.filePath(QStringLiteral("log.pdf"));
  // The chooser takes the place of the printer dialog and sends the output to a file the test can
  // read. The call hands back the chooser that was set before, which has to be put back afterwards
  // so that this lambda does not serve later tests.
  const auto previous = brivel::report::setPrinterChooser([pdf](QPrinter& printer, bool askUser, QWidget*) {
    EXPECT_FALSE(askUser);  // the print button prints without the dialog
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    return true;
  });
  // Printing walks through all the rows. Starting in the middle shows that the report returns to
  // row 5 and enables the controls again; a start on row 1 could not tell a restored position from
  // a plain rewind.
  log->SetRecNo(5);
  QObject sender;
  sender.setObjectName(QStringLiteral("spbReporte"));
  report->spbPreviewClick(&sender);
  brivel::report::setPrinterChooser(previous);
  EXPECT_EQ(log->RecNo(), 5);
  EXPECT_FALSE(log->ControlsDisabled());

  const QStringList pages = brivel::test::PdfPages(pdf);
  ASSERT_GE(pages.size(), 2);
  EXPECT_EQ(brivel::test::PdfPageCount(pdf), pages.size());
  const QString text = pages.join(QLatin1Char('\n'));
  // The letterhead belongs on every page, not just the first, and its page number runs from 1
  // while the index runs from 0.
  for (int p = 0; p < pages.size(); ++p) {
    for (const QString& letterhead :
         {QStringLiteral("Comercial Andina"), QStringLiteral("NIT: 9001234"),
          QStringLiteral("Generales - Gestión Documental"),
          QStringLiteral("Log Servicio de Interface Miravel/Pavik"), QStringLiteral("Página: %1").arg(p + 1),
          QStringLiteral("BriveL: KGnLgpav"), QStringLiteral("Usuario: ANA"),
          QStringLiteral("Brivel by Miravel"), QStringLiteral("Corvatek")})
      EXPECT_TRUE(pages[p].contains(letterhead)) << "page " << p + 1 << ": " << letterhead.toStdString();
  }
  // The two captions occur once in each block, so twelve of each means one block per row, with
  // none lost or repeated at a page break.
  EXPECT_EQ(text.count(QStringLiteral("Secuencial Transacción :")), 12);
  EXPECT_EQ(text.count(QStringLiteral("Información Pavik :")), 12);
  for (int n = 1; n <= 12; ++n) {
    // The word boundary at the end keeps "guid-1" from also matching inside "guid-10", "guid-11"
    // and "guid-12", which would make the count 4 instead of 1. The values are escaped because a
    // dot, as in "archivo1.pdf", would otherwise match any character.
    for (const QString& value :
         {QStringLiteral("Mensaje de retorno %1").arg(n), QStringLiteral("archivo%1.pdf").arg(n),
          QStringLiteral("guid-%1").arg(n), QStringLiteral("EXP-%1").arg(n), QString::number(7000 + n)})
      EXPECT_EQ(text.count(QRegularExpression(QRegularExpression::escape(value) + QStringLiteral("\\b"))), 1)
          << value.toStdString();
  }
}

// One click handler serves several buttons and menu items and decides by the sender's object name.
// A name it does not know, here "SpdBttnPreview", must neither preview nor print, even though it
// contains the word Preview.
TEST_F(RptGnLgpavTest, PreviewAndPrintSendersReachTheirAction) {
  const struct {
    const char* sender;
    bool preview;
    bool print;
  } cases[] = {{"spbPreview", true, false},
               {"Imprimir3", true, false},
               {"spbReporte", false, true},
               {"Imprimir1", false, true},
               {"SpdBttnPreview", false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sender);
    int printed = 0;
    const auto previous = brivel::report::setPrinterChooser([&](QPrinter& printer, bool, QWidget*) {
      ++printed;
      printer.setOutputFormat(QPrinter::PdfFormat);
      printer.setOutputFileName(dir.filePath(QStringLiteral("p.pdf")));
      return true;
    });
    int previewPages = 0;
    // An answer is queued only where a preview is expected. The check for no pending answers at
    // the end of the round then proves that the window really opened.
    if (c.preview)
      desktop->QueueModal([&](QWidget& form) {
        // The cast is unchecked: it relies on the preview being the only modal window this click
        // can open.
        previewPages = static_cast<brivel::report::ReportPreview&>(form).pageCount();
        return brivel::mrOk;
      });
    QObject sender;
    sender.setObjectName(QLatin1String(c.sender));
    report->spbPreviewClick(&sender);
    brivel::report::setPrinterChooser(previous);
    // The count stays 0 when no preview opens, and the twelve rows take more than one page when it
    // does, so a single comparison covers both outcomes.
    EXPECT_EQ(previewPages > 1, c.preview);
    EXPECT_EQ(printed, c.print ? 1 : 0);
    EXPECT_EQ(desktop->PendingAnswers(), 0u);
  }
}

}  // namespace
