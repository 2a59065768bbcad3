// The zone pinned for the process reads as the same zone the C library and Qt find without TZ.
#include <QDateTime>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "RtlTestSupport.h"
#include "rtl/LocalZone.h"

namespace {

// Four local times that pull zones apart: winter and summer of 2026 expose daylight saving, 1969
// falls before the Unix epoch, and 02:30 on 25 October 2026 occurs twice in central Europe, as
// clocks go back that night.
std::vector<int> Offsets() {
  std::vector<int> offsets;
  for (const QDateTime& t :
       {QDateTime(QDate(2026, 1, 15), QTime(12, 0)), QDateTime(QDate(2026, 7, 15), QTime(12, 0)),
        QDateTime(QDate(1969, 7, 20), QTime(20, 17)), QDateTime(QDate(2026, 10, 25), QTime(2, 30))})
    offsets.push_back(t.offsetFromUtc());
  return offsets;
}

TEST(LocalZone, PinsTheMachineZoneOnlyWhenTzIsUnset) {
  const QByteArray saved = qgetenv("TZ");
  const bool hadTz = qEnvironmentVariableIsSet("TZ");
  // tzset() makes the C library drop the zone it had read from TZ, so the offsets below are the
  // machine's own.
  qunsetenv("TZ");
  tzset();
  const std::vector<int> machine = Offsets();
  EXPECT_TRUE(rtl::ReadLocalZoneOnce());
  EXPECT_EQ(qgetenv("TZ"), QByteArray(":/etc/localtime"));
  EXPECT_EQ(Offsets(), machine);

  // A TZ that is already set wins: the call returns false and leaves the value alone.
  qputenv("TZ", "Europe/Madrid");
  EXPECT_FALSE(rtl::ReadLocalZoneOnce());
  EXPECT_EQ(qgetenv("TZ"), QByteArray("Europe/Madrid"));

  if (hadTz)
    qputenv("TZ", saved);
  else
    qunsetenv("TZ");
  tzset();
}

}  // namespace
