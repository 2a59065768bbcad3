// Runs with TZ=Europe/Madrid: on 2026-03-29 its clocks skip 02:00-03:00 and on 2026-10-25 they
// repeat it. Civil date-times in data hold any wall-clock time; the exports write them as written.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>

#include "export/ExportCommands.h"
#include "export/scExcelExport.h"
#include "platform/ScriptedDesktopServices.h"
#include "rtl/DateTimeFormat.h"
#include "rtl/FormatSettings.h"
#include "tests/export/ExportFixture.h"

namespace {

// One civil moment with both expected renderings spelled out as literals, so a conversion error in
// the code under test cannot also slip into the expectation.
struct Case {
  QDate date;
  QTime time;
  const char* text;  // the date-time as the text export writes it
  const char* iso;   // as the workbook holds it
};

// Each change day is sampled one second before the hour, at its start, inside it, at its last
// second and just after it. Midnight is the odd row: its text drops the time, while the workbook
// value keeps T00:00:00. The 1969 row lies before the Unix epoch. Both tests walk the table by
// position, so its order is also the row order.
const Case kCases[] = {
    {{2026, 3, 29}, {1, 59, 59}, "29/03/2026 01:59:59", "2026-03-29T01:59:59"},
    {{2026, 3, 29}, {2, 0, 0}, "29/03/2026 02:00:00", "2026-03-29T02:00:00"},
    {{2026, 3, 29}, {2, 30, 15}, "29/03/2026 02:30:15", "2026-03-29T02:30:15"},
    {{2026, 3, 29}, {2, 59, 59}, "29/03/2026 02:59:59", "2026-03-29T02:59:59"},
    {{2026, 3, 29}, {3, 0, 0}, "29/03/2026 03:00:00", "2026-03-29T03:00:00"},
    {{2026, 3, 29}, {0, 0, 0}, "29/03/2026", "2026-03-29T00:00:00"},
    {{2026, 10, 25}, {1, 59, 59}, "25/10/2026 01:59:59", "2026-10-25T01:59:59"},
    {{2026, 10, 25}, {2, 0, 0}, "25/10/2026 02:00:00", "2026-10-25T02:00:00"},
    {{2026, 10, 25}, {2, 30, 15}, "25/10/2026 02:30:15", "2026-10-25T02:30:15"},
    {{2026, 10, 25}, {2, 59, 59}, "25/10/2026 02:59:59", "2026-10-25T02:59:59"},
    {{2026, 10, 25}, {3, 0, 0}, "25/10/2026 03:00:00", "2026-10-25T03:00:00"},
    {{1969, 7, 20}, {20, 17, 40}, "20/07/1969 20:17:40", "1969-07-20T20:17:40"},
};

class DaylightSavingExport : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    // Configuration looked up through this variable lands in the temporary directory instead of
    // the user's home.
    qputenv("XDG_CONFIG_HOME", dir_.filePath(QStringLiteral("config")).toUtf8());
    rtl::FormatSettings fs = rtl::FormatSettings::Invariant();
    fs.DateSeparator = u'/';
    fs.TimeSeparator = u':';
    // In these patterns mm is the month and nn the minutes, so the two must not be swapped.
    fs.ShortDateFormat = QStringLiteral("dd/mm/yyyy");
    fs.LongTimeFormat = QStringLiteral("hh:nn:ss");
    fs.ShortTimeFormat = QStringLiteral("hh:nn:ss");
    rtl::ProcessFormatSettings() = fs;
    std::vector<QVariantList> rows;
    // The same moment goes in three times: joined in FEC, then split into DIA and HOR, where
    // neither half alone can fall in a skipped hour.
    for (const Case& c : kCases) rows.push_back({rtl::CivilDateTime(c.date, c.time), c.date, c.time});
    rows.push_back({QVariant(), QVariant(), QVariant()});
    brivel::testing::Fill(
        dataSet_, {{"FEC", TFieldType::ftDateTime}, {"DIA", TFieldType::ftDate}, {"HOR", TFieldType::ftTime}},
        rows);
  }
  // The settings are process-wide, so they go back to the defaults before another test runs.
  void TearDown() override { rtl::ProcessFormatSettings() = rtl::FormatSettings{}; }

  QTemporaryDir dir_;
  brivel::ScopedDesktopServices<brivel::ScriptedDesktopServices> desktop_;
  TClientDataSet dataSet_;
};

// Compares the whole file byte by byte, so separators, line ends and the absence of a title line
// count too. The second case must give 29/03/2026 02:00:00, tab, 29/03/2026, tab, 02:00:00, CR LF.
TEST_F(DaylightSavingExport, TextAndFieldsKeepTheSkippedAndTheRepeatedHourAsWritten) {
  QByteArray expected;
  for (const Case& c : kCases)
    expected += QByteArray(c.text) + '\t' + c.date.toString(u"dd/MM/yyyy").toLatin1() + '\t' +
                c.time.toString(u"HH:mm:ss").toLatin1() + "\r\n";
  expected += "\t\t\r\n";
  const QString file = dir_.filePath(QStringLiteral("horas_año.txt"));
  brivel::exporting::ExportCommands::EscribirTexto(dataSet_, false, file);
  QFile in(file);
  // Opened without the Text flag, which would turn CR LF into LF while reading and break the
  // comparison.
  ASSERT_TRUE(in.open(QIODevice::ReadOnly));
  EXPECT_EQ(in.readAll(), expected);

  // The fields read from the same rows give the same texts and the same parts.
  TField* fec = dataSet_.FieldByName(QStringLiteral("FEC"));
  // Rewinds first, since the position left by the export is not relied on; Next() then keeps row
  // and case in step.
  dataSet_.First();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(fec->AsString(), QString::fromLatin1(c.text));
    EXPECT_EQ(fec->AsDateTime().date(), c.date);
    EXPECT_EQ(fec->AsDateTime().time(), c.time);
    EXPECT_EQ(rtl::DateTimeToStr(fec->AsDateTime()), QString::fromLatin1(c.text));
    dataSet_.Next();
  }
}

TEST_F(DaylightSavingExport, WorkbookHoldsTheSkippedAndTheRepeatedHourAsWritten) {
  qputenv("BRIVEL_SPREADSHEET", "/usr/bin/true");
  TscExcelExport exporter;
  exporter.Dataset = &dataSet_;
  // With a single field exported, column 0 of each row is FEC.
  exporter.Campos = {QStringLiteral("FEC")};
  exporter.FileName = dir_.filePath(QStringLiteral("horas_año.xlsx"));
  exporter.ShowExcelAfterExport = false;
  exporter.ExportDataSet();
  const QJsonObject book = brivel::testing::ReadWorkbook(exporter.FileName);
  ASSERT_FALSE(book.contains(QStringLiteral("error")))
      << book[QStringLiteral("error")].toString().toStdString();
  const QJsonArray values = book[QStringLiteral("values")].toArray();
  // Fatal on a mismatch because the loop indexes by position: 12 cases plus the titles make 13.
  ASSERT_EQ(values.size(), qsizetype(std::size(kCases)) + 1);  // titles, then the rows; the NULL is not a row
  for (std::size_t i = 0; i < std::size(kCases); ++i)
    EXPECT_EQ(values[qsizetype(i) + 1].toArray()[0].toString(), QString::fromLatin1(kCases[i].iso))
        << kCases[i].text;
}

}  // namespace
