/*
 * Gives QString's 0-based calls a 1-based face: an index loses one on the way in and a found
 * position gains one on the way out. Splitting and joining mirror each other, since
 * JoinDelimitedText sends through QuotedStr the items that SplitDelimitedText would otherwise cut
 * or drop. With the default characters a list therefore survives the round trip, provided both
 * calls get the same strictDelimiter. No state is kept between calls.
 */
#include "rtl/StringUtils.h"

namespace rtl {
namespace {

bool IsBlank(QChar c) {
  return c.unicode() <= u' ';
}

// The guards come first because indexOf counts a negative start from the end and finds an empty
// sub anywhere. A miss is -1, so adding one yields 0. Finding "b" in "abcb" from offset 3 searches
// from index 2, hits index 3 and returns 4.
int Find(const QString& sub, const QString& s, int offset, Qt::CaseSensitivity cs) {
  if (sub.isEmpty() || offset < 1 || offset > s.size()) return 0;
  return int(s.indexOf(sub, offset - 1, cs)) + 1;
}

}  // namespace

int Pos(const QString& sub, const QString& s, int offset) {
  return Find(sub, s, offset, Qt::CaseSensitive);
}

int PosText(const QString& sub, const QString& s, int offset) {
  return Find(sub, s, offset, Qt::CaseInsensitive);
}

// An empty sub counts as contained here, whereas Pos and PosText return 0 for it.
bool ContainsText(const QString& s, const QString& sub) {
  return s.contains(sub, Qt::CaseInsensitive);
}
bool StartsText(const QString& prefix, const QString& s) {
  return s.startsWith(prefix, Qt::CaseInsensitive);
}
bool EndsText(const QString& suffix, const QString& s) {
  return s.endsWith(suffix, Qt::CaseInsensitive);
}
bool SameText(const QString& a, const QString& b) {
  return a.compare(b, Qt::CaseInsensitive) == 0;
}
int CompareText(const QString& a, const QString& b) {
  return a.compare(b, Qt::CaseInsensitive);
}

QString StringReplace(const QString& s, const QString& oldPattern, const QString& newPattern,
                      ReplaceFlags flags) {
  // An empty pattern matches with length zero, so under ReplaceAll the loop below would stay at
  // one place for ever.
  if (oldPattern.isEmpty()) return s;
  const auto cs = flags.testFlag(ReplaceFlag::IgnoreCase) ? Qt::CaseInsensitive : Qt::CaseSensitive;
  QString result;
  qsizetype from = 0;
  while (true) {
    const qsizetype at = s.indexOf(oldPattern, from, cs);
    if (at < 0) break;
    result += QStringView(s).mid(from, at - from);
    result += newPattern;
    // Moves on in s, not in result, so inserted text is not matched: replacing all "aa" by "a" in
    // "aaa" gives "aa".
    from = at + oldPattern.size();
    if (!flags.testFlag(ReplaceFlag::ReplaceAll)) break;
  }
  result += QStringView(s).mid(from);
  return result;
}

QString TrimLeft(const QString& s) {
  qsizetype i = 0;
  while (i < s.size() && IsBlank(s[i])) ++i;
  return s.mid(i);
}

QString TrimRight(const QString& s) {
  qsizetype n = s.size();
  while (n > 0 && IsBlank(s[n - 1])) --n;
  return s.left(n);
}

QString Trim(const QString& s) {
  return TrimLeft(TrimRight(s));
}
QString UpperCase(const QString& s) {
  return s.toUpper();
}
QString LowerCase(const QString& s) {
  return s.toLower();
}

QString QuotedStr(const QString& s, QChar quote) {
  QString doubled = s;
  doubled.replace(quote, QString(2, quote));
  return quote + doubled + quote;
}

QString DequotedStr(const QString& s, QChar quote) {
  if (s.isEmpty() || s[0] != quote) return s;
  QString result;
  qsizetype i = 1;
  while (i < s.size()) {
    if (s[i] == quote) {
      // A doubled quote stands for one character and does not end the text.
      if (i + 1 < s.size() && s[i + 1] == quote) {
        result += quote;
        i += 2;
        continue;
      }
      return result;  // closing quote; anything after it is dropped
    }
    result += s[i++];
  }
  // Reached when the closing quote is absent: 'ab without its end still gives ab.
  return result;
}

QString Copy(const QString& s, int index, int count) {
  // Raising the index does not shorten count: Copy("abc", -1, 2) gives "ab".
  if (index < 1) index = 1;
  if (count <= 0 || index > s.size()) return {};
  return s.mid(index - 1, count);
}

// The test on count matters because QString::left returns the whole string for a negative length.
QString LeftStr(const QString& s, int count) {
  return count <= 0 ? QString() : s.left(count);
}
QString RightStr(const QString& s, int count) {
  return count <= 0 ? QString() : s.right(count);
}
QString StringOfChar(QChar c, int count) {
  return count <= 0 ? QString() : QString(count, c);
}

QStringList SplitDelimitedText(const QString& text, QChar delimiter, QChar quote, bool strictDelimiter) {
  QStringList items;
  const qsizetype n = text.size();
  qsizetype i = 0;
  auto skipBlanks = [&] {
    while (!strictDelimiter && i < n && IsBlank(text[i])) ++i;
  };
  skipBlanks();
  // Each pass adds one item. Without strictDelimiter, "a b,,c" gives a, b, an empty item and c.
  while (i < n) {
    QString item;
    if (text[i] == quote) {
      ++i;
      // Blanks and delimiters are ordinary characters in here, and an unclosed quote takes the
      // rest of the text.
      while (i < n) {
        if (text[i] == quote) {
          if (i + 1 < n && text[i + 1] == quote) {
            item += quote;
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        item += text[i++];
      }
    } else {
      const qsizetype start = i;
      while (i < n && text[i] != delimiter && (strictDelimiter || !IsBlank(text[i]))) ++i;
      item = text.mid(start, i - start);
    }
    items << item;
    skipBlanks();
    if (i < n && text[i] == delimiter) {
      ++i;
      if (i == n) items << QString();  // a trailing delimiter ends with an empty item
      skipBlanks();
    }
  }
  return items;
}

QString JoinDelimitedText(const QStringList& items, QChar delimiter, QChar quote, bool strictDelimiter) {
  QString text;
  for (qsizetype k = 0; k < items.size(); ++k) {
    const QString& item = items[k];
    // Unquoted, a list of one empty item would join to "" and be read back as no items.
    bool quoteIt = item.isEmpty();
    for (QChar c : item) {
      if (c == delimiter || c == quote || (!strictDelimiter && IsBlank(c))) quoteIt = true;
    }
    if (k > 0) text += delimiter;
    text += quoteIt ? QuotedStr(item, quote) : item;
  }
  return text;
}

QStringList CommaTextToList(const QString& text) {
  return SplitDelimitedText(text);
}
QString ListToCommaText(const QStringList& items) {
  return JoinDelimitedText(items);
}

}  // namespace rtl
