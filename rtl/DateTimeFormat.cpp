/*
 * Turns dates and times into text and back, driven by format pictures such as "dd/mm/yyyy" and by
 * the names, separators and default pictures in FormatSettings. Formatting runs a picture through
 * one DateTimeWriter, which may expand the settings' own pictures inside it. Parsing moves a
 * Scanner over the text, using trial copies so that a failed attempt can be dropped, and succeeds
 * only when the whole text is used. The throwing parsers wrap the Try ones, and overloads without
 * settings pass ProcessFormatSettings(). The last functions convert between date-times and a day
 * count that starts at 1899-12-30.
 */
#include "rtl/DateTimeFormat.h"

#include <cmath>

#include "rtl/Exceptions.h"

namespace rtl {
namespace {

const QDate kFloatEpoch(1899, 12, 30);
constexpr qint64 kMsecsPerDay = 86400000;

// Counts how often the character at i repeats from there on, ignoring case: 4 at the start of
// "yyyy/mm". The caller must pass an i inside the text.
int Run(const QString& s, qsizetype i) {
  const QChar c = s[i].toUpper();
  qsizetype j = i;
  while (j < s.size() && s[j].toUpper() == c) ++j;
  return int(j - i);
}

bool MatchesAt(const QString& s, qsizetype i, QLatin1StringView word) {
  return QStringView(s).mid(i, word.size()).compare(word, Qt::CaseInsensitive) == 0;
}

// An hour token is on the 12-hour clock when an am/pm marker follows it before the next hour token
// (any other 'a' ends the search, as the classic scan does) or came before it.
bool TwelveHourAfter(const QString& picture, qsizetype from) {
  // Null outside quotes; inside, it holds the quote character that must close the literal, so
  // letters in quoted text are not taken for tokens.
  QChar quote;
  for (qsizetype i = from; i < picture.size(); ++i) {
    const QChar c = picture[i];
    if (!quote.isNull()) {
      if (c == quote) quote = QChar();
    } else if (c == u'"' || c == u'\'') {
      quote = c;
    } else if (c == u'h' || c == u'H') {
      // The marker belongs to the later hour token: in "hh h am/pm" the search from "hh" stops at
      // "h", so "hh" stays on the 24-hour clock unless a marker came earlier.
      return false;
    } else if (c == u'a' || c == u'A') {
      return MatchesAt(picture, i, QLatin1StringView("am/pm")) ||
             MatchesAt(picture, i, QLatin1StringView("a/p")) ||
             MatchesAt(picture, i, QLatin1StringView("ampm"));
    }
  }
  return false;
}

// Appends value (not negative) with at least width digits, zeros in front; no string is built.
void AppendPadded(QString& out, int value, int width) {
  if (value < 0) {
    out += u'-';
    value = -value;
  }
  // Digits come out lowest first and are written back reversed. width is a minimum: 7 with width 2
  // gives "07", while 2026 with width 2 stays "2026".
  char16_t digits[12];
  int n = 0;
  do {
    digits[n++] = static_cast<char16_t>(u'0' + value % 10);
    value /= 10;
  } while (value > 0 && n < 12);
  for (int i = n; i < width; ++i) out += u'0';
  while (n > 0) out += QChar(digits[--n]);
}

// Upper or lower case of marker following the case of the picture's first letter.
QString InCaseOf(QChar pictureLetter, const QString& marker) {
  return pictureLetter.isLower() ? marker.toLower() : marker.toUpper();
}

class DateTimeWriter {
 public:
  DateTimeWriter(const QDate& date, const QTime& time, const FormatSettings& fs)
      : date_(date), time_(time), fs_(fs) {
    out_.reserve(32);
  }

