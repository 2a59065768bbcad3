/*
 * Runs Format over tables of format strings and argument lists, first those that must give an
 * exact text and then those that must raise EConvertError. The good cases pass the Colombian
 * settings explicitly, so their separators and currency text do not depend on the machine.
 */
#include "RtlTestSupport.h"
#include "rtl/Exceptions.h"
#include "rtl/Format.h"

namespace {

TEST(Format, SpecifiersUnderColombianSettings) {
  const rtl::FormatSettings co = rtltest::Colombia();
  // An index also moves the position for what follows: in "%1:s %0:s %s" the last specifier takes
  // argument 1, giving "b a b". A '*' takes the width from the arguments, so 4 and 7 give a 7
  // padded to four places. With %u, -1 wraps to 32 bits, 4294967295.
  const struct {
    const char* format;
    QVariantList args;
    const char* expected;
  } cases[] = {
      {"%d %%", {42}, "42 %"},
      {"%5d|%-5d|", {42, 42}, "   42|42   |"},
      {"%.3d", {7}, "007"},
      {"%d", {qlonglong(-20260000012345)}, "-20260000012345"},
      {"%s-%s", {"a", "b"}, "a-b"},
      {"%1:s %0:s %s", {"a", "b"}, "b a b"},
      {"%.3s", {"abcdef"}, "abc"},
      {"%*d", {4, 7}, "   7"},
      {"%.2f", {2.675}, "2,68"},
      {"%f", {-1.0}, "-1,00"},
      {"%.0f", {2.5}, "3"},
      {"%n", {1234567.891}, "1.234.567,89"},
      {"%m", {-1234.5}, "-$1.234,50"},
      {"%x %.4x", {255, 10}, "FF 000A"},
      {"%e", {12345.678}, "1,23456780000000E+004"},
      {"%.3e", {-0.000123}, "-1,23E-004"},
      {"%g", {0.5}, "0,5"},
      {"%.3g", {2.0 / 3}, "0,667"},
      {"%u", {-1}, "4294967295"},
      {"sin argumentos", {}, "sin argumentos"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    EXPECT_EQ(rtl::Format(QString::fromUtf8(c.format), c.args, co), QString::fromUtf8(c.expected));
  }
}

TEST(Format, MalformedOrMismatchedRaisesConvertError) {
  // Arguments are not converted to suit the specifier: 1.5 is refused by %d and the text "1" by
  // %f. A missing argument, an unknown letter and a specifier cut short, such as "%5", fail the
  // same way.
  const struct {
    const char* format;
    QVariantList args;
  } cases[] = {{"%d", {"x"}}, {"%d", {}},  {"%q", {1}},   {"%", {}},
               {"%d", {1.5}}, {"%5", {1}}, {"%f", {"1"}}, {"%s", {QVariant(QVariantList{1})}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    EXPECT_THROW(rtl::Format(QString::fromUtf8(c.format), c.args), rtl::EConvertError);
  }
  try {
    rtl::Format("%d", {"x"});
    // Reached only when nothing was thrown; without it a silent success would pass the test.
    FAIL() << "no exception";
  } catch (const rtl::EConvertError& e) {
    EXPECT_EQ(e.Message(), QString::fromUtf8("Formato '%d' inválido o incompatible con el argumento"));
  }
}

}  // namespace
