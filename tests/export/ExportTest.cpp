// The exports on data sets filled in memory: the workbook read back with openpyxl (titles,
// formats, values, widths, blocks, limits, both paths), the text file byte for byte, the XML
// packet loaded back, the desktop database read with sqlite3, and the selection window.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QPushButton>
#include <QTemporaryDir>

#include "controls/KsLsCod.h"
#include "export/ExportCommands.h"
#include "export/UGnExcex.h"
#include "export/UKAccessExport.h"
#include "export/scExcelExport.h"
#include "platform/Registry.h"
#include "platform/ScriptedDesktopServices.h"
#include "platform/office/SpreadsheetProgram.h"
#include "rtl/FormatSettings.h"
#include "tests/export/ExportFixture.h"

using brivel::testing::Column;
using brivel::testing::Fill;

namespace {

// Gives each test its own temporary folder, scripted desktop, in-memory data set and exporter. A
// test fills the data set, sets the exporter's properties, exports, and reads the result back from
// disk. googletest builds a new fixture for each test, but the environment variables and the
// format settings belong to the process, which is why SetUp sets them every time.
class Export : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    // XDG_CONFIG_HOME is where programs look for per-user settings, so those of the account
    // running the tests stay out of the way.
    qputenv("XDG_CONFIG_HOME", dir_.filePath(QStringLiteral("config")).toUtf8());
    qputenv("BRIVEL_SPREADSHEET", "/usr/bin/true");
    QDir().mkpath(dir_.filePath(QStringLiteral("tmp")));
    desktop_->SetTempPath(dir_.filePath(QStringLiteral("tmp")));
    // These settings are shared by the whole process; resetting them keeps expected texts such as
    // "02/12/2026 10:30" independent of earlier tests.
    rtl::ProcessFormatSettings() = rtl::FormatSettings{};
    // The name shows up in the results: it becomes part of the sheet title.
    dataSet_.SetName(QStringLiteral("Cds"));
  }
  QString Path(const QString& name) const { return dir_.filePath(name); }

  // 45 rows of every kind of column.
  void FillMixed(int rows = 45) {
    std::vector<QVariantList> values;
    // Row 1 comes out as a padded "Empresa 1", 1, 1.5, 80000001, 2 December 2026 at 10:30, true
    // and 1000000000001. The blanks around the name let a test see that they are trimmed. Odd rows
    // are true, even rows false.
    for (int i = 1; i <= rows; ++i)
      values.push_back({QStringLiteral("  Empresa %1  ").arg(i), i, i * 1.5, 80000000.0 + i,
                        QDateTime(QDate(2026, 12, 1).addDays(i), QTime(10, 30)), i % 2 == 1,
                        1000000000000LL + i});
    // The columns stand in the same order as the values pushed above.
    Fill(dataSet_,
         {{"NOM_EMPR", TFieldType::ftString, 50},
          {"NUM", TFieldType::ftInteger},
          {"VAL", TFieldType::ftFloat},
          {"COD_EMPL", TFieldType::ftFloat},
          {"FEC", TFieldType::ftDateTime},
          {"ACT", TFieldType::ftBoolean},
          {"BIG", TFieldType::ftLargeint}},
         values);
    // The only column with a label of its own; the others are titled with their field names.
    dataSet_.FieldByName(QStringLiteral("NOM_EMPR"))->SetDisplayLabel(QStringLiteral("Nombre Empresa"));
  }
  QStringList AllFields() const {
    QStringList names;
    for (const auto& f : dataSet_.Fields()) names << f->FieldName();
    return names;
  }
  // An export walks the rows with the controls disabled, so both the current row and the controls
  // have to be back afterwards, on failure too.
  void ExpectRestored(int recNo) {
    EXPECT_EQ(dataSet_.RecNo(), recNo);
    EXPECT_FALSE(dataSet_.ControlsDisabled());
  }

  // Declared first, so the folder is removed only after the members below are gone.
  QTemporaryDir dir_;
  brivel::ScopedDesktopServices<brivel::ScriptedDesktopServices> desktop_;
  TClientDataSet dataSet_;
  // Keeps its properties between exports, so a test that exports several times changes only what
  // differs.
  TscExcelExport export_;
};

// Returns the message of an rtl exception, or an empty text when nothing was thrown, so a missing
// failure shows up as a mismatch with the expected message. Exceptions of other types pass through
// and fail the test.
QString Error(const std::function<void()>& action) {
  try {
    action();
  } catch (const rtl::Exception& e) {
    return e.Message();
  }
  return QString();
}

}  // namespace

