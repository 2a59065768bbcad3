// Runs with TZ=America/New_York: 2026-03-08 02:30 does not exist on that zone's clocks and
// 2026-11-01 01:30 comes twice, yet a civil date-time read from data may hold either and must
// still show and convert as written.
#include "RtlTestSupport.h"
#include "rtl/DateTimeFormat.h"

namespace {

TEST(CivilDateTime, WallClockTimeTheLocalZoneSkips) {
  const QDateTime gap = rtl::CivilDateTime(QDate(2026, 3, 8), QTime(2, 30));
  EXPECT_EQ(rtl::FormatDateTime("yyyy-mm-dd hh:nn", gap, rtltest::Colombia()), "2026-03-08 02:30");
  const double number = rtl::DateTimeToFloat(gap);
  EXPECT_DOUBLE_EQ(number, 46089 + 2.5 / 24);
  const QDateTime back = rtl::FloatToDateTime(number);
  EXPECT_EQ(back.date(), QDate(2026, 3, 8));
  EXPECT_EQ(back.time(), QTime(2, 30));
}

// The hour the clocks skip (2026-03-08) and the one they repeat (2026-11-01) keep their parts through
// every text and number conversion.
TEST(CivilDateTime, SkippedAndRepeatedHoursKeepTheirParts) {
  const struct {
    QDate date;
    QTime time;
    const char* text;
  } cases[] = {
      {{2026, 3, 8}, {2, 0, 0}, "08/03/2026 02:00:00"},
      {{2026, 3, 8}, {2, 59, 59}, "08/03/2026 02:59:59"},
      {{2026, 11, 1}, {1, 0, 0}, "01/11/2026 01:00:00"},
      {{2026, 11, 1}, {1, 30, 15}, "01/11/2026 01:30:15"},
      {{2026, 11, 1}, {1, 59, 59}, "01/11/2026 01:59:59"},
      {{2026, 11, 1}, {2, 0, 0}, "01/11/2026 02:00:00"},
  };
  const rtl::FormatSettings fs = rtltest::Colombia();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const QDateTime value = rtl::CivilDateTime(c.date, c.time);
    EXPECT_EQ(rtl::DateTimeToStr(value, fs), QString::fromLatin1(c.text));
    EXPECT_EQ(rtl::FormatDateTime(QStringLiteral("c"), c.date, c.time, fs), QString::fromLatin1(c.text));
    EXPECT_EQ(rtl::DateToStr(c.date, fs) + u' ' + rtl::TimeToStr(c.time, fs), QString::fromLatin1(c.text));
    EXPECT_EQ(rtl::StrToDateTime(QString::fromLatin1(c.text), fs), value);
    const QDateTime back = rtl::FloatToDateTime(rtl::DateTimeToFloat(value));
    EXPECT_EQ(back.date(), c.date);
    EXPECT_EQ(back.time(), c.time);
  }
}

}  // namespace
