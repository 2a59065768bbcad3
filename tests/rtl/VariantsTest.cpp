/*
 * Fixes how a QVariant behaves as a variant: which kind it is, how arrays with their own lower
 * bound are read and written, what text it gives, and which conversions are refused. Null and
 * Unassigned are two separate states throughout, though both turn into empty text. Text depends on
 * regional settings, which are either passed to the call or set for the process before it. Refused
 * operations raise rtl::EConvertError.
 */
#include "RtlTestSupport.h"
#include "rtl/DateTimeFormat.h"
#include "rtl/Exceptions.h"
#include "rtl/Variants.h"

namespace {

using rtltest::Colombia;

TEST(Variants, NullEmptyAndArrayKinds) {
  // Null is a valid variant without a value, Unassigned an invalid one. A typed null, as a query
  // gives for an empty column, counts as Null, but a null QString is ordinary text. VarIsClear is
  // true for either state.
  const struct {
    const char* name;
    QVariant v;
    bool null, empty, array;
  } cases[] = {
      {"Unassigned", rtl::Unassigned(), false, true, false},
      {"Null", rtl::Null(), true, false, false},
      {"typed null from a query", QVariant(QMetaType::fromType<int>()), true, false, false},
      {"zero", QVariant(0), false, false, false},
      {"empty text", QVariant(QString()), false, false, false},
      {"list", QVariant(QVariantList{1, 2}), false, false, true},
      {"array", rtl::VarArrayCreate(1, 2), false, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(rtl::VarIsNull(c.v), c.null);
    EXPECT_EQ(rtl::VarIsEmpty(c.v), c.empty);
    EXPECT_EQ(rtl::VarIsClear(c.v), c.null || c.empty);
    EXPECT_EQ(rtl::VarIsArray(c.v), c.array);
  }
  EXPECT_TRUE(rtl::VarIsNumeric(QVariant(2.5)));
  EXPECT_TRUE(rtl::VarIsNumeric(QVariant(qlonglong(3))));
  // Neither a bool nor a typed null of a numeric type passes as a number.
  EXPECT_FALSE(rtl::VarIsNumeric(QVariant(true)));
  EXPECT_FALSE(rtl::VarIsNumeric(QVariant(QMetaType::fromType<double>())));
  EXPECT_TRUE(rtl::VarIsStr(QVariant(QStringLiteral("x"))));
}

TEST(Variants, ArraysWithLowerBounds) {
  QVariant a = rtl::VarArrayCreate(1, 3);
  EXPECT_EQ(rtl::VarArrayLowBound(a), 1);
  EXPECT_EQ(rtl::VarArrayHighBound(a), 3);
  rtl::VarArrayPut(a, 1, QStringLiteral("uno"));
  rtl::VarArrayPut(a, 3, 3);
  EXPECT_EQ(rtl::VarArrayGet(a, 1), QVariant(QStringLiteral("uno")));
  // An element that was never put reads as Unassigned, not as Null or 0.
  EXPECT_TRUE(rtl::VarIsEmpty(rtl::VarArrayGet(a, 2)));
  EXPECT_EQ(rtl::VarArrayGet(a, 3), QVariant(3));
  // Items are stored from position 0 beside the lower bound, so index 3 with bound 1 is the third
  // item.
  EXPECT_EQ(a.value<rtl::VarArray>(), (rtl::VarArray{1, {QStringLiteral("uno"), QVariant(), 3}}));

  QVariant list = QVariantList{10, 20};
  EXPECT_EQ(rtl::VarArrayLowBound(list), 0);
  EXPECT_EQ(rtl::VarArrayHighBound(list), 1);
  rtl::VarArrayPut(list, 1, 21);
  EXPECT_EQ(list, QVariant(QVariantList{10, 21}));  // a plain list stays a plain list

  const QVariant empty = rtl::VarArrayOf({});
  // The lower bound is 0 here, so a loop from low to high over an empty array runs zero times.
  EXPECT_EQ(rtl::VarArrayHighBound(empty), -1);
  EXPECT_EQ(rtl::VarArrayItems(rtl::VarArrayOf({1, 2})), (QVariantList{1, 2}));

  // Index 0 is refused as well, because this array runs from 1 to 3.
  for (int bad : {0, 4, -1}) EXPECT_THROW(rtl::VarArrayGet(a, bad), rtl::EConvertError) << bad;
  EXPECT_THROW(rtl::VarArrayPut(a, 4, 1), rtl::EConvertError);
  EXPECT_THROW(rtl::VarArrayLowBound(QVariant(5)), rtl::EConvertError);
  EXPECT_THROW(rtl::VarArrayCreate(3, 1), rtl::EConvertError);
  // VarArrayItems is the lenient one: a value that is no array gives an empty list, where
  // VarArrayLowBound throws.
  EXPECT_TRUE(rtl::VarArrayItems(QVariant(5)).isEmpty());
}

TEST(Variants, TextOfEveryKindUnderColombianSettings) {
  const QDate day(2026, 3, 5);
  // A float with no fraction is written with all its digits, without exponent or decimal sign, so
  // it reads the same as the int64. A date-time at midnight shows its date alone.
  const struct {
    const char* name;
    QVariant v;
    const char* text;
  } cases[] = {
      {"Null", rtl::Null(), ""},
      {"Unassigned", rtl::Unassigned(), ""},
      {"float", QVariant(1.5), "1,5"},
      {"integral float", QVariant(20260000012345.0), "20260000012345"},
      {"int64", QVariant(qlonglong(20260000012345)), "20260000012345"},
      {"integer", QVariant(-42), "-42"},
      {"bool", QVariant(true), "True"},
      {"text", QVariant(QStringLiteral("texto")), "texto"},
      {"date", QVariant(day), "05/03/2026"},
      {"midnight", QVariant(rtl::CivilDateTime(day)), "05/03/2026"},
      {"date-time", QVariant(rtl::CivilDateTime(day, QTime(14, 7, 9))), "05/03/2026 14:07:09"},
      {"time", QVariant(QTime(8, 5, 0)), "08:05:00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(rtl::VarToStr(c.v, Colombia()), QString::fromUtf8(c.text));
  }
  EXPECT_THROW(rtl::VarToStr(rtl::VarArrayOf({1})), rtl::EConvertError);
  EXPECT_EQ(rtl::VarToStrDef(rtl::Null(), "nulo"), "nulo");
}

TEST(Variants, ConversionsRaiseConvertErrors) {
  // The conversions below take no settings argument, so the Colombian ones are put in place for
  // the process first; "1,5" is 1.5 only under a decimal comma.
  rtltest::ProcessSettingsGuard guard(Colombia());
  EXPECT_EQ(rtl::VarToInt(QVariant(QStringLiteral(" 12 "))), 12);
  // The half is rounded up; truncation or rounding to the even neighbour would give 2.
  EXPECT_EQ(rtl::VarToInt(QVariant(2.5)), 3);
  EXPECT_EQ(rtl::VarToInt64(QVariant(20260000012345.0)), 20260000012345);
  EXPECT_DOUBLE_EQ(rtl::VarToFloat(QVariant(QStringLiteral("1,5"))), 1.5);
  // Date numbers count days from 1899-12-30, which makes 2026-03-05 day 46086; the fraction is the
  // part of the day, so .5 is noon.
  EXPECT_DOUBLE_EQ(rtl::VarToFloat(QVariant(QDate(2026, 3, 5))), 46086);
  EXPECT_TRUE(rtl::VarToBool(QVariant(QStringLiteral("true"))));
  EXPECT_FALSE(rtl::VarToBool(QVariant(0)));
  EXPECT_EQ(rtl::VarToDateTime(QVariant(QStringLiteral("05/03/2026 14:07"))),
            rtl::CivilDateTime(QDate(2026, 3, 5), QTime(14, 7)));
  EXPECT_EQ(rtl::VarToDateTime(QVariant(46086.5)), rtl::CivilDateTime(QDate(2026, 3, 5), QTime(12, 0)));

  // 3e10 is a whole number but exceeds the 32-bit limit of 2147483647, so it is refused, not
  // wrapped.
  const QVariant bad[] = {rtl::Null(),
                          rtl::Unassigned(),
                          QVariant(QStringLiteral("abc")),
                          QVariant(3e10),
                          rtl::VarArrayOf({1}),
                          QVariant(QStringLiteral("1.5")),
                          QVariant(QMetaType::fromType<int>())};
  for (const QVariant& v : bad) {
    // typeName() is a null pointer for an invalid variant such as Unassigned, hence the substitute
    // text.
    SCOPED_TRACE(v.typeName() ? v.typeName() : "invalid");
    EXPECT_THROW(rtl::VarToInt(v), rtl::EConvertError);
  }
  EXPECT_THROW(rtl::VarToFloat(QVariant(QStringLiteral("1.5"))), rtl::EConvertError);
  EXPECT_THROW(rtl::VarToBool(QVariant(QStringLiteral("quizá"))), rtl::EConvertError);
  EXPECT_THROW(rtl::VarToDateTime(QVariant(QStringLiteral("31/02/2026"))), rtl::EConvertError);
  // EXPECT_THROW would check only the type; the catch is needed to compare the message, which
  // names both the source and the target type.
  try {
    rtl::VarToInt(rtl::Null());
    FAIL() << "no exception";
  } catch (const rtl::EConvertError& e) {
    EXPECT_EQ(e.Message(), "No se puede convertir una variante de tipo (Null) en tipo (Integer)");
  }
}

}  // namespace
