// Compact rows keep every value of every type exactly, nulls included.
#include <gtest/gtest.h>

#include <QDateTime>
#include <cstring>
#include <string>

#include "platform/db/RowStore.h"

using brivel::db::RowStore;

namespace {

// Packs each row with Store, puts it in the store with Append and reads it back column by column
// through Layout().Value, which must give the same value and the same nullness.
TEST(RowStore, EveryTypeRoundTripsWithNullsAndWideTexts) {
  const std::vector<TFieldType> types = {
      TFieldType::ftString,   TFieldType::ftFixedChar, TFieldType::ftWideString, TFieldType::ftSmallint,
      TFieldType::ftInteger,  TFieldType::ftWord,      TFieldType::ftLargeint,   TFieldType::ftBoolean,
      TFieldType::ftFloat,    TFieldType::ftCurrency,  TFieldType::ftDate,       TFieldType::ftTime,
      TFieldType::ftDateTime, TFieldType::ftMemo,      TFieldType::ftBlob};
  RowStore store;
  store.Reset(types);
  // The values sit where a narrower path would show: -9007199254740993 is -(2^53 + 1), which a
  // double cannot hold, the clef takes two UTF-16 units, and a text of 70000 characters overflows
  // a 16-bit length. In the last row QString() and QByteArray() count as empty but not null,
  // because in Qt 6 a QVariant holding a null string is not itself null.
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
      // Conversion to text can blur bytes that are not valid UTF-8, such as 0xff, so blobs are
      // compared as raw bytes too.
      if (types[c] == TFieldType::ftBlob && !want.isNull()) {
        EXPECT_EQ(got.toByteArray(), want.toByteArray());
      }
    }
  }
  // Ids are stable across inserts and removals.
  const std::uint32_t second = store.Id(1);
  // The order goes from r0 r1 r2 to a new r2 followed by r0 r1 r2. Removing position 3 then drops
  // the original r2, which leaves r1, the row whose id was taken, at position 2.
  store.InsertAt(0, store.Row(2));
  store.Remove(3);
  EXPECT_EQ(store.IndexOf(second), 2u);
}

}  // namespace

// Values read in place from the wire are kept byte for byte as the QVariant path keeps them;
// a value whose kind does not fit its column is refused, so the caller takes the general path.
TEST(RowStore, RawValuesEncodeLikeTheirVariants) {
  using brivel::db::RawValue;
  using K = RawValue::Kind;
  auto integer = [](std::int64_t v) { return RawValue{K::Int, v}; };
  auto civil = [](std::int64_t ms) { return RawValue{K::CivilMs, ms}; };
  // The double has its own member, so it is assigned after the kind and not through the integer
  // that the two lambdas above fill.
  auto real = [](double v) {
    RawValue r{K::Float};
    r.real = v;
    return r;
  };
  // RawValue is given a pointer and a size, so the texts and the blob below must outlive the rows
  // built from them.
  static const std::string kTexts[] = {"Peña", "日本語 € 𝄞", "plain ascii text, longer than sixteen", ""};
  auto utf8 = [](const std::string& s) {
    RawValue r{K::Utf8};
    r.data = s.data();
    r.size = s.size();
    return r;
  };
  const QByteArray blob("\0\1\xff", 3);
  RawValue bytes{K::Bytes};
  bytes.data = blob.constData();
  bytes.size = static_cast<std::size_t>(blob.size());
  const std::vector<TFieldType> types = {
      TFieldType::ftString,   TFieldType::ftWideString, TFieldType::ftMemo,    TFieldType::ftFixedChar,
      TFieldType::ftSmallint, TFieldType::ftWord,       TFieldType::ftInteger, TFieldType::ftLargeint,
      TFieldType::ftFloat,    TFieldType::ftCurrency,   TFieldType::ftBoolean, TFieldType::ftDate,
      TFieldType::ftTime,     TFieldType::ftDateTime,   TFieldType::ftBlob};
  const qint64 day = 86400000;
  // Civil values count milliseconds from 1970-01-01: -2209161600000 is 25569 days earlier,
  // 1899-12-30, and the extra 5 ms must vanish in a date column; day - 1 is 23:59:59.999; -1 is
  // the last millisecond of 1969. The integer 7 in the currency column must encode like 7.0.
  const std::vector<std::pair<std::vector<RawValue>, std::vector<QVariant>>> rows = {
      {{utf8(kTexts[0]), utf8(kTexts[1]), utf8(kTexts[2]), utf8(kTexts[3]), integer(-32768), integer(65535),
        integer(-2147483647 - 1), integer(-9007199254740993LL), real(-1.5e300), integer(7),
        RawValue{K::Bool, 1}, civil(-2209161600000LL + 5), civil(day - 1), civil(-1), bytes},
       {QString::fromUtf8(kTexts[0].c_str()), QString::fromUtf8(kTexts[1].c_str()),
        QString::fromUtf8(kTexts[2].c_str()), QString(""), -32768, 65535, -2147483647 - 1,
        qlonglong(-9007199254740993LL), -1.5e300, 7.0, true, QDate(1899, 12, 30), QTime(23, 59, 59, 999),
        QDateTime(QDate(1969, 12, 31), QTime(23, 59, 59, 999)), blob}},
      {std::vector<RawValue>(types.size()), std::vector<QVariant>(types.size())},
  };
  RowStore raw, variant;
  raw.Reset(types);
  variant.Reset(types);
  for (const auto& [values, variants] : rows) {
    for (std::size_t c = 0; c < types.size(); ++c)
      ASSERT_TRUE(raw.Layout().Accepts(static_cast<int>(c), values[c])) << "column " << c;
    const auto a = raw.Store(values);
    const auto b = variant.Store(variants);
    // The sizes must agree before memcmp, which could otherwise read past the shorter row.
    ASSERT_EQ(raw.Layout().RowSize(a), variant.Layout().RowSize(b));
    EXPECT_EQ(std::memcmp(a, b, raw.Layout().RowSize(a)), 0);
    for (int c = 0; c < 4; ++c) {  // the texts read back as the UTF-8 they came in
      if (values[c].kind != K::Utf8) continue;
      // Starting with old content shows that Utf8 replaces the string instead of appending to it,
      // also for the empty text.
      std::string utf8 = "reused";
      raw.Layout().Utf8(a, c, utf8);
      EXPECT_EQ(utf8, std::string(values[c].data, values[c].size)) << "column " << c;
    }
  }
  // Some values lie just outside their column's range: 32768 for a smallint, -1 for a word, 2^31
  // for an integer, a full 86400000 ms for a time of day, and 253402300800000 ms, the first
  // instant of year 10000, for a date-time. Others have a kind the column does not take, such as
  // an integer for a boolean.
  const std::vector<std::pair<int, RawValue>> refused = {
      {4, integer(32768)}, {5, integer(-1)},       {6, integer(1LL << 31)}, {10, integer(1)},
      {11, integer(0)},    {12, civil(day)},       {12, civil(-1)},         {13, civil(253402300800000LL)},
      {0, integer(1)},     {6, utf8(kTexts[3])},   {14, utf8(kTexts[3])},   {0, bytes},
      {13, real(1.0)},     {8, RawValue{K::Bool}},
  };
  for (const auto& [col, value] : refused) EXPECT_FALSE(raw.Layout().Accepts(col, value)) << "column " << col;
}
