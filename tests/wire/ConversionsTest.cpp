// QVariant <-> wire conversions: every variant kind survives a round trip (Null and Unassigned
// stay apart, arrays keep their lower bound), civil date-times keep their clock reading in any
// time zone, and values that do not fit a field type are refused.
#include <gtest/gtest.h>

#include <ctime>

#include "rtl/Exceptions.h"
#include "rtl/Variants.h"
#include "wire/Conversions.h"

using namespace brivel;

TEST(WireConversions, VariantsSurviveTheRoundTrip) {
  // The byte array gets an explicit length because its literal holds a zero byte, and the last
  // case nests a list with a Null inside.
  const QVariant cases[] = {
      QVariant(42),
      QVariant(qlonglong(1) << 40),
      QVariant(-0.1),
      QVariant(true),
      QVariant(QStringLiteral("Ñandú \t con tildes")),
      QVariant(QByteArray("a\0b", 3)),
      QVariant(QVariantList{1, QStringLiteral("dos"), QVariantList{3.5, wire::NullVariant()}}),
  };
  for (const QVariant& v : cases) {
    SCOPED_TRACE(v.toString().toStdString());
    EXPECT_EQ(wire::FromWire(wire::ToWire(v)), v);
  }
  // Unassigned comes back as an invalid variant, while Null comes back valid but null. Merging the
  // two on the wire would break one of these checks.
  EXPECT_FALSE(wire::FromWire(wire::ToWire(QVariant())).isValid());
  const QVariant null = wire::FromWire(wire::ToWire(wire::NullVariant()));
  EXPECT_TRUE(null.isValid());
  EXPECT_TRUE(rtl::VarIsNull(null));
  // Two items from bound 1 give a high bound of 1 + 2 - 1 = 2. Sent as a plain list, the array
  // would come back with bounds 0 and 1.
  const QVariant bounded = QVariant::fromValue(rtl::VarArray{1, {QStringLiteral("a"), 2}});
  const QVariant back = wire::FromWire(wire::ToWire(bounded));
  EXPECT_EQ(rtl::VarArrayLowBound(back), 1);
  EXPECT_EQ(rtl::VarArrayHighBound(back), 2);
  EXPECT_EQ(rtl::VarArrayGet(back, 2).toInt(), 2);
}

TEST(WireConversions, CivilDateTimesKeepTheirClockReadingInAnyZone) {
  // qgetenv returns a null array when the variable is not set and an empty one when it is set to
  // nothing; the restore below relies on that difference.
  const QByteArray zone = qgetenv("TZ");
  qputenv("TZ", "Europe/Madrid");
  // The C library takes up a changed TZ through tzset, so it is called after the switch and again
  // after the restore.
  tzset();
  // 02:30 does not exist on that day in that zone; a civil value keeps it anyway.
  const QDateTime gap(QDate(2026, 3, 29), QTime(2, 30, 15, 250));
  const qint64 ms = wire::ToCivilMs(gap);
  // The remainder of a day is the clock reading itself, 9015250 ms for 02:30:15.250, with no zone
  // offset mixed in.
  EXPECT_EQ(ms % 86400000, ((2 * 60 + 30) * 60 + 15) * 1000 + 250);
  const QDateTime back = wire::FromCivilMs(ms);
  EXPECT_EQ(back.date(), QDate(2026, 3, 29));
  EXPECT_EQ(back.time(), QTime(2, 30, 15, 250));
  // This is day 0 of the date numbers and lies before 1970, yet it must come back as a real date.
  EXPECT_EQ(wire::FromValue(wire::ToValue(QDate(1899, 12, 30), wire::FT_DATE), wire::FT_DATE).toDate(),
            QDate(1899, 12, 30));
  EXPECT_EQ(wire::FromValue(wire::ToValue(QStringLiteral("2026-05-01 08:30:00"), wire::FT_DATETIME),
                            wire::FT_DATETIME)
                .toDateTime()
                .time(),
            QTime(8, 30));
  // TZ belongs to the whole process, so later tests would otherwise run in this zone. The checks
  // above are EXPECT and not ASSERT, so a failed one does not return before this point.
  if (zone.isNull()) {
    qunsetenv("TZ");
  } else {
    qputenv("TZ", zone);
  }
  tzset();
}

TEST(WireConversions, FieldValuesFollowTheFieldTypeOrAreRefused) {
  // A value is refused where it would lose meaning: 12.0 fits an integer field, 12.5 is not
  // rounded. Text numbers use a decimal point here, whatever the regional settings. A date field
  // does drop the time of day.
  struct Case {
    QVariant value;
    wire::FieldType type;
    QVariant expected;  // invalid: refused
  } cases[] = {
      {QStringLiteral(" 12 "), wire::FT_INTEGER, 12},
      {12.0, wire::FT_SMALLINT, 12},
      {-7, wire::FT_INTEGER, -7},
      {true, wire::FT_SMALLINT, 1},
      // SQLite keeps 64 bits in any integer column: a wide value is not cut to 32.
      {Q_INT64_C(123456789012345678), wire::FT_INTEGER, Q_INT64_C(123456789012345678)},
      {QStringLiteral("doce"), wire::FT_INTEGER, QVariant()},
      {12.5, wire::FT_INTEGER, QVariant()},
      {QStringLiteral("1.5"), wire::FT_FLOAT, 1.5},
      {QStringLiteral("1,5x"), wire::FT_FLOAT, QVariant()},
      {QStringLiteral("no es fecha"), wire::FT_DATETIME, QVariant()},
      {QStringLiteral("S"), wire::FT_BOOLEAN, true},
      {QStringLiteral("quizá"), wire::FT_BOOLEAN, QVariant()},
      {QDateTime(QDate(2026, 1, 2), QTime(10, 0)), wire::FT_DATE, QDate(2026, 1, 2)},
      {QStringLiteral("ABC"), wire::FT_FIXEDCHAR, QStringLiteral("ABC")},
      {QByteArray("\x01\x02"), wire::FT_BLOB, QByteArray("\x01\x02")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.toString().toStdString() + " / " + wire::FieldType_Name(c.type));
    if (!c.expected.isValid()) {
      EXPECT_THROW(wire::ToValue(c.value, c.type), rtl::EConvertError);
      continue;
    }
    // The value is read back with the same field type, since that type decides which QVariant
    // comes out.
    EXPECT_EQ(wire::FromValue(wire::ToValue(c.value, c.type), c.type), c.expected);
  }
  // Fields know only one empty state. Unassigned is written as null and comes back as Null, unlike
  // the ToWire round trip, which keeps the two apart.
  EXPECT_TRUE(wire::ToValue(QVariant(), wire::FT_INTEGER).is_null());
  EXPECT_TRUE(wire::ToValue(wire::NullVariant(), wire::FT_STRING).is_null());
  EXPECT_TRUE(rtl::VarIsNull(wire::FromValue(wire::ToValue(QVariant(), wire::FT_MEMO), wire::FT_MEMO)));
}
