/*
 * Masks a message in one left-to-right scan and turns the result back into a LIKE pattern. At each
 * position NormalizeCauseInto tries quoted text, GUID, path, date and number in that order, and
 * copies the character when none fits; the helpers return the length they matched, with 0 meaning
 * no match. CausePattern recognises the very mask strings that the scan writes, so both must keep
 * using the constants below. LikeMatches evaluates such a pattern in memory, without a query.
 */
#include "module/FailureCause.h"

namespace brivel::failures {
namespace {

const QString kNumero = QStringLiteral("<n>");
const QString kGuid = QStringLiteral("<guid>");
const QString kFecha = QStringLiteral("<fecha>");
const QString kRuta = QStringLiteral("<ruta>");
const QString kCitado = QStringLiteral("…");

bool IsDigit(QChar c) {
  return c >= u'0' && c <= u'9';
}
bool IsHex(QChar c) {
  return IsDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}
bool IsAsciiLetter(QChar c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}
bool IsWordChar(QChar c) {
  return c.isLetterOrNumber() || c == u'_';
}

// Length of a GUID (8-4-4-4-12 hex digits) starting at i, or 0.
qsizetype GuidAt(QStringView s, qsizetype i) {
  constexpr qsizetype kLength = 36;
  if (s.size() - i < kLength) return 0;
  for (qsizetype k = 0; k < kLength; ++k) {
    const QChar c = s[i + k];
    const bool dash = k == 8 || k == 13 || k == 18 || k == 23;
    if (dash ? c != u'-' : !IsHex(c)) return 0;
  }
  // A hex digit right after the 36 characters means a longer run, which is not taken as a GUID.
  if (i + kLength < s.size() && IsHex(s[i + kLength])) return 0;
  return kLength;
}

// Digits from i; returns how many.
qsizetype DigitsAt(QStringView s, qsizetype i) {
  qsizetype k = i;
  while (k < s.size() && IsDigit(s[k])) ++k;
  return k - i;
}

// Length of a date at i (yyyy-mm-dd, yyyy/mm/dd, d/m/yyyy, d-m-yyyy, d/m/yy), or 0.
qsizetype DateAt(QStringView s, qsizetype i) {
  const qsizetype a = DigitsAt(s, i);
  if (a == 0 || a > 4 || i + a >= s.size()) return 0;
  const QChar sep = s[i + a];
  if (sep != u'-' && sep != u'/') return 0;
  const qsizetype b = DigitsAt(s, i + a + 1);
  if (b == 0 || b > 2 || i + a + 1 + b >= s.size() || s[i + a + 1 + b] != sep) return 0;
  const qsizetype c = DigitsAt(s, i + a + 2 + b);
  // The lengths of the digit runs alone decide; month and day ranges are not checked. "2024-01-05"
  // has runs 4, 2, 2 and returns 10 with its two separators; "5/1/24" has 1, 1, 2 and returns 6.
  const bool yearFirst = a == 4 && c >= 1 && c <= 2;
  const bool yearLast = a <= 2 && (c == 4 || c == 2);
  if (!yearFirst && !yearLast) return 0;
  return a + b + c + 2;
}

// Length of a number at i: digits with single '.', ',' or ':' between digit runs.
qsizetype NumberAt(QStringView s, qsizetype i) {
  qsizetype k = i + DigitsAt(s, i);
  while (k + 1 < s.size() && (s[k] == u'.' || s[k] == u',' || s[k] == u':') && IsDigit(s[k + 1]))
    k += 1 + DigitsAt(s, k + 1);
  return k - i;
}

// End of the blank-free token that starts at i, trailing punctuation left out.
qsizetype TokenEnd(QStringView s, qsizetype i) {
  qsizetype k = i;
  while (k < s.size() && !s[k].isSpace() && s[k] != u'\'' && s[k] != u'"') ++k;
  // Stopping at i + 1 keeps at least one character, so a token made of punctuation alone still has
  // a length.
  while (k > i + 1 &&
         (s[k - 1] == u'.' || s[k - 1] == u',' || s[k - 1] == u';' || s[k - 1] == u':' || s[k - 1] == u')'))
    --k;
  return k;
}

// Length of a path or an address with a scheme at i (at the start of a word), or 0.
qsizetype PathAt(QStringView s, qsizetype i) {
  const QChar c = s[i];
  // A leading slash, backslash or tilde needs a further separator within the token: "/srv/a" is a
  // path, "/srv" is not.
  if (c == u'/' || c == u'\\' || c == u'~') {
    const qsizetype end = TokenEnd(s, i);
    for (qsizetype k = i + 1; k < end; ++k)
      if (s[k] == u'/' || s[k] == u'\\') return end - i;
    return 0;
  }
  if (!IsAsciiLetter(c)) return 0;
  // A drive: "C:\..." or "C:/...".
  if (i + 2 < s.size() && s[i + 1] == u':' && (s[i + 2] == u'\\' || s[i + 2] == u'/'))
    return TokenEnd(s, i) - i;
  // A scheme: letters then "://".
  qsizetype k = i;
  while (k < s.size() && k - i < 12 && IsAsciiLetter(s[k])) ++k;
  if (k + 2 < s.size() && s[k] == u':' && s[k + 1] == u'/' && s[k + 2] == u'/') return TokenEnd(s, i) - i;
  return 0;
}

// The quote that closes `open`, or a null character when `open` opens nothing.
QChar ClosingQuote(QChar open) {
  switch (open.unicode()) {
    case u'\'':
    case u'"':
    case u'`':
      return open;
    case 0x00AB:  // «
      return QChar(0x00BB);
    case 0x201C:  // “
      return QChar(0x201D);
    case 0x2018:  // ‘
      return QChar(0x2019);
    default:
      return QChar();
  }
}

}  // namespace

void NormalizeCauseInto(QStringView message, QString& out) {
  const QStringView s = message.trimmed();
  // Resizing to 0 drops the old text but keeps the buffer for the next message. `message` must not
  // be a view of `out`, which is overwritten while the scan reads.
  out.resize(0);
  out.reserve(s.size());
  qsizetype i = 0;
  while (i < s.size()) {
    const QChar c = s[i];
    const bool wordStart = i == 0 || !IsWordChar(s[i - 1]);
    const QChar close = ClosingQuote(c);
    if (!close.isNull()) {
      // An apostrophe inside a word ("d'Arc") opens nothing.
      const bool apostrophe = c == u'\'' && i > 0 && s[i - 1].isLetter();
      const qsizetype end = apostrophe ? -1 : s.indexOf(close, i + 1);
      // An unclosed quote gives -1 and is handled as ordinary text. Empty quotes give i + 1, so
      // they are masked as well.
      if (end > i) {
        out += c;
        out += kCitado;
        out += close;
        i = end + 1;
        continue;
      }
    }
    // GUIDs come before numbers, since one that starts with digits would otherwise lose them to
    // "<n>".
    if (wordStart && IsHex(c)) {
      if (const qsizetype n = GuidAt(s, i)) {
        out += kGuid;
        i += n;
        continue;
      }
    }
    if (wordStart) {
      if (const qsizetype n = PathAt(s, i)) {
        out += kRuta;
        i += n;
        continue;
      }
    }
    // Digits are masked inside words too, so "EXP22" becomes "EXP<n>". Dates go first, or
    // "2024-01-05" would turn into three numbers. NumberAt returns at least 1 here, so the loop
    // moves on.
    if (IsDigit(c)) {
      if (const qsizetype n = DateAt(s, i)) {
        out += kFecha;
        i += n;
        continue;
      }
      out += kNumero;
      i += NumberAt(s, i);
      continue;
    }
    out += c;
    ++i;
  }
}

QString NormalizeCause(QStringView message) {
  QString out;
  NormalizeCauseInto(message, out);
  return out;
}

QString CausePattern(QStringView cause) {
  QString pattern;
  pattern.reserve(cause.size());
  auto wildcard = [&pattern] {
    // Neighbouring wildcards collapse into one "%".
    if (!pattern.endsWith(u'%')) pattern += u'%';
  };
  qsizetype i = 0;
  while (i < cause.size()) {
    bool masked = false;
    for (const QString* mask : {&kNumero, &kGuid, &kFecha, &kRuta, &kCitado}) {
      if (cause.mid(i).startsWith(*mask)) {
        wildcard();
        i += mask->size();
        masked = true;
        break;
      }
    }
    if (masked) continue;
    const QChar c = cause[i++];
    // The quotes around a masked value are outside the mask, so "No existe '…' en <ruta>" becomes
    // "No existe _%_ en %".
    pattern += c == u'\'' || c == u'\\' ? QChar(u'_') : c;
  }
  return pattern;
}

// Greedy matching that remembers only the latest "%" and, on a mismatch, lets it swallow one more
// character. With "%ab" and "aab", "b" fails against the second "a"; the retry starts at that "a"
// and matches.
bool LikeMatches(QStringView pattern, QStringView text) {
  qsizetype p = 0, t = 0, starP = -1, starT = 0;
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == u'_' || pattern[p] == text[t])) {
      ++p;
      ++t;
    } else if (p < pattern.size() && pattern[p] == u'%') {
      starP = p++;
      starT = t;
    } else if (starP >= 0) {
      p = starP + 1;
      t = ++starT;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == u'%') ++p;
  // Text is used up here; trailing "%" may stand for nothing, but any other pattern character left
  // over means no match.
  return p == pattern.size();
}

}  // namespace brivel::failures
