// Runs with TZ=Europe/Madrid: 2026-03-29 02:30 does not exist on that zone's clocks, yet a civil
// date-time in data may hold it and must be stored, read, shown, searched and saved as written.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "platform/db/CivilTime.h"
#include "platform/db/TClientDataSet.h"
#include "rtl/DateTimeFormat.h"

namespace {

TEST(CivilDateTimeInDataSet, WallClockTimeTheLocalZoneSkips) {
  const QDateTime gap = rtl::CivilDateTime(QDate(2026, 3, 29), QTime(2, 30));
  const std::int64_t ms = brivel::db::CivilMs(gap);
  EXPECT_EQ(brivel::db::CivilMs(brivel::db::FromCivilMs(ms)), ms);
  EXPECT_TRUE(brivel::db::FromCivilMs(ms).isValid());

  TClientDataSet ds;
  ds.SetName(QStringLiteral("CdsHoras"));
  ds.FieldDefs() = {{QStringLiteral("COD"), TFieldType::ftInteger},
                    {QStringLiteral("HORA"), TFieldType::ftDateTime}};
  ds.CreateDataSet();
  TField* hora = ds.FieldByName(QStringLiteral("HORA"));
  // The same clock time goes in once as a QDateTime and once as ISO text, since both routes must
  // store it alike.
  const QVariant written[] = {gap, QStringLiteral("2026-03-29T02:30:00")};
  for (int i = 0; i < 2; ++i) {
    ds.Append();
    ds.FieldByName(QStringLiteral("COD"))->SetAsInteger(i);
    hora->SetValue(written[i]);
    ds.Post();
  }
  // Runs on the dataset in memory and on the copy loaded from file. The field is looked up again
  // for each dataset, as hora belongs to ds.
  auto check = [&](TClientDataSet& d) {
    TField* f = d.FieldByName(QStringLiteral("HORA"));
    for (d.First(); !d.Eof(); d.Next()) {
      SCOPED_TRACE(d.RecNo());
      EXPECT_TRUE(f->AsDateTime().isValid());
      EXPECT_EQ(f->AsDateTime().date(), QDate(2026, 3, 29));
      // A conversion through the local zone could move 02:30 out of the skipped hour, so the time
      // is compared with what was written, not with another converted value.
      EXPECT_EQ(f->AsDateTime().time(), QTime(2, 30));
      EXPECT_EQ(rtl::FormatDateTime(QStringLiteral("hh:nn"), f->AsDateTime()), QStringLiteral("02:30"));
    }
    EXPECT_TRUE(d.Locate(QStringLiteral("HORA"), gap));
  };
  check(ds);

  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("horas.xml"));
  ds.SaveToFile(file);
  TClientDataSet loaded;
  loaded.LoadFromFile(file);
  check(loaded);
}

// Around both changes (02:00-03:00 skipped on 2026-03-29, repeated on 2026-10-25) the stored
// milliseconds, the field's date-time and its text all keep the clock time as written.
TEST(CivilDateTimeInDataSet, BothDaylightSavingChangesKeepTheClockTime) {
  // The values sit on the edges of both changes: 02:00 is the first skipped moment in March and
  // 03:00 the first after it, while 02:00 to 02:59:59 in October happens twice.
  const QDateTime cases[] = {
      rtl::CivilDateTime(QDate(2026, 3, 29), QTime(1, 59, 59)),
      rtl::CivilDateTime(QDate(2026, 3, 29), QTime(2, 0)),
      rtl::CivilDateTime(QDate(2026, 3, 29), QTime(3, 0)),
      rtl::CivilDateTime(QDate(2026, 10, 25), QTime(1, 59, 59)),
      rtl::CivilDateTime(QDate(2026, 10, 25), QTime(2, 0)),
      rtl::CivilDateTime(QDate(2026, 10, 25), QTime(2, 30, 15)),
      rtl::CivilDateTime(QDate(2026, 10, 25), QTime(2, 59, 59)),
      rtl::CivilDateTime(QDate(2026, 10, 25), QTime(3, 0)),
  };
  TClientDataSet ds;
  ds.SetName(QStringLiteral("CdsCambios"));
  ds.FieldDefs() = {{QStringLiteral("HORA"), TFieldType::ftDateTime}};
  ds.CreateDataSet();
  TField* hora = ds.FieldByName(QStringLiteral("HORA"));
  for (const QDateTime& value : cases) {
    ds.Append();
    hora->SetValue(value);
    ds.Post();
  }
  ds.First();
  // Walks the records in step with cases, which works because they were appended in that order;
  // the Next at the end of the loop keeps the two aligned.
  for (const QDateTime& value : cases) {
    SCOPED_TRACE(value.toString(Qt::ISODate).toStdString());
    const std::int64_t ms = brivel::db::CivilMs(value);
    // 86,400,000 is the number of milliseconds in a day, so the remainder is the time of day with
    // no zone offset in it. For 02:30:15 it is 9,015,000.
    EXPECT_EQ(ms % 86400000, value.time().msecsSinceStartOfDay());
    EXPECT_EQ(brivel::db::CivilMs(brivel::db::FromCivilMs(ms)), ms);
    EXPECT_EQ(hora->AsDateTime().date(), value.date());
    EXPECT_EQ(hora->AsDateTime().time(), value.time());
    EXPECT_EQ(hora->AsString(), rtl::DateTimeToStr(value));
    // Both patterns ask for the same text in different notations: minutes are nn for
    // FormatDateTime and mm for Qt, which writes months as MM.
    EXPECT_EQ(rtl::FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn:ss"), hora->AsDateTime()),
              value.toString(u"yyyy-MM-dd HH:mm:ss"));
    ds.Next();
  }
}

}  // namespace
