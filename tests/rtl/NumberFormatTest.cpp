/*
 * Checks the conversion of numbers to text and back, under settings that swap the roles of comma
 * and point. Most tests are tables of input and expected text run through a loop, with a trace
 * naming the failing row. Formatting by picture comes first, then general text without a picture,
 * then the parsers, which take back what the general form writes for finite values. Settings are
 * passed explicitly wherever a separator can affect the result, so those expectations do not hang
 * on the process defaults.
 */
#include <cmath>
#include <limits>

#include "RtlTestSupport.h"
#include "rtl/Exceptions.h"
#include "rtl/NumberFormat.h"

namespace {

using rtltest::Colombia;
using rtltest::UnitedStates;

// One row gives a picture and its text under both settings. The picture itself is always written
// with comma for thousands and point for decimals; only the output follows the settings.
struct PictureCase {
  const char* picture;
  double value;
  const char* colombia;  // decimal comma, point for thousands
  const char* point;     // decimal point, comma for thousands
};

TEST(FormatFloat, PicturesUnderBothRegionalSettings) {
  const PictureCase cases[] = {
      {"#,##0.00", 1234567.891, "1.234.567,89", "1,234,567.89"},
      {"#,##0.00", 0, "0,00", "0.00"},
      {"#,##0.00", -1234.5, "-1.234,50", "-1,234.50"},
      {"#,##0.00", 999.995, "1.000,00", "1,000.00"},
      {"#,##0", 999.5, "1.000", "1,000"},
      {"#,###.##", 1234.5, "1.234,5", "1,234.5"},
      {"#,###.##", 1234567, "1.234.567", "1,234,567"},
      {"#,###.##", 0.5, ",5", ".5"},
      {"#,###.##", 0, "", ""},
      {"#,#", 1500, "1.500", "1,500"},
      {"000", 7, "007", "007"},
      {"000", 1234, "1234", "1234"},
      {"0", 0.4, "0", "0"},
      {"0", 1e15, "1000000000000000", "1000000000000000"},
      {"0.00", 1e20, "100000000000000000000,00", "100000000000000000000.00"},
      {"#.00", 0.5, ",50", ".50"},
      {"0.###", 3.14159, "3,142", "3.142"},
      {"0.0##", 2, "2,0", "2.0"},
      {"#,###\" KB\"", 16777216, "16.777.216 KB", "16,777,216 KB"},
      {"#,###' KB'", 1024, "1.024 KB", "1,024 KB"},
      {"\"$\"#,##0", 1500, "$1.500", "$1,500"},
      {"000-00-0000", 123456789, "123-45-6789", "123-45-6789"},
      {"0.00E+00", 12345, "1,23E+04", "1.23E+04"},
      {"0.###E-0", 0.000123, "1,23E-4", "1.23E-4"},
      {"0.0E+00", 9.96, "1,0E+01", "1.0E+01"},
      {"", 1.5, "1,5", "1.5"},
  };
  for (const PictureCase& c : cases) {
    SCOPED_TRACE(std::string(c.picture) + " / " + std::to_string(c.value));
    EXPECT_EQ(rtl::FormatFloat(QString::fromUtf8(c.picture), c.value, Colombia()),
              QString::fromUtf8(c.colombia));
    EXPECT_EQ(rtl::FormatFloat(QString::fromUtf8(c.picture), c.value, UnitedStates()),
              QString::fromUtf8(c.point));
  }
}

TEST(FormatFloat, RoundsHalfAwayFromZeroOnTheWrittenDigits) {
  // Binary doubles just below the half (2.675, 1.005) still round up: the value is first taken to
  // 15 significant digits, as the user wrote it.
  const struct {
    const char* picture;
    double value;
    const char* expected;
  } cases[] = {
      {"0", 0.5, "1"},         {"0", -0.5, "-1"},       {"0", 2.5, "3"},           {"000", 2.5, "003"},
      {"000", -2.5, "-003"},   {"0.00", 2.675, "2.68"}, {"0.00", -2.675, "-2.68"}, {"0.00", 1.005, "1.01"},
      {"0.00", 0.005, "0.01"}, {"0.0", 0.05, "0.1"},    {"0.00", 0.125, "0.13"},   {"0", 0.49999999, "0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.picture) + " / " + std::to_string(c.value));
    EXPECT_EQ(rtl::FormatFloat(QString::fromUtf8(c.picture), c.value, UnitedStates()),
              QString::fromUtf8(c.expected));
  }
}

// A negative section receives the absolute value and supplies its own sign: -5.5 under "(0.00)"
// gives (5,50) with no minus. When the first section stands in for a missing or empty one, the
// minus is added. The zero section is chosen after rounding, so 0.001 at two decimals counts as
// zero.
TEST(FormatFloat, SectionsForNegativeAndZero) {
  const struct {
    const char* picture;
    double value;
    const char* expected;
  } cases[] = {
      {"0.00;(0.00)", -5.5, "(5,50)"},
      {"0.00;(0.00)", 5.5, "5,50"},
      {"0.00;(0.00);\"cero\"", 0, "cero"},
      {"0.00;(0.00);\"cero\"", 0.001, "cero"},  // zero once rounded to the picture
      {"0.00;(0.00);\"cero\"", -0.001, "cero"},
      {"0.00;;\"cero\"", -1, "-1,00"},  // an empty negative section falls back to the first
      {"0.00", -0.004, "0,00"},         // never "-0,00"
      {"#,##0.00;-#,##0.00\" CR\"", -1234.5, "-1.234,50 CR"},
      {"\"a;b\" 0", 3, "a;b 3"},  // ';' inside quotes is text
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.picture) + " / " + std::to_string(c.value));
    EXPECT_EQ(rtl::FormatFloat(QString::fromUtf8(c.picture), c.value, Colombia()),
              QString::fromUtf8(c.expected));
  }
}