  void Append(const QString& picture, int depth) {
    // Remembers the last letter token; separators do not reset it. In "hh:mm" the "mm" follows H
    // and is turned into N, minutes; in "dd/mm" it remains the month.
    QChar lastToken;
    for (qsizetype i = 0; i < picture.size();) {
      const QChar c = picture[i];
      QChar token = c.toUpper();
      if (token >= u'A' && token <= u'Z') {
        if (token == u'M' && lastToken == u'H') token = u'N';
        lastToken = token;
      }
      const int count = (c.isLetter() && c.unicode() < 128) ? Run(picture, i) : 1;
      switch (token.unicode()) {
        case u'Y':
          AppendPadded(out_, count <= 2 ? date_.year() % 100 : date_.year(), count <= 2 ? 2 : 4);
          break;
        case u'M':
          AppendMonth(count);
          break;
        case u'D':
          AppendDay(count, depth);
          break;
        case u'H': {
          int hour = time_.hour();
          // Hours 0 and 12 both show as 12, and 15 shows as 3.
          if (markerSeen_ || TwelveHourAfter(picture, i + count)) hour = hour % 12 == 0 ? 12 : hour % 12;
          AppendPadded(out_, hour, count >= 2 ? 2 : 1);
          break;
        }
        case u'N':
          AppendPadded(out_, time_.minute(), count >= 2 ? 2 : 1);
          break;
        case u'S':
          AppendPadded(out_, time_.second(), count >= 2 ? 2 : 1);
          break;
        case u'Z':
          // Fewer than three letters write the milliseconds unpadded, so 7 is "7" with "z" and
          // "007" with "zzz".
          AppendPadded(out_, time_.msec(), count >= 3 ? 3 : 1);
          break;
        case u'T':
          Nested(count == 1 ? fs_.ShortTimeFormat : fs_.LongTimeFormat, depth);
          break;
        case u'C':
          Nested(fs_.ShortDateFormat, depth);
          // At exactly midnight the time is left out, so such a value shows as a date alone.
          if (time_.msecsSinceStartOfDay() != 0) {
            out_ += u' ';
            Nested(fs_.LongTimeFormat, depth);
          }
          break;
        case u'A':
          // The marker's length replaces the run length, which is added again below: "am/pm" uses
          // 5 with a run of 1, so i moves by 4 + 1. A plain "aa" moves by one and is read letter
          // by letter.
          i += AppendMarker(picture, i) - count;
          break;
        case u'/':
          out_ += fs_.DateSeparator;
          break;
        case u':':
          out_ += fs_.TimeSeparator;
          break;
        case u'"':
        case u'\'': {
          const qsizetype end = picture.indexOf(c, i + 1);
          const qsizetype stop = end < 0 ? picture.size() : end;
          out_ += QStringView(picture).mid(i + 1, stop - i - 1);
          // Steps over the closing quote; for an unclosed literal i passes the end and the loop
          // stops. The continue avoids adding count on top.
          i = stop + 1;
          continue;
        }
        default:
          out_ += QStringView(picture).mid(i, count);
          break;
      }
      i += count;
    }
  }

  const QString& Text() const { return out_; }

 private:
  void Nested(const QString& picture, int depth) {
    // The caller's picture has depth 0, so nested pictures are expanded at depths 1 and 2 and one
    // any deeper writes nothing. Without the limit a ShortDateFormat containing "c" would recurse
    // forever.
    if (depth < 2) Append(picture, depth + 1);  // settings that name themselves stop here
  }

  void AppendMonth(int count) {
    const int m = date_.month();
    if (count <= 2)
      AppendPadded(out_, m, count);
    else
      out_ += count == 3 ? fs_.ShortMonthNames[m - 1] : fs_.LongMonthNames[m - 1];
  }

  void AppendDay(int count, int depth) {
    // Qt numbers Monday 1 to Sunday 7; the remainder turns Sunday into 0 and keeps the others, so
    // the day-name arrays must start with Sunday.
    const int weekday = date_.dayOfWeek() % 7;  // Sunday first
    switch (count) {
      case 1:
      case 2:
        AppendPadded(out_, date_.day(), count);
        break;
      case 3:
        out_ += fs_.ShortDayNames[weekday];
        break;
      case 4:
        out_ += fs_.LongDayNames[weekday];
        break;
      case 5:
        Nested(fs_.ShortDateFormat, depth);
        break;
      default:
        Nested(fs_.LongDateFormat, depth);
        break;
    }
  }

