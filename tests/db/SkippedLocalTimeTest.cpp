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
  // The count of milliseconds must survive the way to a QDateTime and back, with no shift by the
  // hour the zone skips.
  const std::int64_t ms = brivel::db::CivilMs(gap);
  EXPECT_EQ(brivel::db::CivilMs(brivel::db::FromCivilMs(ms)), ms);
  EXPECT_TRUE(brivel::db::FromCivilMs(ms).isValid());

  TClientDataSet ds;
  ds.SetName(QStringLiteral("CdsHoras"));
  ds.FieldDefs() = {{QStringLiteral("COD"), TFieldType::ftInteger},
                    {QStringLiteral("HORA"), TFieldType::ftDateTime}};
  ds.CreateDataSet();
  TField* hora = ds.FieldByName(QStringLiteral("HORA"));
  // The same moment goes in once as a QDateTime and once as ISO text, so both ways into SetValue
  // are held to one result.
  const QVariant written[] = {gap, QStringLiteral("2026-03-29T02:30:00")};
  for (int i = 0; i < 2; ++i) {
    ds.Append();
    ds.FieldByName(QStringLiteral("COD"))->SetAsInteger(i);
    hora->SetValue(written[i]);
    ds.Post();
  }
  // Runs on the dataset in memory and again on the one loaded from XML. The final Locate also
  // fails on a dataset that came back without rows, which the loop alone would pass.
  auto check = [&](TClientDataSet& d) {
    TField* f = d.FieldByName(QStringLiteral("HORA"));
    for (d.First(); !d.Eof(); d.Next()) {
      SCOPED_TRACE(d.RecNo());
      EXPECT_TRUE(f->AsDateTime().isValid());
      EXPECT_EQ(f->AsDateTime().date(), QDate(2026, 3, 29));
      EXPECT_EQ(f->AsDateTime().time(), QTime(2, 30));
      // In this format nn stands for minutes.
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

}  // namespace
