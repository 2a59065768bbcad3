// Amounts in words: the documented examples, the currency settings and the report function.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include "platform/report/MemoryDataSet.h"
#include "platform/report/ReportModel.h"
#include "platform/report/ReportRenderer.h"
#include "reports/MontoEscrito.h"
#include "rtl/Exceptions.h"

namespace {

// Checks how amounts are turned into Spanish words, first by calling MontoEnLetras directly and at
// the end through a report that uses the registered function. The currency words come from
// Version/textos.ini below the directory named by BRIVEL_ROOT, so each test gets its own temporary
// root and writes the settings it needs. The texts last read and the chosen currency stay in the
// process between calls, so SetUp has to put both back to a known state.
class MontoEscritoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root_.isValid());
    qputenv("BRIVEL_ROOT", root_.path().toUtf8());
    QDir(root_.path()).mkpath("Version");
    // The currency is set for the whole process, so the choice of an earlier test would otherwise
    // carry over.
    brivel::setAmountCurrency(0);
    writeTextos("[GRILLA]\nColor=1\n");  // no MONTO section: every key takes its default
  }
  void writeTextos(const QByteArray& content) {
    QFile file(root_.filePath("Version/textos.ini"));
    // Truncates, so a test can replace the settings written by SetUp. The file is closed when the
    // function returns, before the next amount is converted.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
  }
  QTemporaryDir root_;
};

TEST_F(MontoEscritoTest, WritesTheDocumentedExamplesWithTheDefaultTexts) {
  struct Case {
    // The literals with an L suffix keep the precision of long double instead of being rounded to
    // double first.
    long double valor;
    const char* texto;
  } const cases[] = {
      {0, "CERO PESOS MCTE"},
      {1, "UN PESOS  MCTE *****"},
      {10, "DIEZ PESOS  MCTE *****"},
      {16, "DIECISEIS PESOS  MCTE *****"},
      {21, "VEINTIUN PESOS  MCTE *****"},
      {31, "TREINTA Y UN PESOS  MCTE *****"},
      {100, "CIEN PESOS  MCTE *****"},
      {101, "CIENTO  UN PESOS  MCTE *****"},
      {1000, "UN MIL PESOS  MCTE *****"},
      {21000, "VEINTIUN MIL PESOS  MCTE *****"},
      {1000000, "UN MILLON DE PESOS  MCTE *****"},
      {1000001, "UN MILLON UN PESOS  MCTE *****"},
      {2000000, "DOS MILLONES DE PESOS  MCTE *****"},
      {1500000, "UN MILLON QUINIENTOS MIL PESOS  MCTE *****"},
      {21000000, "VEINTIUN MILLONES DE PESOS  MCTE *****"},
      {123456789,
       "CIENTO  VEINTITRES MILLONES CUATROCIENTOS CINCUENTA Y SEIS MIL SETECIENTOS OCHENTA Y NUEVE PESOS  "
       "MCTE *****"},
      {999999999,
       "NOVECIENTOS NOVENTA Y NUEVE MILLONES NOVECIENTOS NOVENTA Y NUEVE MIL NOVECIENTOS NOVENTA Y NUEVE "
       "PESOS  MCTE *****"},
      {-5, "MENOS CINCO PESOS  MCTE *****"},
      {1250.50L, "UN MIL DOSCIENTOS CINCUENTA PESOS CON CINCUENTA CENTAVOS  MCTE *****"},
      {0.25L, "PESOS CON VEINTICINCO CENTAVOS  MCTE *****"},
      {0.125L, "PESOS CON DOCE CENTAVOS  MCTE *****"},  // halves to even
      {0.375L, "PESOS CON TREINTA Y OCHO CENTAVOS  MCTE *****"},
      {115.17L, "CIENTO  QUINCE PESOS CON DIECISIETE CENTAVOS  MCTE *****"},
      // Above the millions the wording is ours: regular Spanish in the same style.
      {1000000000, "UN MIL MILLONES DE PESOS  MCTE *****"},
      {1500000000, "UN MIL QUINIENTOS MILLONES DE PESOS  MCTE *****"},
      {2001000000, "DOS MIL UN MILLONES DE PESOS  MCTE *****"},
      {1000000000000.0L, "UN BILLON DE PESOS  MCTE *****"},
      {3000005000000.0L, "TRES BILLONES CINCO MILLONES DE PESOS  MCTE *****"},
      // A fraction that rounds to a whole unit adds it instead of printing a hundred cents.
      {1.999L, "DOS PESOS  MCTE *****"},
  };
  // The spacing is part of the result, including the double blanks, and zero has its own form
  // without the asterisks. Cents are rounded first: 0.125 is 12.5 cents and gives 12, 0.375 is
  // 37.5 and gives 38, and 1.999 becomes 200 cents, which is DOS PESOS.
  for (const Case& c : cases) EXPECT_EQ(MontoEnLetras(c.valor), QString(c.texto)) << double(c.valor);
}