// Covers the path with a given file name and no program to open it: everything about the workbook
// is checked in the file itself.
TEST_F(Export, WorkbookCarriesTitlesFormatsValuesAndWidths) {
  FillMixed();
  // Neither the first nor the last row, so a cursor that was not put back would be seen.
  dataSet_.SetRecNo(3);
  export_.Dataset = &dataSet_;
  export_.Campos = AllFields();
  export_.FileName = Path(QStringLiteral("libro.xlsx"));
  export_.ShowExcelAfterExport = false;
  export_.ExportDataSet();
  ExpectRestored(3);
  EXPECT_TRUE(desktop_->StartedPrograms().empty());

  const QJsonObject book = brivel::testing::ReadWorkbook(export_.FileName);
  // The reader reports its own trouble under "error"; stopping here shows that text instead of a
  // row of misleading mismatches.
  ASSERT_FALSE(book.contains(QStringLiteral("error")))
      << book[QStringLiteral("error")].toString().toStdString();
  EXPECT_EQ(book[QStringLiteral("sheets")].toArray()[0].toString(), QStringLiteral("BriveL - Cds"));
  // 45 rows: blocks for rows 2-21 and 22-41, then the partial block 42-46.
  EXPECT_EQ(book[QStringLiteral("max_row")].toInt(), 46);
  const QJsonArray values = book[QStringLiteral("values")].toArray();
  EXPECT_EQ(values[0].toArray(),
            QJsonArray({"Nombre Empresa", "NUM", "VAL", "COD_EMPL", "FEC", "ACT", "BIG"}));
  // The name is trimmed, the numbers stay numbers, and the date is a real date that the reader
  // gives in ISO form. The 64-bit integer arrives as text: Excel numbers keep only 15 significant
  // digits, fewer than such a value can have.
  EXPECT_EQ(values[1].toArray(),
            QJsonArray({"Empresa 1", 1, 1.5, 80000001, "2026-12-02T10:30:00", true, "1000000000001"}));
  // The last row of the partial block, the first to go missing if the remainder after the full
  // blocks were not written.
  EXPECT_EQ(values[45].toArray()[0].toString(), QStringLiteral("Empresa 45"));
  // 45 times 1.5.
  EXPECT_EQ(values[45].toArray()[2].toDouble(), 67.5);
  // Index 1 is the first data row, so these are the column formats and not those of the title row.
  const QJsonArray formats = book[QStringLiteral("formats")].toArray()[1].toArray();
  EXPECT_EQ(formats, QJsonArray({"@", "0", "#,##0.00", "0", "dd/mm/yyyy hh:mm", "General", "@"}));
  // The stored width carries the program's padding on top of the 50 characters.
  EXPECT_NEAR(book[QStringLiteral("widths")].toObject()[QStringLiteral("A")].toDouble(), 50, 1);
}

// Leaves FileName empty, so the exporter picks a file in the temporary folder and starts the
// program with it.
TEST_F(Export, SpreadsheetProgramOpensTheWorkbookOfTheTemporaryFolder) {
  FillMixed(2);
  export_.Dataset = &dataSet_;
  export_.Campos = {QStringLiteral("NUM")};
  // A title set here is trimmed and replaces the one made from the data set's name.
  export_.WorkSheetTitle = QStringLiteral("  Log  ");
  export_.ExportDataSet();
  ASSERT_EQ(desktop_->StartedPrograms().size(), 1u);
  const auto& started = desktop_->StartedPrograms()[0];
  EXPECT_EQ(started.program, QStringLiteral("/usr/bin/true"));
  ASSERT_EQ(started.arguments.size(), 1);
  // ArchivoGenerado has to name the very file handed to the program.
  EXPECT_EQ(started.arguments[0], export_.ArchivoGenerado());
  EXPECT_TRUE(started.arguments[0].startsWith(Path(QStringLiteral("tmp/"))));
  const QJsonObject book = brivel::testing::ReadWorkbook(started.arguments[0]);
  EXPECT_EQ(book[QStringLiteral("sheets")].toArray()[0].toString(), QStringLiteral("Log"));
  EXPECT_EQ(book[QStringLiteral("max_row")].toInt(), 3);
}