  // Writes the am/pm marker at picture[i] and returns the characters it used (1 for a plain 'a').
  int AppendMarker(const QString& picture, qsizetype i) {
    const bool pm = time_.hour() >= 12;
    int used = 1;
    if (MatchesAt(picture, i, QLatin1StringView("am/pm"))) {
      out_ += InCaseOf(picture[i], pm ? QStringLiteral("pm") : QStringLiteral("am"));
      used = 5;
    } else if (MatchesAt(picture, i, QLatin1StringView("a/p"))) {
      out_ += InCaseOf(picture[i], pm ? QStringLiteral("p") : QStringLiteral("a"));
      used = 3;
    } else if (MatchesAt(picture, i, QLatin1StringView("ampm"))) {
      out_ += pm ? fs_.TimePMString : fs_.TimeAMString;
      used = 4;
    } else {
      // An ordinary letter returns before markerSeen_ is set, so it does not switch later hours to
      // the 12-hour clock.
      out_ += picture[i];
      return used;
    }
    markerSeen_ = true;
    return used;
  }

  QDate date_;
  QTime time_;
  const FormatSettings& fs_;
  QString out_;
  bool markerSeen_ = false;  // a marker before the hour ("ampm h:nn") also means the 12-hour clock
};

// --- parsing ---

class Scanner {
 public:
  // Keeps a pointer rather than a copy, so scanners are cheap to copy and can be assigned back
  // after a trial. The text must outlive every copy.
  explicit Scanner(const QString& text) : s_(&text) {}

