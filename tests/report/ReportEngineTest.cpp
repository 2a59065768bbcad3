// The report engine on small designs: template round trip, expressions and their refusals, and
// layouts rendered to PDF and read back as text.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>

#include "platform/report/MemoryDataSet.h"
#include "platform/report/ReportExpression.h"
#include "platform/report/ReportModel.h"
#include "platform/report/ReportRenderer.h"
#include "tests/report/PdfText.h"
#include "tests/report/ReportFixtures.h"

using namespace brivel::report;
using brivel::test::BuildListReport;
using brivel::test::Items;

namespace {

// Day, month and times are chosen so that formatting mistakes show: the expected 09/03/2024 and
// 14:05:07 need zero padding, and swapping day and month would give 03/09/2024.
const QDateTime kStarted(QDate(2024, 3, 9), QTime(14, 5, 7));

// The file name is fixed, so a second export into the same directory replaces the first. The
// directory must outlive the use of the returned path, because QTemporaryDir deletes its contents
// when destroyed.
QString exportPdf(const PreparedReport& prepared, const QTemporaryDir& dir) {
  const QString path = dir.filePath("out.pdf");
  prepared.exportToPdf(path);
  return path;
}

}  // namespace

// Equal bytes alone would miss an attribute that is never written, since both saves would lack it.
// The loaded objects are therefore also compared field by field with the values set here.
TEST(ReportTemplate, SaveLoadSaveGivesTheSameBytes) {
  MemoryDataSet rows = Items(1);
  Report report;
  report.name = "frxRptPrueba";
  BuildListReport(report, rows);
  // Quotes, an ampersand, angle brackets and a line break are what XML has to escape, so this
  // title comes back intact only if the writer does so.
  report.variables.push_back({" Reporte", "gStTitulo", "Título <\"&'>\nsegunda línea"});
  Memo* odd = static_cast<Memo*>(report.findObject("Memo6"));
  // An XML parser turns a literal CR LF into LF, and tabs or line breaks inside attributes into
  // blanks. The text survives the trip only if those characters are written as references.
  odd->text = "  líneas\r\ncon\ttab [QryDatos.\"NOM_ITEM\"] y  blancos  ";
  odd->hAlign = HAlign::Block;
  odd->vAlign = VAlign::Center;
  odd->frame = FrameLeft | FrameBottom;
  odd->background = QColor(192, 192, 192);
  odd->font.family = "DejaVu Sans";
  odd->font.italic = true;
  // The value is later compared exactly, so the template must store enough digits for the double
  // to read back unchanged.
  odd->width = 740.40047818;
  QImage logo(8, 4, QImage::Format_RGB32);
  logo.fill(Qt::red);
  QBuffer png;
  png.open(QIODevice::WriteOnly);
  logo.save(&png, "PNG");
  auto picture = std::make_unique<Picture>();
  picture->name = "Picture1";
  picture->image = png.data();
  picture->dataSet = "QryGnEmpre";
  picture->dataField = "BMP_REPO";
  report.findBand("PageHeader1")->add(std::move(picture));
  report.pages.front()->orientation = Orientation::Landscape;
  report.pages.front()->leftMargin = 10.00125;

  const QByteArray first = report.saveToBytes();
  Report loaded;
  loaded.loadFromBytes(first);
  EXPECT_EQ(loaded.saveToBytes(), first);

  // The cast keeps a null result null, so the assertion below still catches a memo that was not
  // found.
  const auto* memo = static_cast<const Memo*>(loaded.findObject("Memo6"));
  ASSERT_NE(memo, nullptr);
  EXPECT_EQ(memo->text, odd->text);
  EXPECT_EQ(memo->width, 740.40047818);
  EXPECT_EQ(memo->frame, FrameLeft | FrameBottom);
  EXPECT_EQ(memo->background, QColor(192, 192, 192));
  EXPECT_EQ(loaded.variables, report.variables);
  // The loaded report has no data set bound, so this name comes from the template. The picture's
  // QryGnEmpre is absent because naming a set in an object does not bind it.
  EXPECT_EQ(loaded.dataSetNames, QStringList{"QryDatos"});
  EXPECT_EQ(static_cast<const Picture*>(loaded.findObject("Picture1"))->image, png.data());
  EXPECT_EQ(loaded.pages.front()->orientation, Orientation::Landscape);
}