// Covers three ways of ending up without a program: none set, one that does not start, and one
// that does not exist. All three end in the save dialog with the same text workbook; only the
// messages before it differ.
TEST_F(Export, WithoutSpreadsheetProgramTheChosenFileGetsTextCells) {
  FillMixed(2);
  export_.Dataset = &dataSet_;
  export_.Campos = AllFields();
  struct Case {
    const char* why;
    // The empty value stands for no program at all, which is no failure, and so nothing is said
    // before the dialog.
    const char* program;
    // What the scripted desktop answers when a program is started.
    bool starts;
    QStringList before;  // what the user is told before the save dialog's file is written
  };
  for (const Case& c :
       {Case{"no program", "", true, {}},
        Case{"program fails to start",
             "/usr/bin/true",
             false,
             {QStringLiteral(
                 "No se pudo abrir el libro en el programa de hojas de cálculo \"/usr/bin/true\": el "
                 "programa no se pudo iniciar.\rEl libro se guardará en el archivo que indique.")}},
        Case{"program missing",
             "/no/existe/hoja",
             false,
             {QStringLiteral(
                 "No se pudo abrir el libro en el programa de hojas de cálculo \"/no/existe/hoja\": no "
                 "se encontró el programa o no es ejecutable.\rEl libro se guardará en el archivo que "
                 "indique.")}}}) {
    SCOPED_TRACE(c.why);
    qputenv("BRIVEL_SPREADSHEET", c.program);
    desktop_->SetStartSucceeds(c.starts);
    // Clears the previous case's records, so the first dialog and the message list below belong to
    // this case alone.
    desktop_->ClearRecords();
    // Each case has its own file, so a workbook left by an earlier one cannot be read by mistake.
    const QString file = Path(QStringLiteral("texto-%1.xlsx").arg(QString::fromLatin1(c.why)));
    desktop_->QueueSaveFile(file);
    export_.ExportDataSet();
    ASSERT_EQ(desktop_->FileDialogs().size(), 1u);
    EXPECT_EQ(desktop_->FileDialogs()[0].title, QStringLiteral("Guardar Como"));
    EXPECT_EQ(desktop_->FileDialogs()[0].filter, QStringLiteral("Libro de Excel (*.xlsx)|*.xlsx"));
    // The explanation, if there is one, comes first and the success message last.
    EXPECT_EQ(desktop_->MessageTexts(),
              c.before + QStringList{QStringLiteral(
                             "Se ha generado el archivo Excel correctamente.\rValide por favor.")});
    EXPECT_TRUE(desktop_->OpenedDocuments().isEmpty());  // nothing is opened after a failed start
    const QJsonObject book = brivel::testing::ReadWorkbook(file);
    // On this path the sheet is named plainly "Cds", without the "BriveL - " prefix of the other
    // one.
    EXPECT_EQ(book[QStringLiteral("sheets")].toArray()[0].toString(), QStringLiteral("Cds"));
    const QJsonArray values = book[QStringLiteral("values")].toArray();
    EXPECT_EQ(values[0].toArray()[0].toString(), QStringLiteral("Nombre Empresa"));
    // Every value is text as the user would read it: 1.5 becomes "1.50" and the date follows the
    // day-first format. The boolean cell stays empty.
    EXPECT_EQ(values[1].toArray(), QJsonArray({"Empresa 1", "1", "1.50", "80000001", "02/12/2026 10:30",
                                               QJsonValue::Null, "1000000000001"}));
  }
  // Cancelling the dialog ends the export without a word or a file.
  qputenv("BRIVEL_SPREADSHEET", "");
  desktop_->ClearRecords();
  desktop_->QueueSaveFile(std::nullopt);
  export_.ExportDataSet();
  EXPECT_TRUE(desktop_->MessageTexts().isEmpty());
  // The same object has just written three files, so an empty name shows that the property
  // describes the latest export only.
  EXPECT_TRUE(export_.ArchivoGenerado().isEmpty());
}

// Makes the exporter detect version 11, whose sheets end at 65536 rows and 256 columns, and then
// goes one past each limit.
TEST_F(Export, LimitsOfOlderVersionsRefuseWideAndLongSheets) {
  // The version is taken from the name of this key: 11.0 is detected as 11.
  TRegistry(HKEY_CURRENT_USER).CreateKey(QStringLiteral("\\Software\\Microsoft\\Office\\11.0\\Excel"));
  ASSERT_EQ(TscExcelExport::DetectarVersionExcel(), 11);
  export_.FileName = Path(QStringLiteral("limite.xlsx"));
  export_.ShowExcelAfterExport = false;

  std::vector<Column> wide;
  QVariantList one;
  // 257 columns, one more than version 11 allows.
  for (int c = 1; c <= 257; ++c) {
    wide.push_back({QStringLiteral("C%1").arg(c), TFieldType::ftInteger});
    one << c;
  }
  Fill(dataSet_, wide, {one});
  export_.Dataset = &dataSet_;
  export_.Campos = AllFields();
  EXPECT_EQ(
      Error([&] { export_.ExportDataSet(); }),
      QStringLiteral("Se produjo un error durante la exportación: El número máximo de columnas (256) ha sido "
                     "alcanzado."));
  // A refused export must not leave a file behind.
  EXPECT_FALSE(QFile::exists(export_.FileName));

  TClientDataSet tall;
  // 65537 rows exceed the limit even before the title row is counted. The parentheses choose the
  // constructor that takes a count and a value to copy.
  std::vector<QVariantList> rows(65537, QVariantList{1});
  Fill(tall, {{"N", TFieldType::ftInteger}}, rows);
  tall.SetRecNo(10);
  export_.Dataset = &tall;
  export_.Campos = {QStringLiteral("N")};
  EXPECT_EQ(
      Error([&] { export_.ExportDataSet(); }),
      QStringLiteral("Se produjo un error durante la exportación: Se ha sobrepasado la cantidad de registros "
                     "permitidos para la versión de Excel."));
  EXPECT_FALSE(QFile::exists(export_.FileName));
  // The row and the controls are kept although the export ended in an exception.
  EXPECT_EQ(tall.RecNo(), 10);
  EXPECT_FALSE(tall.ControlsDisabled());
}

