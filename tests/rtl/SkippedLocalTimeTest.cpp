// Runs with TZ=America/New_York: 2026-03-08 02:30 does not exist on that zone's clocks, yet a civil
// date-time read from data may hold it and must still show and convert as written.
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

}  // namespace