// One report goes through all the cases, and its saved bytes must equal the good template after
// each refusal. A load that fails halfway must therefore not have changed the report, even when
// the error sits late in the input.
TEST(ReportTemplate, InvalidTemplatesAreRefusedAndLeaveTheReportAsItWas) {
  MemoryDataSet rows = Items(1);
  Report report;
  BuildListReport(report, rows);
  const QByteArray good = report.saveToBytes();
  struct Case {
    const char* what;
    QByteArray bytes;
  };
  QByteArray badKind = good, badNumber = good, badExpression = good, unknownElement = good;
  // These edits match the exact text the writer produces. If the format changes and a pattern is
  // no longer found, the case holds the good template, loads without error and fails the
  // EXPECT_THROW.
  badKind.replace("kind=\"masterData\"", "kind=\"script\"");
  badNumber.replace("height=\"20\"", "height=\"veinte\"");
  // The XML stays well formed here, so the refusal shows that loading also compiles the
  // expressions inside memo texts.
  badExpression.replace("[PAGE#]", "[PAGE# +]");
  unknownElement.replace("<Variable ", "<Script code=\"x\"/><Variable ");
  // The closing quote in the version pattern keeps it from matching an XML declaration with
  // version="1.0". Among the numbers, 44444444444 and -3e9 lie outside a 32-bit int, while inf and
  // nan are spellings that Qt's double parser accepts, so a successful parse is not enough to
  // admit a width.
  const Case cases[] = {
      {"not xml", "no es un reporte"},
      {"other root", "<?xml version=\"1.0\"?><Other version=\"1\"/>"},
      {"future version", QByteArray(good).replace("version=\"1\"", "version=\"9\"")},
      {"band kind", badKind},
      {"number", badNumber},
      {"expression", badExpression},
      {"element", unknownElement},
      {"dtd", QByteArray(good).replace("<BrivelReport ",
                                       "<!DOCTYPE BrivelReport [<!ENTITY e \"x\">]><BrivelReport ")},
      {"truncated", good.left(good.size() / 2)},
      // Numbers no int or layout can hold.
      {"frame out of range", QByteArray(good).replace("frame=\"0\"", "frame=\"44444444444\"")},
      {"paper size out of range", QByteArray(good).replace("paperSize=\"1\"", "paperSize=\"-3e9\"")},
      {"infinite width", QByteArray(good).replace("width=\"300\"", "width=\"inf\"")},
      {"width not a number", QByteArray(good).replace("width=\"300\"", "width=\"nan\"")}};
  for (const Case& c : cases) {
    EXPECT_THROW(report.loadFromBytes(c.bytes), EReportError) << c.what;
    EXPECT_EQ(report.saveToBytes(), good) << c.what;
  }
}