// Checks the conditions tested before the export starts. Their messages come bare, without the "Se
// produjo un error durante la exportación" that precedes failures during the work.
TEST_F(Export, RefusalsBeforeAnyWork) {
  TClientDataSet blobs;
  // One memo, one binary and one ordinary column, so each combination can be had by choosing
  // fields.
  Fill(blobs, {{"M", TFieldType::ftMemo}, {"B", TFieldType::ftBlob}, {"S", TFieldType::ftString, 5}},
       {{QStringLiteral("m"), QByteArray("b"), QStringLiteral("s")}});
  // Has a column but no rows, so only the missing rows can be the reason for the refusal.
  TClientDataSet empty;
  Fill(empty, {{"S", TFieldType::ftString, 5}}, {});
  const QString tail = QStringLiteral(" los cuales no pueden ser exportados a MS Excel.\rValide por favor.");
  struct Case {
    TDataSet* dataSet;
    QStringList campos;
    QString message;
  };
  // Only the chosen fields decide: with B alone the message speaks of binary fields, although the
  // data set has a memo as well.
  const Case cases[] = {
      {nullptr, {"S"}, QStringLiteral("Propiedad Dataset no ha sido asignada.")},
      {&blobs, {}, QStringLiteral("Los campos a Exportar no han sido asignados.")},
      {&empty, {"S"}, QStringLiteral("La consulta no contiene registros para exportar.")},
      {&blobs, {"S", "M", "B"}, QStringLiteral("La consulta tiene campos Memo y campos Binarios") + tail},
      {&blobs, {"B"}, QStringLiteral("La consulta tiene campos Binarios") + tail},
      {&blobs, {"M", "S"}, QStringLiteral("La consulta tiene campos Memo") + tail},
  };
  for (const Case& c : cases) {
    export_.Dataset = c.dataSet;
    export_.Campos = c.campos;
    EXPECT_EQ(Error([&] { export_.ExportDataSet(); }), c.message);
  }
  EXPECT_TRUE(desktop_->StartedPrograms().empty());
}

// The counterpart of the refusals above: the export has begun when writing fails, so the message
// carries the general prefix and the cursor has to be put back.
TEST_F(Export, UnwritableTargetLeavesNoFileAndTheRowsAsTheyWere) {
  FillMixed(5);
  dataSet_.SetRecNo(4);
  export_.Dataset = &dataSet_;
  export_.Campos = AllFields();
  export_.FileName = Path(QStringLiteral("no-existe/libro.xlsx"));
  EXPECT_TRUE(
      Error([&] { export_.ExportDataSet(); })
          .startsWith(QStringLiteral("Se produjo un error durante la exportación: No se pudo escribir el "
                                     "archivo ")));
  ExpectRestored(4);
  EXPECT_FALSE(QFile::exists(export_.FileName));
  // A program is configured, but with no workbook written there is nothing to open in it.
  EXPECT_TRUE(desktop_->StartedPrograms().empty());
}

// Tests the static helpers alone, with no workbook written.
TEST(ExportPieces, ColumnLettersLimitsAndFormats) {
  // The letters count in base 26 without a zero. 52 is 1*26+26, hence AZ, and 53 is 2*26+1, hence
  // BA. XFD is 24*676 + 6*26 + 4 = 16384, the last column of the newer sheets.
  for (auto [n, letters] : {std::pair{1, "A"}, {26, "Z"}, {27, "AA"}, {52, "AZ"}, {53, "BA"}, {16384, "XFD"}})
    EXPECT_EQ(TscExcelExport::LetraColumna(n), QString::fromLatin1(letters));
  // The sheet size changes between versions 11 and 12; a number above the known ones, such as 99,
  // gets the large limits.
  for (auto [v, rows, cols] : {std::tuple{8, 65536, 256},
                               {9, 65536, 256},
                               {11, 65536, 256},
                               {12, 1048576, 16384},
                               {16, 1048576, 16384},
                               {99, 1048576, 16384}}) {
    EXPECT_EQ(TscExcelExport::RestriccionesDeVersion(v).MaxNumRows, rows) << v;
    EXPECT_EQ(TscExcelExport::RestriccionesDeVersion(v).MaxNumCols, cols) << v;
  }
  // The string limit does not follow the sheet size: versions 9 and 11 have equal sheets but
  // different lengths here.
  EXPECT_EQ(TscExcelExport::RestriccionesDeVersion(9).MaxStringLength, 99999);
  EXPECT_EQ(TscExcelExport::RestriccionesDeVersion(11).MaxStringLength, 910);

  rtl::FormatSettings s;
  rtl::FormatSettings dashes;
  dashes.DateSeparator = u'-';
  dashes.TimeSeparator = u'.';
  struct Picture {
    // A reference, so both settings objects have to outlive the list of cases.
    const rtl::FormatSettings& settings;
    const char* picture;
    const char* code;
  };
  // Minutes are nn in the picture and mm in Excel, and both spellings of the half-day mark become
  // AM/PM. Slash and colon stand for the configured separators, so with dash and dot "dd/mm/yy
  // hh:nn" turns into an escaped dd\-mm\-yy hh\.mm. Text in single quotes moves to double quotes.
  for (const Picture& p :
       {Picture{s, "dd/mm/yyyy", "dd/mm/yyyy"}, Picture{s, "dd/mm/yyyy hh:nn:ss", "dd/mm/yyyy hh:mm:ss"},
        Picture{s, "h:nn AMPM", "h:mm AM/PM"}, Picture{s, "hh:nn am/pm", "hh:mm AM/PM"},
        Picture{dashes, "dd/mm/yy hh:nn", "dd\\-mm\\-yy hh\\.mm"},
        Picture{s, "d 'de' mmmm", "d \"de\" mmmm"}})
    EXPECT_EQ(TscExcelExport::FormatoFechaExcel(QString::fromUtf8(p.picture), p.settings),
              QString::fromUtf8(p.code))
        << p.picture;

  TClientDataSet d;
  // No rows are needed, because the format is worked out from the field and not from its values.
  Fill(d,
       {{"COD_EMPL", TFieldType::ftFloat},
        {"NUM_IDEN", TFieldType::ftFloat},
        {"SAL_BASI", TFieldType::ftFloat},
        {"VAL_PAGO", TFieldType::ftCurrency},
        {"POR_DESC", TFieldType::ftFloat},
        {"NUM", TFieldType::ftSmallint},
        {"FEC", TFieldType::ftDate},
        {"HOR", TFieldType::ftTime},
        {"ACT", TFieldType::ftBoolean}},
       {});
  d.FieldByName(QStringLiteral("NUM_IDEN"))->SetDisplayLabel(QStringLiteral("Número de Identificación"));
  d.FieldByName(QStringLiteral("VAL_PAGO"))->Currency = true;
  // A display format set on the field takes the place of the usual two decimals.
  d.FieldByName(QStringLiteral("POR_DESC"))->DisplayFormat = QStringLiteral("0.0%");
  d.FieldByName(QStringLiteral("COD_EMPL"))->DisplayFormat = QString();
  // One entry for each column above, in the same order. COD_EMPL, NUM_IDEN and SAL_BASI are all
  // floats, yet only the last gets decimals, so the type alone does not decide. The empty entry
  // for the boolean is the cell that reads as "General" in a workbook.
  const char* expected[] = {"0", "0", "#,##0.00", "\"$\" #,##0.00", "0.0%", "0", "dd/mm/yyyy", "hh:mm", ""};
  for (int i = 0; i < d.FieldCount(); ++i)
    EXPECT_EQ(TscExcelExport::FormatoColumna(*d.Fields()[i], false, s), QString::fromUtf8(expected[i]))
        << d.Fields()[i]->FieldName().toStdString();
}

