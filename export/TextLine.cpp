/*
 * Builds one output line by walking the chosen fields and turning each value into Windows-1252
 * bytes. A value comes from the row store when its reader is available and through the field
 * otherwise, and each type then takes its own formatting path. Date and time texts are cached as
 * finished bytes, so a repeated day or clock time costs a lookup instead of formatting and
 * conversion.
 */
#include "export/TextLine.h"

#include <type_traits>

#include "platform/db/CivilTime.h"
#include "rtl/DateTimeFormat.h"
#include "rtl/NumberFormat.h"

namespace {

// Caches stay bounded on exports whose every row holds another day or time.
constexpr int kMaxCached = 65536;

}  // namespace

namespace {

// Units below 0x80 and from 0xA0 to 0xFF have the same value in the code page. The rest are
// searched in the table, whose index is the offset from 0x80: U+2013 stands at index 22 and
// becomes 0x96.
char ToWindows1252(char16_t u) {
  // 0x80-0x9F of the code page; 0 marks the five positions it leaves undefined.
  static const char16_t kHigh[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                     0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                     0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                     0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
  if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) return static_cast<char>(u);
  for (int i = 0; i < 32; ++i)
    if (kHigh[i] != 0 && kHigh[i] == u) return static_cast<char>(0x80 + i);
  return '?';
}

void AppendUtf16(QStringView text, QByteArray& out) {
  const qsizetype start = out.size();
  out.resize(start + text.size());
  char* dst = out.data() + start;
  for (const QChar c : text) *dst++ = ToWindows1252(c.unicode());
}

// Latin-1 is the code page but for 0x80-0x9F, which it leaves to control characters.
void AppendLatin1(QLatin1StringView text, QByteArray& out) {
  const qsizetype start = out.size();
  out.append(text.data(), text.size());
  // Copied as it is, a control character such as 0x85 would read as an ellipsis in the code page.
  for (char* c = out.data() + start; c != out.data() + out.size(); ++c)
    if (static_cast<unsigned char>(*c) >= 0x80 && static_cast<unsigned char>(*c) < 0xA0) *c = '?';
}

}  // namespace

void AppendWindows1252(QAnyStringView text, QByteArray& out) {
  text.visit([&](auto view) {
    using View = decltype(view);
    // The view's type is known at compile time in each instantiation, so Latin-1 and UTF-16 text
    // avoid a temporary string; the remaining kind, UTF-8, is converted to UTF-16 first.
    if constexpr (std::is_same_v<View, QLatin1StringView>)
      AppendLatin1(view, out);
    else if constexpr (std::is_same_v<View, QStringView>)
      AppendUtf16(view, out);
    else
      AppendUtf16(view.toString(), out);
  });
}

TextLine::TextLine(const TDataSet& dataSet, std::vector<const TField*> fields) : fields_(std::move(fields)) {
  // The readers are built from fields_, since the parameter has already been moved from, and in
  // the same order, so one index serves both vectors.
  for (const TField* f : fields_) raws_.emplace_back(dataSet, *f);
}

// The reference points into the hash and may be invalidated by the next insertion, so the caller
// copies the bytes at once. A full cache is emptied as a whole and fills again.
const QByteArray& TextLine::DateText(std::int64_t day) {
  auto found = dates_.find(day);
  if (found != dates_.end()) return *found;
  if (dates_.size() >= kMaxCached) dates_.clear();
  QByteArray bytes;
  AppendWindows1252(rtl::DateToStr(brivel::db::FromCivilDays(static_cast<std::int32_t>(day))), bytes);
  return *dates_.insert(day, bytes);
}

const QByteArray& TextLine::TimeText(std::int64_t ms) {
  auto found = times_.find(ms);
  if (found != times_.end()) return *found;
  if (times_.size() >= kMaxCached) times_.clear();
  QByteArray bytes;
  AppendWindows1252(rtl::TimeToStr(QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms))), bytes);
  return *times_.insert(ms, bytes);
}

void TextLine::AppendField(std::size_t index, QByteArray& out) {
  const RawFieldAccess& raw = raws_[index];
  // Calculated fields and rows without stored data take this way.
  if (!raw.Available()) {
    AppendWindows1252(fields_[index]->AsStringView(), out);
    return;
  }
  // A null writes nothing, but Append still puts the TABs around it, so later columns keep their
  // place.
  if (raw.IsNull()) return;
  switch (raw.Type()) {
    case TFieldType::ftString:
    case TFieldType::ftFixedChar:
    case TFieldType::ftWideString:
    case TFieldType::ftMemo:
      AppendWindows1252(fields_[index]->AsStringView(), out);
      return;
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftWord:
    case TFieldType::ftLargeint:
      // Plain digits and a minus sign are the same bytes in the code page and need no conversion.
      out += QByteArray::number(static_cast<qlonglong>(raw.Int()));
      return;
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
      AppendWindows1252(rtl::FloatToStr(raw.Float()), out);
      return;
    case TFieldType::ftDate:
    case TFieldType::ftTime:
    case TFieldType::ftDateTime: {
      std::int64_t day = 0, ms = 0;
      raw.DayAndMs(day, ms);
      if (raw.Type() == TFieldType::ftTime) {
        out += TimeText(ms);
        return;
      }
      // As DateTimeToStr writes it: the date, and the time unless it is midnight.
      out += DateText(day);
      // ms is 0 exactly at midnight, so such a date-time is written like a date alone.
      if (raw.Type() == TFieldType::ftDateTime && ms != 0) {
        out += ' ';
        out += TimeText(ms);
      }
      return;
    }
    default:
      AppendWindows1252(fields_[index]->AsStringView(), out);
  }
}

void TextLine::Append(QByteArray& out) {
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    // The separator goes before each field but the first: "A", a null and 7 give A, two TABs and
    // 7.
    if (i > 0) out += '\t';
    AppendField(i, out);
  }
}