TEST_F(MontoEscritoTest, CurrencyTextsAndCentsFormatsComeFromTheSettingsFile) {
  writeTextos(
      "[MONTO]\nunidades=DOLARES\nCentavos=CENTAVOS DE DOLAR\nterminal=USD\nformato_centavo=U/100\n"
      "[MONTO2]\nunidades=EUROS\nCentavos=CENTIMOS\nterminal=EUR\nformato_centavo=#\n");
  // The U in the format is replaced by the cents, so U/100 gives 25/100. Without whole units the
  // text starts at the currency word.
  EXPECT_EQ(MontoEnLetras(0.25L), "DOLARES CON 25/100 CENTAVOS DE DOLAR  USD *****");
  EXPECT_EQ(MontoEnLetras(3), "TRES DOLARES  USD *****");
  brivel::setAmountCurrency(1);
  // Currency 1 reads the same MONTO section as currency 0, while 2 reads MONTO2.
  EXPECT_EQ(MontoEnLetras(0), "CERO DOLARES USD");
  brivel::setAmountCurrency(2);
  EXPECT_EQ(MontoEnLetras(7.05L), "SIETE EUROS CON 5CENTIMOS  EUR *****")
      << "without U the digits join the word";
  // A missing file keeps the texts last read.
  QFile::remove(root_.filePath("Version/textos.ini"));
  EXPECT_EQ(MontoEnLetras(7.05L), "SIETE EUROS CON 5CENTIMOS  EUR *****");
}

TEST_F(MontoEscritoTest, BeforeAnySettingsFileWasReadTheCurrencyWordsAreEmpty) {
  // A fresh process, so that no earlier read left texts behind.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The threadsafe style runs the test again in a new process, so SetUp writes the file there too.
  // It has to be removed before anything is converted.
  QFile::remove(root_.filePath("Version/textos.ini"));
  // The child reports through its exit code alone: 0 if both texts match. The blanks around the
  // empty words remain, which explains the odd spacing.
  EXPECT_EXIT(
      {
        const bool ok = MontoEnLetras(0) == "CERO  " && MontoEnLetras(2.25L) == "DOS  CON 25   *****";
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(MontoEscritoTest, RefusesValuesOutsideTheSupportedRange) {
  // NaN needs its own case because every ordered comparison with it is false, so a plain limit
  // check could let it through.
  for (long double v : {1e19L, -1e30L, (long double)NAN, (long double)INFINITY})
    EXPECT_THROW(MontoEnLetras(v), rtl::EConvertError) << double(v);
}

TEST_F(MontoEscritoTest, ReportsCallItAsValorEscrito) {
  // Declared before the report, which receives just a pointer to it, so the rows outlive the
  // report.
  brivel::report::MemoryDataSet rows({"VAL_TOTA"});
  rows.appendRow({1250.5});
  // A null amount has to print as zero, not fail or leave the memo blank.
  rows.appendRow({QVariant()});
  brivel::report::Report report;
  report.addDataSet("QryDatos", &rows);
  brivel::registerValorEscrito(report);
  auto& band = *report.addPage()->addBand(brivel::report::BandKind::MasterData, "MasterData1", 20);
  band.dataSet = "QryDatos";
  auto memo = std::make_unique<brivel::report::Memo>();
  // Written in lower case to show that the name of a report function is matched without regard to
  // case.
  memo->text = "Son: [valorescrito(QryDatos.\"VAL_TOTA\")]";
  memo->width = 700;
  // The memo is handed over here, so its properties have to be set before this line.
  band.add(std::move(memo));
  const auto prepared = brivel::report::ReportRenderer::prepare(report);
  ASSERT_EQ(prepared.pageCount(), 1);
  EXPECT_EQ(prepared.pageTexts(0),
            (QStringList{"Son: UN MIL DOSCIENTOS CINCUENTA PESOS CON CINCUENTA CENTAVOS  MCTE *****",
                         "Son: CERO PESOS MCTE"}));
  const auto* function = report.findFunction("ValorEscrito");
  ASSERT_NE(function, nullptr);
  EXPECT_EQ(function->category, "Funciones Brivel");
  EXPECT_EQ(function->description, "Convierte un valor numérico a Letras");
}

}  // namespace

int main(int argc, char** argv) {
  // The report test lays out text, and Qt needs a GUI application object for fonts. There are no
  // widgets, so QApplication is not required.
  QGuiApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