// Compares the file byte by byte, because both the encoding and the line ends are part of the
// format.
TEST(TextExport, LinesAreTabSeparatedWindows1252WithoutTitles) {
  QTemporaryDir dir;
  TClientDataSet d;
  Fill(d,
       {{"NOM", TFieldType::ftString, 20},
        {"ACT_USUA", TFieldType::ftString, 10},
        {"NUM", TFieldType::ftInteger},
        {"VAL", TFieldType::ftFloat}},
       {{QStringLiteral("Peña €"), QStringLiteral("ana"), 12, 1.5},
        {QStringLiteral("Ωmega"), QVariant(), 3, 2.0},
        // Kept as Latin-1 by the rows; U+0085 has no place in the code page.
        {QStringLiteral("Año\u0085"), QStringLiteral("ñu"), 1, 0.5}});
  d.SetRecNo(2);
  const QString file = dir.filePath(QStringLiteral("t.txt"));
  // With false the ACT_USUA column is left out; the second call passes true and gets it.
  brivel::exporting::ExportCommands::EscribirTexto(d, false, file);
  QFile in(file);
  ASSERT_TRUE(in.open(QIODevice::ReadOnly));
  // The literal is split after \xF1 because the following "a" is a hexadecimal digit and would be
  // read as part of the escape. The euro sign becomes byte 80, while the omega and U+0085 become
  // question marks. 2.0 is written as plain 2.
  EXPECT_EQ(in.readAll(), QByteArray("Pe\xF1"
                                     "a \x80\t12\t1.5\r\n?mega\t3\t2\r\nA\xF1o?\t1\t0.5\r\n"));
  in.close();
  EXPECT_EQ(d.RecNo(), 2);
  // Writes to the same file, so the comparison below also shows that the first text was replaced.
  brivel::exporting::ExportCommands::EscribirTexto(d, true, file);
  ASSERT_TRUE(in.open(QIODevice::ReadOnly));
  // The null user in the second row leaves an empty place between two tabs, so the later columns
  // stay aligned.
  EXPECT_EQ(in.readAll(), QByteArray("Pe\xF1"
                                     "a \x80\tana\t12\t1.5\r\n?mega\t\t3\t2\r\nA\xF1o?\t\xF1u\t1\t0.5\r\n"));
}

// The export has a SELECT of its own and borrows the rest of the screen's query, from WHERE to the
// end, sort order included.
TEST(TextExport, ExportQueryTakesTheScreenQueryFromItsWhere) {
  using brivel::exporting::ExportCommands;
  struct Case {
    const char* exportSql;
    const char* screenSql;
    const char* text;
  };
  // WHERE is found in any mix of cases, even after a line break, and parameters pass through
  // untouched. A screen query without WHERE leaves the export's SELECT as it is.
  for (const Case& c :
       {Case{"SELECT A FROM T", "select * from gn_lgpav where cod_empr = 1 order by 1",
             "SELECT A FROM T where cod_empr = 1 order by 1"},
        Case{"SELECT A FROM T", "SELECT * FROM GN_LGPAV", "SELECT A FROM T"},
        Case{" SELECT A FROM T ", "SELECT X FROM Y\nWhErE (B = :P)", "SELECT A FROM T  WhErE (B = :P)"}})
    EXPECT_EQ(ExportCommands::TextoConsultaExportacion(QString::fromUtf8(c.exportSql),
                                                       QString::fromUtf8(c.screenSql)),
              QString::fromUtf8(c.text));
}