TEST(ReportExpression, EvaluatesFieldsSystemNamesVariablesAndFunctions) {
  MemoryDataSet company({"NOM_EMPR", "NIT_EMPR", "FEC_CREA"});
  // The number is stored as a double, yet it must print as 890123456, with no decimals or
  // exponent.
  company.appendRow({"Empresa Uno", 890123456.0, QDate(2001, 2, 3)});
  Report report;
  report.addDataSet("QryGnEmpre", &company);
  report.variables.push_back({" Globales", "gStNomProg", "KDeclarado"});
  report.variables.push_back({" Globales", "gStDateFormat", "dd/mm/yyyy"});
  // A name the handler leaves untouched keeps its declared default, as gStNomProg does.
  // gStDefinicion is declared nowhere, so only the answer makes it known, and an empty string
  // counts as an answer.
  report.onGetValue = [](const QString& name, QVariant& value) {
    if (name.contains("gStCodUsua")) value = "ADMIN";
    if (name == "gStDefinicion") value = "";
  };
  // Worked case: 890123456 / 2 + 0.5 is 445061728.5, which doubles to 890123457. The half would be
  // lost if the division were done on integers.
  report.registerFunction({"Doble", "Function Doble(x:Extended):Extended;", "Pruebas", "",
                           [](const QVariantList& a) { return QVariant(a.value(0).toDouble() * 2); }});
  // With no callable of its own, this function is answered by onUserFunction, which receives the
  // name and the evaluated arguments and so gives Letras:12.
  report.registerFunction({"Letras", "Function Letras(x:Extended):string;", "Pruebas", "", {}});
  report.onUserFunction = [](const QString& name, const QVariantList& args) {
    return QVariant(name + ":" + args.value(0).toString());
  };
  // In this notation mm is the month in a date, while minutes in a time are written nn.
  report.dateFormat = "dd/mm/yyyy";
  report.timeFormat = "hh:nn:ss";
  EvaluationContext context{&report, 3, 7, kStarted};
  // Only the text in brackets is evaluated, so the slash in the last case stays literal and gives
  // 3/3. Multiplication binds tighter than addition (1 + 2 * 3 is 7), a minus may follow an
  // operator, a doubled quote stands for one, and data set and field names ignore case.
  struct Case {
    QString text, expected;
  } const cases[] = {
      {"Sin expresiones", "Sin expresiones"},
      {"[QryGnEmpre.\"NOM_EMPR\"]", "Empresa Uno"},
      {"NIT: [QryGnEmpre.\"NIT_EMPR\"]", "NIT: 890123456"},
      {"[qrygnempre.\"nom_empr\"]", "Empresa Uno"},
      {"Página: [PAGE#] línea [LINE#]", "Página: 3 línea 7"},
      {"Fecha: [DATE] Hora: [TIME]", "Fecha: 09/03/2024 Hora: 14:05:07"},
      {"[gStCodUsua] [gStCodUsuaX]", "ADMIN ADMIN"},      // the handler matches by containment
      {"[gStNomProg]|[gStDefinicion]|", "KDeclarado||"},  // declared default, answered empty
      {"[Doble(QryGnEmpre.\"NIT_EMPR\" / 2 + 0.5)]", "890123457"},
      {"[Letras(12)]", "Letras:12"},
      {"[1 + 2 * 3] [(1 + 2) * -3] ['a' + 'b''c']", "7 -9 ab'c"},
      {"[PAGE#]/[PAGE#]", "3/3"},
  };
  for (const Case& c : cases) {
    // Compiling checks syntax without a report, validating checks the names against one, and
    // evaluating needs the page, line and start time from the context.
    const CompiledText compiled = ReportExpression::compile(c.text);
    EXPECT_NO_THROW(compiled.validate(report)) << c.text.toStdString();
    EXPECT_EQ(compiled.evaluate(context), c.expected) << c.text.toStdString();
  }
}

// The data set has no rows, so a missing field must be found from the column names. No handler is
// set either, which leaves gStSinValor without an answer.
TEST(ReportExpression, RefusesNamesTheReportDoesNotProvideAndBadSyntax) {
  MemoryDataSet company({"NOM_EMPR"});
  Report report;
  report.addDataSet("QryGnEmpre", &company);
  report.registerFunction({"SinRespuesta", "", "", "", {}});  // no callable and no handler
  const char* refused[] = {"[QryOtra.\"NOM_EMPR\"]", "[QryGnEmpre.\"CLA_USUA\"]", "[gStSinValor]",
                           "[Exec('rm -rf /')]",     "[SinRespuesta(1)]",         "x [1 + Desconocida]"};
  for (const char* text : refused) {
    // The exception is caught by hand to check its message as well: an unknown name has to be
    // reported as such, not as a syntax error.
    try {
      ReportExpression::compile(text).validate(report);
      ADD_FAILURE() << text << " was accepted";
    } catch (const EReportError& e) {
      EXPECT_TRUE(e.Message().startsWith("El diseño del reporte nombra")) << e.Message().toStdString();
    }
  }
  // These fail in compile, before a report is involved. The unquoted field name is among them,
  // since a field must be written as Set."FIELD".
  const char* malformed[] = {"[", "[]", "[1 +]", "[QryGnEmpre.NOM_EMPR]", "[f(1,]", "['sin cerrar]", "[a b]"};
  for (const char* text : malformed) EXPECT_THROW(ReportExpression::compile(text), EReportError) << text;
  // A stored design is outside data: nesting deep enough to exhaust the stack is refused, not run.
  const int deep = 200000;
  // Each text makes the expression deep in its own way: parentheses, unary minus, a long chain of
  // additions and nested calls. The chain looks flat, but as a left-associative tree it is as deep
  // as its 200000 operators.
  const QString tooDeep[] = {"[" + QString(deep, '(') + "1" + QString(deep, ')') + "]",
                             "[" + QString(deep, '-') + "1]", "[1" + QString("+1").repeated(deep) + "]",
                             "[" + QString("Doble(").repeated(deep) + "1" + QString(deep, ')') + "]"};
  for (const QString& text : tooDeep) {
    try {
      ReportExpression::compile(text);
      ADD_FAILURE() << text.left(12).toStdString() << " was accepted";
    } catch (const EReportError& e) {
      EXPECT_TRUE(e.Message().contains("anida más de")) << e.Message().left(200).toStdString();
      // The message must stay short, so it cannot quote the whole expression, which is at least
      // 200000 characters long.
      EXPECT_LT(e.Message().size(), 200);
    }
  }
}

