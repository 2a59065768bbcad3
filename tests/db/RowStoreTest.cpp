// Compact rows keep every value of every type exactly, nulls included.
#include <gtest/gtest.h>

#include <QDateTime>

#include "platform/db/RowStore.h"

using brivel::db::RowStore;

namespace {

TEST(RowStore, EveryTypeRoundTripsWithNullsAndWideTexts) {
  const std::vector<TFieldType> types = {
      TFieldType::ftString,   TFieldType::ftFixedChar, TFieldType::ftWideString, TFieldType::ftSmallint,
      TFieldType::ftInteger,  TFieldType::ftWord,      TFieldType::ftLargeint,   TFieldType::ftBoolean,
      TFieldType::ftFloat,    TFieldType::ftCurrency,  TFieldType::ftDate,       TFieldType::ftTime,
      TFieldType::ftDateTime, TFieldType::ftMemo,      TFieldType::ftBlob};
  RowStore store;
  store.Reset(types);
  const std::vector<std::vector<QVariant>> rows = {
      {QStringLiteral("Peña"), QStringLiteral("AB      "), QStringLiteral("日本語 € 𝄞"), -32768,
       -2147483647 - 1, 65535, qlonglong(-9007199254740993LL), true, -1.5e300, 1234.5678, QDate(1899, 12, 30),
       QTime(23, 59, 59, 999), QDateTime(QDate(2026, 3, 29), QTime(2, 30)), QString(70000, u'x'),
       QByteArray("\0\1\2\xff", 4)},
      std::vector<QVariant>(types.size()),  // all null
      {QString(), QStringLiteral(""), QStringLiteral("a"), 0, 0, 0, qlonglong(0), false, 0.0, 0.0,
       QDate(1, 1, 1), QTime(0, 0), QDateTime(QDate(1960, 1, 1), QTime(0, 0)), QStringLiteral("\n\t"),
       QByteArray()},
  };
  for (const auto& r : rows) store.Append(store.Store(r));
  ASSERT_EQ(store.Count(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    for (std::size_t c = 0; c < types.size(); ++c) {
      SCOPED_TRACE(testing::Message() << "row " << i << " column " << c);
      const QVariant got = store.Layout().Value(store.Row(i), static_cast<int>(c));
      const QVariant& want = rows[i][c];
      EXPECT_EQ(got.isNull(), want.isNull());
      if (want.typeId() == QMetaType::QDateTime) {
        // A civil value is its parts; Qt may hold them as UTC where the zone skips them.
        EXPECT_EQ(got.toDateTime().date(), want.toDateTime().date());
        EXPECT_EQ(got.toDateTime().time(), want.toDateTime().time());
      } else if (!want.isNull()) {
        EXPECT_EQ(got.toString(), want.toString());
      }
      if (types[c] == TFieldType::ftBlob && !want.isNull()) EXPECT_EQ(got.toByteArray(), want.toByteArray());
    }
  }
  // Ids are stable across inserts and removals.
  const std::uint32_t second = store.Id(1);
  store.InsertAt(0, store.Row(2));
  store.Remove(3);
  EXPECT_EQ(store.IndexOf(second), 2u);
}

}  // namespace