// Builds the data set by hand, as it needs a calculated field next to the stored ones, and then
// exports it three times: to a new file, to the same file and with the dialog cancelled.
TEST(DesktopDatabase, TableTextValuesAndRefusalOfAnExistingFile) {
  QTemporaryDir dir;
  brivel::ScopedDesktopServices<brivel::ScriptedDesktopServices> desktop;
  TClientDataSet d;
  d.SetName(QStringLiteral("CdsEmpresas"));
  d.FieldDefs() = {{QStringLiteral("NOM_EMPR"), TFieldType::ftString, 50},
                   {QStringLiteral("COD_EMPR"), TFieldType::ftSmallint},
                   {QStringLiteral("NUM"), TFieldType::ftInteger},
                   {QStringLiteral("VAL"), TFieldType::ftFloat},
                   {QStringLiteral("FEC"), TFieldType::ftDate},
                   {QStringLiteral("ACT"), TFieldType::ftBoolean},
                   {QStringLiteral("OBS"), TFieldType::ftMemo}};
  // Has no value of its own in the rows below; it is there to show what becomes of calculated
  // fields.
  d.AddField(QStringLiteral("CALC"), TFieldType::ftString, 10, TFieldKind::fkCalculated);
  d.CreateDataSet();
  const QVariantList rows[] = {
      {QStringLiteral("Andina"), 1, 7, 2.5, QDate(2026, 12, 24), true, QStringLiteral("x")},
      {QStringLiteral("Caribe"), 2, QVariant(), QVariant(), QVariant(), false, QVariant()}};
  for (const QVariantList& row : rows) {
    d.Append();
    // Goes by the length of the row, seven values, and so stops short of CALC, the eighth field.
    for (int i = 0; i < row.size(); ++i) d.Fields()[i]->SetValue(row[i]);
    d.Post();
  }
  // The last row, so the move to row 1 checked later is really the export's doing.
  d.SetRecNo(2);
  TKAccessExport access;
  access.Dataset = &d;
  // All eight fields are asked for, though the table below has only six: the boolean ACT and the
  // calculated CALC are left out without a message.
  access.Campos = {QStringLiteral("NOM_EMPR"), QStringLiteral("COD_EMPR"), QStringLiteral("NUM"),
                   QStringLiteral("VAL"),      QStringLiteral("FEC"),      QStringLiteral("ACT"),
                   QStringLiteral("OBS"),      QStringLiteral("CALC")};
  // The name is kept as chosen, although its ending is not among those of the dialog's filter.
  const QString file = dir.filePath(QStringLiteral("empresas.accdb"));
  desktop->QueueSaveFile(file);
  access.ExportarDataSet();
  EXPECT_EQ(desktop->FileDialogs()[0].filter,
            QStringLiteral("Base de datos SQLite (*.sqlite *.db)|*.sqlite;*.db"));
  EXPECT_EQ(
      brivel::testing::Sqlite(file, QStringLiteral(".schema")),
      QStringLiteral("CREATE TABLE CdsEmpresas (NOM_EMPR VARCHAR (50),COD_EMPR SMALLINT,NUM INTEGER,VAL "
                     "DOUBLE,FEC DATETIME,OBS MEMO);"));
  // sqlite3 prints a null as nothing, just like an empty text, so the IS NULL columns tell the two
  // apart: the second row shows 1 after both the missing number and the missing date. A date is
  // stored as text with midnight as its time.
  EXPECT_EQ(
      brivel::testing::Sqlite(
          file,
          QStringLiteral(
              "SELECT NOM_EMPR, COD_EMPR, NUM, VAL, VAL IS NULL, FEC, FEC IS NULL, OBS FROM CdsEmpresas")),
      QStringLiteral("Andina|1|7|2.5|0|2026-12-24 00:00:00|0|x\nCaribe|2|||1||1|"));
  EXPECT_EQ(d.RecNo(), 1);
  EXPECT_FALSE(d.ControlsDisabled());

  // A second export to the same name fails at creation and leaves the first file whole.
  desktop->QueueSaveFile(file);
  EXPECT_EQ(Error([&] { access.ExportarDataSet(); }),
            QStringLiteral("El archivo %1 ya existe; la base de datos no se puede crear.").arg(file));
  // Two rows as before: the refused export neither added to the table nor emptied it.
  EXPECT_EQ(brivel::testing::Sqlite(file, QStringLiteral("SELECT COUNT(*) FROM CdsEmpresas")),
            QStringLiteral("2"));
  // A cancelled dialog does nothing.
  desktop->QueueSaveFile(std::nullopt);
  // Passes by returning without an exception.
  access.ExportarDataSet();
}