TEST(ReportRenderer, PaginatesReprintsTheColumnHeaderAndNumbersPages) {
  QTemporaryDir dir;
  MemoryDataSet rows = Items(120);
  Report report;
  BuildListReport(report, rows);
  report.onGetValue = [](const QString& name, QVariant& value) {
    if (name == "gStCodUsua") value = "JPEREZ";
  };
  const PreparedReport prepared = ReportRenderer::prepare(report, kStarted);
  const QString pdf = exportPdf(prepared, dir);
  const QStringList pages = brivel::test::PdfPages(pdf);
  ASSERT_GT(prepared.pageCount(), 1);
  EXPECT_EQ(brivel::test::PdfPageCount(pdf), prepared.pageCount());
  ASSERT_EQ(pages.size(), prepared.pageCount());

  // The counter runs on across pages, so each page has to continue with the row after the last one
  // found.
  int nextRow = 1;
  for (int p = 0; p < pages.size(); ++p) {
    const QString& text = pages[p];
    EXPECT_TRUE(text.contains("Listado de prueba")) << p;
    EXPECT_TRUE(text.contains(QString("Página: %1").arg(p + 1))) << p;
    EXPECT_TRUE(text.contains("Codigo")) << p;
    EXPECT_TRUE(text.contains("Nombre")) << p;
    EXPECT_TRUE(text.contains("Usuario: JPEREZ")) << p;
    // The header comes before the rows and the footer after them.
    const qsizetype headerAt = text.indexOf("Codigo"), footerAt = text.indexOf("Usuario:");
    qsizetype at = headerAt;
    while (nextRow <= 120) {
      // Row 7 is searched as R0007. A row that is not on this page ends the inner loop and is
      // looked for again on the next one.
      const qsizetype rowAt = text.indexOf(QString("R%1").arg(nextRow, 4, 10, QChar('0')));
      if (rowAt < 0) break;
      // Position in the text stands for position on the sheet, because pdftotext runs with
      // -layout. Each row must come after the previous one, the first after the column header.
      EXPECT_GT(rowAt, at);
      EXPECT_LT(rowAt, footerAt);
      at = rowAt;
      ++nextRow;
    }
  }
  // The search never skips a row, so on failure nextRow is the number of the first row missing or
  // out of sequence.
  EXPECT_EQ(nextRow, 121) << "every row once, in order";
}

TEST(ReportRenderer, StretchedBandsGrowToTheirTextAndMaxHeightMemosFollow) {
  const QString longName = QString("palabra ").repeated(60).trimmed();
  // The blank before the row number keeps it a word of its own, so each name holds exactly sixty
  // whole repetitions of the word.
  MemoryDataSet rows = Items(3, longName + " ");
  MemoryDataSet shortRows = Items(3);
  Report report, plain;
  BuildListReport(report, rows);
  BuildListReport(plain, shortRows);
  report.onGetValue = plain.onGetValue = [](const QString&, QVariant& v) { v = ""; };
  // This memo holds only a short code and would not grow by itself. With MaxHeight it must take
  // the height that the wrapped name in Memo6 gives the band; the plain report keeps the fixture's
  // settings for comparison.
  Memo* code = static_cast<Memo*>(report.findObject("Memo5"));
  code->stretch = StretchMode::MaxHeight;
  code->frame = FrameAll;

  const PreparedReport tall = ReportRenderer::prepare(report, kStarted);
  const PreparedReport flat = ReportRenderer::prepare(plain, kStarted);
  // Finds the rectangles of a row's code and name. It relies on the code coming before its name
  // among the page items: the first name after the code is taken and later rows are ignored. If
  // either is missing its rectangle stays null, with height 0, and the height checks fail.
  auto rowItems = [](const PreparedReport& r, const QString& code) {
    std::pair<QRectF, QRectF> found;
    for (const PreparedItem& item : r.page(0).items) {
      if (item.text == code) found.first = item.rect;
      if (item.text.startsWith("palabra") || item.text.startsWith("Articulo")) {
        if (found.first.isValid() && !found.second.isValid()) found.second = item.rect;
      }
    }
    return found;
  };
  const auto [tallCode, tallName] = rowItems(tall, "R0001");
  const auto [flatCode, flatName] = rowItems(flat, "R0001");
  EXPECT_DOUBLE_EQ(flatName.height(), 20);
  EXPECT_GT(tallName.height(), 3 * 20) << "sixty words wrap onto several lines";
  EXPECT_DOUBLE_EQ(tallCode.height(), tallName.height()) << "maximum-height memo takes the band height";
  EXPECT_DOUBLE_EQ(flatCode.height(), 20);

  QTemporaryDir dir;
  // The pages are joined because the tall rows may not fit on one sheet.
  const QString text = brivel::test::PdfPages(exportPdf(tall, dir)).join("\n");
  EXPECT_EQ(text.count("palabra"), 3 * 60) << "wrapped text is printed whole";
}