  void SkipBlanks() {
    while (pos_ < s_->size() && (*s_)[pos_].unicode() <= u' ') ++pos_;
  }
  bool AtEnd() const { return pos_ >= s_->size(); }
  qsizetype Position() const { return pos_; }
  // Reads up to maxDigits digits after blanks; digits tells how many were read.
  bool Number(int& value, int& digits, int maxDigits = 4) {
    SkipBlanks();
    value = 0;
    digits = 0;
    // Stops at maxDigits even when more digits follow, which lets a picture "ddmmyyyy" read
    // "05032026" as 05, 03 and 2026. The default limit keeps the value at 9999 or below, so it
    // cannot overflow.
    while (pos_ < s_->size() && digits < maxDigits && (*s_)[pos_] >= u'0' && (*s_)[pos_] <= u'9') {
      value = value * 10 + ((*s_)[pos_++].unicode() - u'0');
      ++digits;
    }
    return digits > 0;
  }
  bool Char(QChar c) {
    SkipBlanks();
    if (pos_ < s_->size() && (*s_)[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  // Matches word (without case) at the current position, blanks first.
  bool Word(const QString& word) {
    SkipBlanks();
    // An empty word never matches, so an empty am or pm text in the settings is not taken for a
    // marker.
    if (word.isEmpty() || QStringView(*s_).mid(pos_, word.size()).compare(word, Qt::CaseInsensitive) != 0)
      return false;
    pos_ += word.size();
    return true;
  }
  // The longest of names matching here; returns its index or -1.
  int Name(const QString* names, int count) {
    SkipBlanks();
    int best = -1;
    qsizetype bestLength = 0;
    for (int k = 0; k < count; ++k) {
      const QString& n = names[k];
      // Strictly longer, so empty names never match and the first of equally long matches wins.
      // Taking the longest avoids reading "June" as "Jun" and leaving the "e" behind.
      if (n.size() > bestLength &&
          QStringView(*s_).mid(pos_, n.size()).compare(n, Qt::CaseInsensitive) == 0) {
        best = k;
        bestLength = n.size();
      }
    }
    pos_ += bestLength;
    return best;
  }
  // Unlike Char and Word this skips no blanks: the character must be the very next one, in either
  // case.
  bool Literal(QChar c) {
    if (pos_ < s_->size() && (*s_)[pos_].toCaseFolded() == c.toCaseFolded()) {
      ++pos_;
      return true;
    }
    return false;
  }

 private:
  const QString* s_;
  qsizetype pos_ = 0;
};

// The quoted literal of `picture` at `i` must come next in the text; `i` moves past its closing
// quote (an unclosed one runs to the end of the picture).
bool ScanQuotedLiteral(Scanner& sc, const QString& picture, qsizetype& i) {
  const qsizetype end = picture.indexOf(picture[i], i + 1);
  const qsizetype stop = end < 0 ? picture.size() : end;
  const bool ok = sc.Word(picture.mid(i + 1, stop - i - 1));
  i = stop + 1;
  return ok;
}

enum class DateOrder { DMY, MDY, YMD };

// The first day, month or year letter outside quotes decides the order: "dd/mm/yyyy" gives DMY,
// "yyyy-mm-dd" gives YMD. A picture with none of them counts as DMY.
DateOrder OrderOf(const QString& picture) {
  QChar quote;
  for (QChar c : picture) {
    if (!quote.isNull()) {
      if (c == quote) quote = QChar();
    } else if (c == u'"' || c == u'\'') {
      quote = c;
    } else {
      const QChar u = c.toUpper();
      if (u == u'D') return DateOrder::DMY;
      if (u == u'M') return DateOrder::MDY;
      if (u == u'Y' || u == u'E') return DateOrder::YMD;
    }
  }
  return DateOrder::DMY;
}

// Expands a year typed with one or two digits; "0026" has four digits and stays year 26. With a
// window of 50 in 2026 the base is 1976: 80 becomes 1980, while 30 first gives 1930, which is
// below the base, and moves to 2030. The result thus lies within the 100 years from the base. A
// window of 0 or less uses the current century.
int FullYear(int year, int digits, const FormatSettings& fs) {
  if (year > 99 || digits > 2) return year;
  const int current = QDate::currentDate().year();
  const int window = fs.TwoDigitYearCenturyWindow;
  if (window <= 0) return year + current / 100 * 100;
  const int base = current - window;
  year += base / 100 * 100;
  if (year < base) year += 100;
  return year;
}

bool MakeDate(int y, int m, int d, QDate& value) {
  if (y < 1 || y > 9999 || !QDate::isValid(y, m, d)) return false;
  value = QDate(y, m, d);
  return true;
}

// Numbers separated by the date separator, in the order of the short date format.
bool ScanNumericDate(Scanner& sc, const FormatSettings& fs, QDate& value) {
  int n1, n2, n3 = 0, l1, l2, l3 = 0;
  if (!sc.Number(n1, l1) || !sc.Char(fs.DateSeparator) || !sc.Number(n2, l2)) return false;
  const bool withYear = sc.Char(fs.DateSeparator);
  if (withYear && !sc.Number(n3, l3)) return false;
  const DateOrder order = OrderOf(fs.ShortDateFormat);
  int y, m, d;
  if (!withYear) {
    // Two numbers mean the current year. Day comes first only for DMY; both other orders read
    // month then day.
    y = QDate::currentDate().year();
    if (order == DateOrder::DMY)
      d = n1, m = n2;
    else
      m = n1, d = n2;
  } else if (order == DateOrder::DMY) {
    d = n1, m = n2, y = FullYear(n3, l3, fs);
  } else if (order == DateOrder::MDY) {
    m = n1, d = n2, y = FullYear(n3, l3, fs);
  } else {
    y = FullYear(n1, l1, fs), m = n2, d = n3;
  }
  return MakeDate(y, m, d, value);
}

// Text laid out exactly as the short date format (month names, no separators ...).
bool ScanPictureDate(Scanner& sc, const FormatSettings& fs, QDate& value) {
  const QString& picture = fs.ShortDateFormat;
  // A picture without a year leaves the current one in place; day and month have no usable default
  // and must both be read.
  int y = QDate::currentDate().year(), m = 0, d = 0;
  bool haveDay = false, haveMonth = false;
  for (qsizetype i = 0; i < picture.size();) {
    const QChar c = picture[i];
    const QChar u = c.toUpper();
    const int count = (c.isLetter() && c.unicode() < 128) ? Run(picture, i) : 1;
    int number = 0, digits = 0;
    if (u == u'D' && count <= 2) {
      if (!sc.Number(d, digits, 2)) return false;
      haveDay = true;
    } else if (u == u'D') {
      // A weekday name must be present but is not compared with the date. Long names are tried
      // first so that a short form that begins the long one does not leave letters unread.
      if (sc.Name(fs.LongDayNames.data(), 7) < 0 && sc.Name(fs.ShortDayNames.data(), 7) < 0) return false;
    } else if (u == u'M' && count <= 2) {
      if (!sc.Number(m, digits, 2)) return false;
      haveMonth = true;
    } else if (u == u'M') {
      int k = sc.Name(fs.LongMonthNames.data(), 12);
      if (k < 0) k = sc.Name(fs.ShortMonthNames.data(), 12);
      if (k < 0) return false;
      m = k + 1;
      haveMonth = true;
    } else if (u == u'Y') {
      if (!sc.Number(number, digits, count <= 2 ? 2 : 4)) return false;
      y = FullYear(number, digits, fs);
    } else if (c == u'/') {
      if (!sc.Char(fs.DateSeparator)) return false;
    } else if (c == u'"' || c == u'\'') {
      if (!ScanQuotedLiteral(sc, picture, i)) return false;
      continue;
    } else if (c.unicode() <= u' ') {
      // A blank in the picture accepts any number of blanks in the text, including none.
      sc.SkipBlanks();
    } else {
      for (int k = 0; k < count; ++k)
        if (!sc.Literal(c)) return false;
    }
    i += count;
  }
  return haveDay && haveMonth && MakeDate(y, m, d, value);
}

// The classic numeric form or the short date picture, whichever reads more of the text ("2026. 3.
// 5." keeps its final period under a picture "yyyy/ m/ d/" with '.' as separator).
bool ScanDate(Scanner& sc, const FormatSettings& fs, QDate& value) {
  // Each form works on its own copy of the scanner. When both read equally far, the numeric one
  // wins; sc moves only to the end of the winner.
  Scanner numeric = sc, pictured = sc;
  QDate byNumbers, byPicture;
  const bool numericOk = ScanNumericDate(numeric, fs, byNumbers);
  const bool pictureOk = ScanPictureDate(pictured, fs, byPicture);
  if (pictureOk && (!numericOk || pictured.Position() > numeric.Position())) {
    sc = pictured;
    value = byPicture;
    return true;
  }
  if (!numericOk) return false;
  sc = numeric;
  value = byNumbers;
  return true;
}

// Returns +1 for pm, -1 for am, 0 when there is no marker.
int ScanMarker(Scanner& sc, const FormatSettings& fs) {
  const QString pm[] = {fs.TimePMString, QStringLiteral("PM"), QStringLiteral("P")};
  const QString am[] = {fs.TimeAMString, QStringLiteral("AM"), QStringLiteral("A")};
  // The single letters come last, so that "PM" is not read as "P" with an "M" left over.
  for (int k = 0; k < 3; ++k) {
    if (sc.Word(pm[k])) return 1;
    if (sc.Word(am[k])) return -1;
  }
  return 0;
}

bool MakeTime(int hour, int minute, int second, int msec, int marker, QTime& value) {
  if (marker != 0) {
    // With a marker the hour must be 1 to 12. The remainder maps 12 to 0 before the 12 for pm is
    // added: 12 am is 0, 12 pm is 12, 3 pm is 15.
    if (hour < 1 || hour > 12) return false;
    hour = hour % 12 + (marker > 0 ? 12 : 0);
  }
  if (!QTime::isValid(hour, minute, second, msec)) return false;
  value = QTime(hour, minute, second, msec);
  return true;
}

// "h:n[:s[.z]]" with the time separator, then an optional am/pm marker.
bool ScanNumericTime(Scanner& sc, const FormatSettings& fs, QTime& value) {
  int hour, minute = 0, second = 0, msec = 0, digits;
  if (!sc.Number(hour, digits, 2)) return false;
  // Everything after the hour is optional: "14" is 14:00 and "2 pm" also gives 14:00.
  if (sc.Char(fs.TimeSeparator)) {
    if (!sc.Number(minute, digits, 2)) return false;
    if (sc.Char(fs.TimeSeparator)) {
      if (!sc.Number(second, digits, 2)) return false;
      if (sc.Char(u'.') || sc.Char(fs.DecimalSeparator)) {
        if (!sc.Number(msec, digits, 3)) return false;
        for (; digits < 3; ++digits) msec *= 10;  // ".5" is half a second
      }
    }
  }
  return MakeTime(hour, minute, second, msec, ScanMarker(sc, fs), value);
}

// Text laid out exactly as a time picture ("H時mm分ss秒" ...).
bool ScanPictureTime(Scanner& sc, const FormatSettings& fs, const QString& picture, QTime& value) {
  // -1 marks an hour that was not read; a picture without an hour token therefore fails at the
  // end.
  int hour = -1, minute = 0, second = 0, msec = 0, marker = 0, digits = 0;
  QChar lastToken;
  for (qsizetype i = 0; i < picture.size();) {
    const QChar c = picture[i];
    QChar u = c.toUpper();
    const int count = (c.isLetter() && c.unicode() < 128) ? Run(picture, i) : 1;
    if (u >= u'A' && u <= u'Z') {
      if (u == u'M' && lastToken == u'H') u = u'N';
      lastToken = u;
    }
    bool ok = true;
    if (u == u'H') {
      ok = sc.Number(hour, digits, 2);
    } else if (u == u'N') {
      ok = sc.Number(minute, digits, 2);
    } else if (u == u'S') {
      ok = sc.Number(second, digits, 2);
    } else if (u == u'Z') {
      ok = sc.Number(msec, digits, 3);
      // The digits are a decimal fraction: "05" has two digits, so 5 becomes 50 milliseconds.
      for (; ok && digits < 3; ++digits) msec *= 10;
    } else if (u == u'A' && (MatchesAt(picture, i, QLatin1StringView("am/pm")) ||
                             MatchesAt(picture, i, QLatin1StringView("a/p")) ||
                             MatchesAt(picture, i, QLatin1StringView("ampm")))) {
      // Whatever spelling the picture uses, the text may carry any marker that ScanMarker knows; i
      // then moves by the length of the picture's spelling.
      marker = ScanMarker(sc, fs);
      ok = marker != 0;
      i += MatchesAt(picture, i, QLatin1StringView("am/pm")) ? 5
           : MatchesAt(picture, i, QLatin1StringView("a/p")) ? 3
                                                             : 4;
      if (!ok) return false;
      continue;
    } else if (c == u':') {
      ok = sc.Char(fs.TimeSeparator);
    } else if (c == u'"' || c == u'\'') {
      if (!ScanQuotedLiteral(sc, picture, i)) return false;
      continue;
    } else if (c.unicode() <= u' ') {
      sc.SkipBlanks();
    } else {
      for (int k = 0; ok && k < count; ++k) ok = sc.Literal(c);
    }
    if (!ok) return false;
    i += count;
  }
  return hour >= 0 && MakeTime(hour, minute, second, msec, marker, value);
}

// Reads with `scan` up to the end of the text (trailing blanks allowed); `sc` and `value` change
// only when that succeeds.
template <typename T, typename Scan>
bool ScanToEnd(Scanner& sc, T& value, Scan scan) {
  Scanner trial = sc;
  T read;
  if (!scan(trial, read)) return false;
  trial.SkipBlanks();
  if (!trial.AtEnd()) return false;
  sc = trial;
  value = read;
  return true;
}

// The parsed value, or EConvertError with `message` ("%1" is the text).
template <typename T, typename TryParse>
T ParsedOrThrow(const QString& text, const QString& message, TryParse tryParse) {
  T value;
  if (!tryParse(text, value)) throw EConvertError(message.arg(text));
  return value;
}

// A time that ends the text: the classic numeric form, else the long or the short time picture.
bool ScanTime(Scanner& sc, const FormatSettings& fs, QTime& value) {
  // Each attempt has to reach the end of the text, so a form that reads just part of it gives way
  // to the next one.
  auto attempt = [&](auto scan) { return ScanToEnd(sc, value, scan); };
  return attempt([&](Scanner& t, QTime& v) { return ScanNumericTime(t, fs, v); }) ||
         attempt([&](Scanner& t, QTime& v) { return ScanPictureTime(t, fs, fs.LongTimeFormat, v); }) ||
         attempt([&](Scanner& t, QTime& v) { return ScanPictureTime(t, fs, fs.ShortTimeFormat, v); });
}

}  // namespace

QString FormatDateTime(const QString& picture, const QDateTime& value) {
  return FormatDateTime(picture, value, ProcessFormatSettings());
}

QString FormatDateTime(const QString& picture, const QDateTime& value, const FormatSettings& settings) {
  // date() and time() stay right even for a wall-clock time the local zone skips.
  return FormatDateTime(picture, value.date(), value.time(), settings);
}

QString FormatDateTime(const QString& picture, const QDate& date, const QTime& time) {
  return FormatDateTime(picture, date, time, ProcessFormatSettings());
}

QString FormatDateTime(const QString& picture, const QDate& date, const QTime& time,
                       const FormatSettings& settings) {
  // An invalid date gives an empty text. Its month would be 0, which the month-name lookup would
  // turn into index -1.
  if (!date.isValid()) return {};
  DateTimeWriter writer(date, time, settings);
  writer.Append(picture.isEmpty() ? QStringLiteral("c") : picture, 0);
  return writer.Text();
}

QString DateToStr(const QDate& value) {
  return DateToStr(value, ProcessFormatSettings());
}
QString DateToStr(const QDate& value, const FormatSettings& settings) {
  return FormatDateTime(settings.ShortDateFormat, value, QTime(0, 0), settings);
}

QString TimeToStr(const QTime& value) {
  return TimeToStr(value, ProcessFormatSettings());
}
QString TimeToStr(const QTime& value, const FormatSettings& settings) {
  if (!value.isValid()) return {};
  // The fixed day is there to pass the valid-date check in FormatDateTime; it shows only if
  // LongTimeFormat contains date tokens.
  return FormatDateTime(settings.LongTimeFormat, kFloatEpoch, value, settings);
}

QString DateTimeToStr(const QDateTime& value) {
  return DateTimeToStr(value, ProcessFormatSettings());
}
QString DateTimeToStr(const QDateTime& value, const FormatSettings& settings) {
  return FormatDateTime(QStringLiteral("c"), value, settings);
}

QDate StrToDate(const QString& text) {
  return StrToDate(text, ProcessFormatSettings());
}
QDate StrToDate(const QString& text, const FormatSettings& settings) {
  return ParsedOrThrow<QDate>(text, QStringLiteral("'%1' no es una fecha válida"),
                              [&](const QString& t, QDate& v) { return TryStrToDate(t, v, settings); });
}

bool TryStrToDate(const QString& text, QDate& value) {
  return TryStrToDate(text, value, ProcessFormatSettings());
}
bool TryStrToDate(const QString& text, QDate& value, const FormatSettings& settings) {
  Scanner sc(text);
  return ScanToEnd(sc, value, [&](Scanner& t, QDate& v) { return ScanDate(t, settings, v); });
}

QTime StrToTime(const QString& text) {
  return StrToTime(text, ProcessFormatSettings());
}
QTime StrToTime(const QString& text, const FormatSettings& settings) {
  return ParsedOrThrow<QTime>(text, QStringLiteral("'%1' no es una hora válida"),
                              [&](const QString& t, QTime& v) { return TryStrToTime(t, v, settings); });
}

bool TryStrToTime(const QString& text, QTime& value, const FormatSettings& settings) {
  Scanner sc(text);
  return ScanToEnd(sc, value, [&](Scanner& t, QTime& v) { return ScanTime(t, settings, v); });
}

QDateTime StrToDateTime(const QString& text) {
  return StrToDateTime(text, ProcessFormatSettings());
}
QDateTime StrToDateTime(const QString& text, const FormatSettings& settings) {
  return ParsedOrThrow<QDateTime>(
      text, QStringLiteral("'%1' no es una fecha y hora válida"),
      [&](const QString& t, QDateTime& v) { return TryStrToDateTime(t, v, settings); });
}

bool TryStrToDateTime(const QString& text, QDateTime& value) {
  return TryStrToDateTime(text, value, ProcessFormatSettings());
}

bool TryStrToDateTime(const QString& text, QDateTime& value, const FormatSettings& settings) {
  Scanner sc(text);
  return ScanToEnd(sc, value, [&](Scanner& t, QDateTime& v) {
    QDate date = kFloatEpoch;  // a time alone is a time of the floating date-time's day zero
    QTime time(0, 0);
    // The date is tried on a copy, so that text holding just a time is read again from its start:
    // with ':' as the time separator, "10:30" becomes 1899-12-30 10:30.
    Scanner dated = t;
    if (ScanDate(dated, settings, date)) {
      t = dated;
      t.SkipBlanks();
      // A date alone means midnight. Anything that follows it must be a complete time, or the
      // whole parse fails.
      if (!t.AtEnd() && !ScanTime(t, settings, time)) return false;
    } else if (!ScanTime(t, settings, time)) {
      return false;
    }
    v = CivilDateTime(date, time);
    return true;
  });
}

QDateTime CivilDateTime(const QDate& date, const QTime& time) {
  const QDateTime local(date, time);
  if (local.isValid() || !date.isValid() || !time.isValid()) return local;
  // A wall-clock time that the local zone's daylight-saving change skips: held as Qt::UTC,
  // which keeps it valid and as written.
  return QDateTime(date, time, Qt::UTC);
}
QDateTime Now() {
  return QDateTime::currentDateTime();
}
QDate Today() {
  return QDate::currentDate();
}

double DateTimeToFloat(const QDateTime& value) {
  // An invalid value gives 0, the same number as 1899-12-30 at midnight.
  if (!value.date().isValid()) return 0;
  const qint64 days = kFloatEpoch.daysTo(value.date());
  const double fraction = double(value.time().msecsSinceStartOfDay()) / kMsecsPerDay;
  // The sign belongs to the day, and the fraction counts forward in time: 1899-12-31 06:00 is 1.25
  // and 1899-12-29 06:00 is -1.25, not -0.75.
  return days >= 0 ? double(days) + fraction : double(days) - fraction;
}

QDateTime FloatToDateTime(double value) {
  // 0001-01-01 and 9999-12-31 bound the classic range.
  if (!std::isfinite(value) || value < -693593.0 || value >= 2958466.0)
    throw EConvertError(QStringLiteral("'%1' no es una fecha y hora válida").arg(value));
  const double days = std::trunc(value);
  // The absolute value matches that layout for negative days: -1.25 is day -1 plus a quarter of a
  // day, 06:00.
  qint64 msecs = std::llround(std::fabs(value - days) * kMsecsPerDay);
  QDate date = kFloatEpoch.addDays(qint64(days));
  // Rounding can reach a full day, as for 0.999999999999, which gives 86400000; QTime has no
  // 24:00, so the excess becomes the next day at midnight.
  if (msecs >= kMsecsPerDay) {
    msecs -= kMsecsPerDay;
    date = date.addDays(1);
  }
  return CivilDateTime(date, QTime::fromMSecsSinceStartOfDay(int(msecs)));
}

}  // namespace rtl