// Runs the command without a screen, through the structure that stands for it, and loads the file
// into a second data set.
TEST(XmlExport, PacketLoadsBackIntoAClientDataSet) {
  QTemporaryDir dir;
  brivel::ScopedDesktopServices<brivel::ScriptedDesktopServices> desktop;
  TClientDataSet d;
  Fill(d, {{"NOM", TFieldType::ftString, 20}, {"FEC", TFieldType::ftDateTime}, {"VAL", TFieldType::ftFloat}},
       {{QStringLiteral("Peña"), QDateTime(QDate(2026, 12, 24), QTime(8, 15)), 1.25},
        {QStringLiteral("B"), QVariant(), 2.0}});
  brivel::exporting::ExportScreen screen;
  // The only member filled in, as this command needs just the rows. It hands out the address of d,
  // which has to live as long as the commands do.
  screen.dataSet = [&d] { return &d; };
  brivel::exporting::ExportCommands commands(std::move(screen));
  const QString file = dir.filePath(QStringLiteral("datos.xml"));
  desktop->QueueSaveFile(file);
  commands.MnuIExportXMLClick();
  EXPECT_EQ(desktop->FileDialogs()[0].title, QStringLiteral("BriveL - Exportar "));
  EXPECT_EQ(desktop->FileDialogs()[0].filter, QStringLiteral("Archivos XML|*.xml"));
  TClientDataSet back;
  back.LoadFromFile(file);
  ASSERT_EQ(back.RecordCount(), 2);
  EXPECT_EQ(back.FieldByName(QStringLiteral("NOM"))->AsString(), QStringLiteral("Peña"));
  // The time of day has to survive along with the date.
  EXPECT_EQ(back.FieldByName(QStringLiteral("FEC"))->AsDateTime(),
            QDateTime(QDate(2026, 12, 24), QTime(8, 15)));
  back.Next();
  // A null has to come back as null and not as some zero date.
  EXPECT_TRUE(back.FieldByName(QStringLiteral("FEC"))->IsNull());
  EXPECT_EQ(back.FieldByName(QStringLiteral("VAL"))->AsFloat(), 2.0);
}

// First checks which fields each user type is offered, then plays a user's moves in the window,
// and last reads the titles of the resulting workbook.
TEST(SelectionWindow, OffersByUserTypeMovesAndExportsTheChosenFields) {
  TClientDataSet d;
  d.SetName(QStringLiteral("Cds"));
  Fill(d,
       {{"NOM", TFieldType::ftString, 20},
        {"ACT_USUA", TFieldType::ftString, 10},
        {"OBS", TFieldType::ftMemo},
        {"NUM", TFieldType::ftInteger},
        {"OCU", TFieldType::ftInteger}},
       {{QStringLiteral("a"), QStringLiteral("u"), QStringLiteral("m"), 1, 2}});
  // Hidden on the screen, and therefore not offered to any of the types tested.
  d.FieldByName(QStringLiteral("OCU"))->Visible = false;
  struct Case {
    const char* type;
    QStringList offered;
  };
  // The memo is missing for all three types, while ACT_USUA appears for type A only.
  for (const Case& c :
       {Case{"C", {"NOM", "NUM"}}, Case{"D", {"NOM", "NUM"}}, Case{"A", {"NOM", "ACT_USUA", "NUM"}}}) {
    QStringList offered;
    for (const auto& f : d.Fields()) {
      if (TFrmExcelex::Ofrecido(*f, QString::fromLatin1(c.type), false)) offered << f->FieldName();
    }
    EXPECT_EQ(offered, c.offered) << c.type;
  }

  QTemporaryDir dir;
  qputenv("BRIVEL_SPREADSHEET", "/usr/bin/true");
  brivel::ScopedDesktopServices<brivel::ScriptedDesktopServices> desktop;
  desktop->SetTempPath(dir.path());
  // Queued before the window is opened, so this code runs inside PStGn_CamposExp further down.
  desktop->QueueModal([](QWidget& form) {
    auto* available = form.findChild<TKsListCodigo*>(QStringLiteral("LstCdgDatos"));
    auto* chosen = form.findChild<TKsListCodigo*>(QStringLiteral("LstCdgSeleccion"));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("BriveL HCM - Exportar Excel"));
    EXPECT_EQ(available->Codigos(), QStringList({"NOM", "ACT_USUA", "NUM"}));
    form.findChild<QPushButton*>(QStringLiteral("SpBAgregarTodos"))->click();
    EXPECT_EQ(available->count(), 0);
    // Items 0 and 1 are NOM and ACT_USUA; taking them out leaves NUM alone on the chosen side.
    chosen->item(0)->setSelected(true);
    chosen->item(1)->setSelected(true);
    form.findChild<QPushButton*>(QStringLiteral("SpBQuitar"))->click();
    EXPECT_EQ(chosen->Codigos(), QStringList({"NUM"}));
    available->item(0)->setSelected(true);                  // as the double click's first press does
    emit available->itemDoubleClicked(available->item(0));  // NOM back to the end of the chosen list
    EXPECT_EQ(chosen->Codigos(), QStringList({"NUM", "NOM"}));
    form.findChild<QPushButton*>(QStringLiteral("BtnAceptar"))->click();
    return brivel::mrOk;
  });
  TFrmExcelex window;
  window.PStGn_CamposExp(&d, QStringLiteral("A"));
  ASSERT_EQ(desktop->StartedPrograms().size(), 1u);
  const QJsonObject book = brivel::testing::ReadWorkbook(desktop->StartedPrograms()[0].arguments.value(0));
  // The columns follow the order of the chosen list, NUM before NOM, and not that of the data set.
  EXPECT_EQ(book[QStringLiteral("values")].toArray()[0].toArray(), QJsonArray({"NUM", "NOM"}));
}