// The picture is ignored for these values, and the results hold no separator, so the default
// settings are enough.
TEST(FormatFloat, NonFiniteValues) {
  EXPECT_EQ(rtl::FormatFloat("0.00", std::numeric_limits<double>::quiet_NaN()), "NAN");
  EXPECT_EQ(rtl::FormatFloat("0.00", std::numeric_limits<double>::infinity()), "INF");
  EXPECT_EQ(rtl::FormatFloat("0.00", -std::numeric_limits<double>::infinity()), "-INF");
}

// Plain notation holds up to 15 integer digits: 999999999999999 is written out, while 1e15
// switches to 1E15. On the small side 0.00001 is still plain and 1e-6 becomes 1E-6. The exponent
// carries no plus sign or padding. Fifteen digits also hide binary noise, so 0.1 + 0.2 reads 0.3,
// and negative zero loses its sign.
TEST(FloatToStr, GeneralTextWithFifteenSignificantDigits) {
  const struct {
    double value;
    const char* colombia;
    const char* point;
  } cases[] = {
      {0, "0", "0"},
      {-0.0, "0", "0"},
      {100, "100", "100"},
      {1.5, "1,5", "1.5"},
      {-1234.5678, "-1234,5678", "-1234.5678"},
      {0.1 + 0.2, "0,3", "0.3"},
      {1.0 / 3, "0,333333333333333", "0.333333333333333"},
      {2.0 / 3, "0,666666666666667", "0.666666666666667"},
      {20260000012345.0, "20260000012345", "20260000012345"},  // 14 digits, no separator or exponent
      {123456789012345.0, "123456789012345", "123456789012345"},
      {999999999999999.0, "999999999999999", "999999999999999"},
      {-999999999999999.0, "-999999999999999", "-999999999999999"},
      {1e15, "1E15", "1E15"},
      {12345678901234567890.0, "1,23456789012346E19", "1.23456789012346E19"},
      {1e-5, "0,00001", "0.00001"},
      {1e-6, "1E-6", "1E-6"},
      {-1.5e-7, "-1,5E-7", "-1.5E-7"},
      {1e300, "1E300", "1E300"},
      {4.9e-324, "4,94065645841247E-324", "4.94065645841247E-324"},
      {2.5, "2,5", "2.5"},
      {std::numeric_limits<double>::quiet_NaN(), "NAN", "NAN"},
      {-std::numeric_limits<double>::infinity(), "-INF", "-INF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.point);
    EXPECT_EQ(rtl::FloatToStr(c.value, Colombia()), QString::fromUtf8(c.colombia));
    EXPECT_EQ(rtl::FloatToStr(c.value, UnitedStates()), QString::fromUtf8(c.point));
  }
}

TEST(FloatToStr, TextReadsBackAsTheSameFifteenDigitValue) {
  for (double v : {1.0 / 3, 123456.789, -0.000123, 9.87654321012345e20, 46086.5}) {
    const double back = rtl::StrToFloat(rtl::FloatToStr(v, Colombia()), Colombia());
    // Exact equality would fail for 1.0 / 3, whose text is cut to 15 digits. That rounding shifts
    // a value by at most 5e-15 of its size, inside the 1e-14 allowed here.
    EXPECT_NEAR(back, v, std::fabs(v) * 1e-14) << v;
  }
}

TEST(StrToFloat, ParsesWithTheSettingsDecimalSeparatorOnly) {
  const struct {
    const char* text;
    double expected;
  } good[] = {{"1,5", 1.5}, {" -2,25 ", -2.25}, {"+3", 3},     {",5", 0.5},
              {"5,", 5},    {"1,5E3", 1500},    {"2e-2", 0.02}};
  for (const auto& c : good) {
    SCOPED_TRACE(c.text);
    EXPECT_DOUBLE_EQ(rtl::StrToFloat(QString::fromUtf8(c.text), Colombia()), c.expected);
  }
  // Thousands separators are not skipped, so "1.234,5" fails although a picture can produce such
  // text. Outer blanks are accepted but inner ones are not, and a number too large for a double,
  // such as 1e999, is an error, not infinity.
  for (const char* bad :
       {"abc", "1.5", "1.234,5", "", " ", "1,5,0", "E5", "1e", ",", "-", "inf", "nan", "1e999", "1 5"}) {
    SCOPED_TRACE(bad);
    double value = 42;
    EXPECT_FALSE(rtl::TryStrToFloat(QString::fromUtf8(bad), value, Colombia()));
    EXPECT_EQ(value, 42);  // untouched on failure
    EXPECT_THROW(rtl::StrToFloat(QString::fromUtf8(bad), Colombia()), rtl::EConvertError);
  }
  // The same text is refused above under the other settings.
  EXPECT_DOUBLE_EQ(rtl::StrToFloat("1.5", UnitedStates()), 1.5);
}

TEST(StrToFloat, MessageNamesTheText) {
  try {
    rtl::StrToFloat("abc", Colombia());
    // Without this the test would pass when nothing is thrown, since the check sits in the
    // handler.
    FAIL() << "no exception";
  } catch (const rtl::EConvertError& e) {
    EXPECT_EQ(e.Message(), QString::fromUtf8("'abc' no es un valor de punto flotante válido"));
  }
}

// The sign comes before the hexadecimal prefix, so "-$10" is -16, and leading zeros do not mean
// octal. The refused texts include the first value past each end of the 32-bit range, a prefix
// with no digits, and Arabic-Indic digits, which Unicode classes as decimal digits.
TEST(StrToInt, DecimalAndHexadecimalWithinRange) {
  const struct {
    const char* text;
    int expected;
  } good[] = {{"42", 42},
              {" -7 ", -7},
              {"+8", 8},
              {"$FF", 255},
              {"0x1f", 31},
              {"-$10", -16},
              {"007", 7},
              {"2147483647", 2147483647},
              {"-2147483648", std::numeric_limits<int>::min()}};
  for (const auto& c : good) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(rtl::StrToInt(QString::fromUtf8(c.text)), c.expected);
  }
  for (const char* bad : {"abc", "", "1.5", "12a", "$", "0x", "2147483648", "-2147483649", "1 2", "١٢"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(rtl::StrToInt(QString::fromUtf8(bad)), rtl::EConvertError);
    // None of the refused texts spells -1, so this result can come only from the default.
    EXPECT_EQ(rtl::StrToIntDef(QString::fromUtf8(bad), -1), -1);
  }
  // The minimum comes from numeric_limits because 9223372036854775808, without its minus, does not
  // fit a signed 64-bit literal.
  EXPECT_EQ(rtl::StrToInt64("-9223372036854775808"), std::numeric_limits<qint64>::min());
  EXPECT_EQ(rtl::StrToInt64("9223372036854775807"), std::numeric_limits<qint64>::max());
  EXPECT_THROW(rtl::StrToInt64("9223372036854775808"), rtl::EConvertError);
  try {
    rtl::StrToInt("abc");
    FAIL() << "no exception";
  } catch (const rtl::EConvertError& e) {
    EXPECT_EQ(e.Message(), QString::fromUtf8("'abc' no es un valor entero válido"));
  }
}

}  // namespace
