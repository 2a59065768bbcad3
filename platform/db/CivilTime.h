#pragma once
// Civil date-times (no zone) as milliseconds since 1970-01-01 00:00, the form the rows and the
// wire keep them in. The conversion uses only the date and clock parts, never a time zone.

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <cstdint>

namespace brivel::db {

std::int64_t CivilMs(const QDateTime& value);
QDateTime FromCivilMs(std::int64_t ms);
std::int32_t CivilDays(const QDate& date);
QDate FromCivilDays(std::int32_t days);

}  // namespace brivel::db
