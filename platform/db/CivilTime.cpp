/*
 * Converts between Qt dates and plain day or millisecond counts by Julian day arithmetic, with no
 * time zone involved.
 */
#include "platform/db/CivilTime.h"

#include "rtl/DateTimeFormat.h"

namespace brivel::db {
namespace {
constexpr std::int64_t kMsPerDay = 86400000;
const qint64 kEpochJulian = QDate(1970, 1, 1).toJulianDay();
}  // namespace

std::int32_t CivilDays(const QDate& date) {
  return static_cast<std::int32_t>(date.toJulianDay() - kEpochJulian);
}

QDate FromCivilDays(std::int32_t days) {
  return QDate::fromJulianDay(days + kEpochJulian);
}

std::int64_t CivilMs(const QDateTime& value) {
  return CivilDays(value.date()) * kMsPerDay + value.time().msecsSinceStartOfDay();
}

QDateTime FromCivilMs(std::int64_t ms) {
  std::int64_t days = ms / kMsPerDay;
  std::int64_t rest = ms % kMsPerDay;
  // Division truncates toward zero, so times before 1970 are shifted: -1 gives day 0, rest -1,
  // then day -1, rest 86399999 (1969-12-31 23:59:59.999).
  if (rest < 0) {
    rest += kMsPerDay;
    --days;
  }
  return rtl::CivilDateTime(FromCivilDays(static_cast<std::int32_t>(days)),
                            QTime::fromMSecsSinceStartOfDay(static_cast<int>(rest)));
}

}  // namespace brivel::db