// The expected text is built from the fields' own AsString, so the test fixes the agreement
// between file and field rather than one particular format.
TEST(TextExport, EveryTypeIsWrittenAsTheFieldShowsItsPlainText) {
  QTemporaryDir dir;
  TClientDataSet d;
  Fill(d,
       {{"FEC", TFieldType::ftDateTime},
        {"DIA", TFieldType::ftDate},
        {"HOR", TFieldType::ftTime},
        {"BIG", TFieldType::ftLargeint},
        {"BOO", TFieldType::ftBoolean},
        {"CUR", TFieldType::ftCurrency},
        {"FIX", TFieldType::ftFixedChar, 6}},
       {{QDateTime(QDate(2026, 12, 24), QTime(8, 5, 3)), QDate(2026, 1, 2), QTime(23, 59, 59),
         9007199254740993LL, true, 12.345, QStringLiteral("ab")},
        {QDateTime(QDate(1999, 12, 31), QTime(0, 0)), QVariant(), QTime(0, 0), -5, false, 0.1, QVariant()}});
  // Has to be built before the export so that both walk the same unchanged rows; this loop leaves
  // the cursor at the end.
  QByteArray expected;
  for (d.First(); !d.Eof(); d.Next()) {
    QStringList values;
    for (const auto& f : d.Fields()) values << f->AsString();
    expected += brivel::exporting::ToWindows1252(values.join(u'\t')) + "\r\n";
  }
  const QString file = dir.filePath(QStringLiteral("tipos.txt"));
  brivel::exporting::ExportCommands::EscribirTexto(d, false, file);
  QFile in(file);
  ASSERT_TRUE(in.open(QIODevice::ReadOnly));
  EXPECT_EQ(in.readAll(), expected);
  // This number is 2^53 + 1, which a double cannot hold: on a detour through floating point it
  // would end in 2 instead of 3.
  EXPECT_TRUE(expected.contains("\t9007199254740993\t"));
}

// The Exec line of a desktop entry is split into program and arguments, and the file then goes
// where its field code stood.
TEST(ExportPieces, DesktopEntryLinesBecomeArgumentLists) {
  struct Case {
    const char* exec;
    const char* program;
    QStringList withFile;
  };
  // The blank checks that a file name stays a single argument.
  const QString file = QStringLiteral("/tmp/a b.xlsx");
  // %U, %F and %f are each replaced by the file, %i is dropped, and a line without a code gets the
  // file at its end. Quotes keep a program path with a blank in one piece.
  for (const Case& c : {Case{"libreoffice --calc %U", "libreoffice", {"--calc", file}},
                        Case{"gnumeric %F", "gnumeric", {file}},
                        Case{"\"/opt/hoja cálculo/bin/hoja\" --nueva %i %f --fin",
                             "/opt/hoja cálculo/bin/hoja",
                             {"--nueva", file, "--fin"}},
                        Case{"calc", "calc", {file}}}) {
    const auto launch = brivel::office::ParseDesktopExec(QString::fromUtf8(c.exec));
    ASSERT_TRUE(launch.has_value()) << c.exec;
    EXPECT_EQ(launch->program, QString::fromUtf8(c.program));
    EXPECT_EQ(brivel::office::LaunchArguments(*launch, file), c.withFile) << c.exec;
  }
  EXPECT_FALSE(brivel::office::ParseDesktopExec(QString()).has_value());
}

// The suite's server-only build has no window to show a workbook in; a desktop build does.
TEST(ExportPieces, AnOfficeSuiteWithoutWindowsIsNoSpreadsheetProgram) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString program = dir.filePath(QStringLiteral("program"));
  QDir().mkpath(program);
  // An ASSERT is possible here because the lambda returns nothing; a failure leaves only the
  // lambda, not the test.
  auto touch = [](const QString& path, bool executable) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\n");
    f.close();
    if (executable) f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
  };
  touch(program + QStringLiteral("/soffice.bin"), true);
  touch(program + QStringLiteral("/libreoffice"), true);
  // Both variables belong to the process and are put back below, so later tests find them as they
  // were.
  const QByteArray path = qgetenv("PATH"), chosen = qgetenv("BRIVEL_SPREADSHEET");
  // Asked separately because qgetenv returns an empty array both for an unset variable and for an
  // empty one.
  const bool wasChosen = qEnvironmentVariableIsSet("BRIVEL_SPREADSHEET");
  // The search path holds nothing but the test folder, so a suite installed on the machine cannot
  // be found.
  qputenv("PATH", program.toUtf8());
  qunsetenv("BRIVEL_SPREADSHEET");
  const auto withoutWindows = brivel::office::FindSpreadsheetProgram();
  // The plug-in that draws the suite's windows through GTK. It is the only thing that changes
  // between the two searches, and it need not be executable.
  touch(program + QStringLiteral("/libvclplug_gtk3lo.so"), false);
  const auto withWindows = brivel::office::FindSpreadsheetProgram();
  qputenv("PATH", path);
  if (wasChosen) qputenv("BRIVEL_SPREADSHEET", chosen);
  // The streamed part is evaluated only when the check fails, and then the optional does hold a
  // program. The environment is already restored, so a failure here or below cannot leave it
  // changed.
  EXPECT_FALSE(withoutWindows.has_value()) << withoutWindows->program.toStdString();
  ASSERT_TRUE(withWindows.has_value());
  EXPECT_EQ(withWindows->program, program + QStringLiteral("/libreoffice"));
}