TEST(ReportRenderer, PicturesComeFromBlobFieldsAndMissingRowsPrintNothing) {
  QImage logo(40, 20, QImage::Format_RGB32);
  logo.fill(Qt::blue);
  QBuffer png;
  png.open(QIODevice::WriteOnly);
  logo.save(&png, "PNG");
  MemoryDataSet company({"NOM_EMPR", "BMP_REPO"});
  company.appendRow({"Empresa Uno", png.data()});
  // The same picture as older clients stored it, behind its graphic class name.
  MemoryDataSet classPrefixed({"NOM_EMPR", "BMP_REPO"});
  // The leading byte 7 is the number of letters in TBitmap, as in a Pascal short string. The
  // reader has to step over these eight bytes to reach the PNG data.
  classPrefixed.appendRow({"Empresa Dos", QByteArray("\x07TBitmap") + png.data()});
  // The columns are there so that the design's field names are accepted; with no rows the master
  // band prints nothing, yet one page with its header still comes out.
  MemoryDataSet empty({"COD_ITEM", "NOM_ITEM"});
  Report report;
  BuildListReport(report, empty);
  report.addDataSet("QryGnEmpre", &company);
  report.onGetValue = [](const QString&, QVariant& v) { v = "X"; };
  auto picture = std::make_unique<Picture>();
  picture->dataSet = "QryGnEmpre";
  picture->dataField = "BMP_REPO";
  picture->left = 300;
  picture->width = 100;
  picture->height = 40;
  report.findBand("PageHeader1")->add(std::move(picture));

  for (MemoryDataSet* source : {&company, &classPrefixed}) {
    report.addDataSet("QryGnEmpre", source);
    const PreparedReport prepared = ReportRenderer::prepare(report, kStarted);
    ASSERT_EQ(prepared.pageCount(), 1);
    // A picture item is told from the text items by its negative style, and this design holds a
    // single picture.
    const PreparedItem* image = nullptr;
    for (const PreparedItem& item : prepared.page(0).items)
      if (item.style < 0) image = &item;
    ASSERT_NE(image, nullptr);
    // The item keeps the picture at its own pixel size; only the rectangle is scaled.
    EXPECT_EQ(image->image.size(), QSize(40, 20));
    // Kept aspect 2:1 inside 100 x 40, centred: 80 x 40 starting 10 units in.
    EXPECT_NEAR(image->rect.width(), 80, 0.01);
    // The scale is the smaller of 100/40 and 40/20, which is 2, giving 80 x 40. Half of the 20
    // units left over moves it from 300 to 310, once the 10 mm offset on the sheet is taken off.
    EXPECT_NEAR(image->rect.left() - 10 * kUnitsPerMm, 310, 0.01);
    EXPECT_FALSE(prepared.pageTexts(0).join(" ").contains("R0001"));
  }
}

// The designs are spoiled in memory and never pass through loadFromBytes, so prepare has to make
// these checks itself. A fresh report for each case keeps one fault from hiding another.
TEST(ReportRenderer, RefusesDesignsNamingUnboundDataSetsOrFields) {
  MemoryDataSet rows = Items(2);
  struct Case {
    const char* what;
    std::function<void(Report&)> spoil;
  } const cases[] = {
      {"band data set", [](Report& r) { r.findBand("MasterData1")->dataSet = "QryOtra"; }},
      {"memo field", [](Report& r) { r.findObject("Memo5")->dataField = "CLA_USUA"; }},
      {"memo expression", [](Report& r) { static_cast<Memo*>(r.findObject("Memo7"))->text = "[gStClave]"; }},
  };
  for (const Case& c : cases) {
    Report report;
    BuildListReport(report, rows);
    c.spoil(report);
    EXPECT_THROW(ReportRenderer::prepare(report, kStarted), EReportError) << c.what;
  }
}

// Measuring text needs Qt's font system, which requires a QGuiApplication, so it is created before
// any test runs. No widgets are used here.
int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
