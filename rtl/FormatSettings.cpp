/*
 * Builds formatting settings from a QLocale and holds the copy shared by the process. FromLocale
 * first picks the separators out of Qt's short date and long time formats, then has the Qt formats
 * rewritten run by run into classic pictures, where '/' and ':' stand for those separators. The
 * shared copy is read from the system locale on first use, and again on request unless following
 * the system is switched off.
 */
#include "rtl/FormatSettings.h"

namespace rtl {
namespace {

constexpr std::array<const char*, 12> kEnglishMonths = {"January",   "February", "March",    "April",
                                                        "May",       "June",     "July",     "August",
                                                        "September", "October",  "November", "December"};
constexpr std::array<const char*, 7> kEnglishDays = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                     "Thursday", "Friday", "Saturday"};

void SetEnglishNames(FormatSettings& fs) {
  for (int i = 0; i < 12; ++i) {
    fs.LongMonthNames[i] = QString::fromLatin1(kEnglishMonths[i]);
    fs.ShortMonthNames[i] = fs.LongMonthNames[i].left(3);
  }
  for (int i = 0; i < 7; ++i) {
    fs.LongDayNames[i] = QString::fromLatin1(kEnglishDays[i]);
    fs.ShortDayNames[i] = fs.LongDayNames[i].left(3);
  }
}

// Abbreviations come with a final period in many locales ("dic."); pictures add their own.
QString Abbreviation(QString name) {
  if (name.endsWith(u'.')) name.chop(1);
  return name;
}

// First character of a Qt format that is neither a pattern letter nor quoted text.
QChar FirstSeparator(const QString& qtFormat, QChar fallback) {
  // Blanks, commas and invisible marks such as the right-to-left mark are passed over too:
  // "dd.MM.yyyy" gives '.', while "d MMM yyyy" gives the fallback.
  bool quoted = false;
  for (QChar c : qtFormat) {
    if (c == u'\'') {
      quoted = !quoted;
    } else if (!quoted && !c.isLetter() && !c.isSpace() && c != u',' && c.category() != QChar::Other_Format) {
      return c;
    }
  }
  return fallback;
}

// Translates one run of equal letters. Case matters on the Qt side: M is the month and m the
// minute, which become m and n.
QString ClassicLetters(QChar letter, int count) {
  switch (letter.unicode()) {
    case u'y':
      return QString(count == 2 ? 2 : 4, u'y');
    case u'd':
    case u'h':
    case u's':
    case u'z':
      return QString(count, letter);
    case u'H':
      return QString(count, u'h');
    case u'M':
      return QString(count, u'm');
    case u'm':
      return QString(count, u'n');
    case u'a':
    case u'A':
      return QStringLiteral("ampm");
    case u'p':
    case u'P':
      return {};  // second half of "ap"/"AP", already written as ampm
    case u't':
      return {};  // time zone: civil date-times have none
    default:
      // A letter without a classic counterpart is quoted, so that it is not taken for a picture
      // letter.
      return QString(u'"') + QString(count, letter) + u'"';
  }
}

}  // namespace

// Splits the format into quoted text, runs of one letter and single other characters. With '.' and
// ':' as separators, "dd.MM.yyyy" becomes "dd/mm/yyyy" and "H:mm:ss t" becomes "h:nn:ss".
QString ClassicPictureFromQt(const QString& qtFormat, QChar dateSeparator, QChar timeSeparator) {
  QString out;
  for (qsizetype i = 0; i < qtFormat.size();) {
    const QChar c = qtFormat[i];
    if (c == u'\'') {
      const qsizetype end = qtFormat.indexOf(u'\'', i + 1);
      const QString literal = qtFormat.mid(i + 1, (end < 0 ? qtFormat.size() : end) - i - 1);
      // Two quotes in a row stand for an apostrophe; an unclosed quote takes the rest of the
      // format.
      out += literal.isEmpty() ? QStringLiteral("\"'\"") : u'"' + literal + u'"';
      i = end < 0 ? qtFormat.size() : end + 1;
    } else if (c.isLetter()) {
      qsizetype j = i;
      while (j < qtFormat.size() && qtFormat[j] == c) ++j;
      out += ClassicLetters(c, int(j - i));
      i = j;
    } else {
      if (c == dateSeparator) {
        out += u'/';
      } else if (c == timeSeparator) {
        out += u':';
      } else if (c == u'/' || c == u':' || c == u'"') {
        // A slash or colon that is not a separator here must be quoted, or formatting would
        // replace it with one.
        out += QString(u'"') + c + u'"';
      } else {
        out += c;
      }
      ++i;
    }
  }
  // The zone part is gone; drop the brackets and blanks it leaves, as in "H:mm:ss (t)".
  out.replace(QStringLiteral("()"), QString());
  return out.trimmed();
}

// Fields not set here keep the values a new FormatSettings starts with.
FormatSettings FormatSettings::Invariant() {
  FormatSettings fs;
  SetEnglishNames(fs);
  fs.LongDateFormat = QStringLiteral("dddd, mmmm d, yyyy");
  return fs;
}

FormatSettings FormatSettings::FromLocale(const QLocale& locale) {
  if (locale.language() == QLocale::C) return Invariant();
  FormatSettings fs;
  fs.DecimalSeparator = locale.decimalPoint().at(0);
  const QString group = locale.groupSeparator();
  fs.ThousandSeparator = group.isEmpty() ? QChar(u' ') : group.at(0);

  const QString qtShortDate = locale.dateFormat(QLocale::ShortFormat);
  // Both separators must be found before the first ClassicPictureFromQt call, since the
  // conversions below depend on them.
  fs.DateSeparator = FirstSeparator(qtShortDate, u'/');
  const QString qtLongTime = locale.timeFormat(QLocale::LongFormat);
  fs.TimeSeparator = FirstSeparator(qtLongTime, u':');

  fs.ShortDateFormat = ClassicPictureFromQt(qtShortDate, fs.DateSeparator, fs.TimeSeparator);
  // A two-digit year in the short date is widened: dates are written and read back with it.
  if (fs.ShortDateFormat.count(u'y') == 2)
    fs.ShortDateFormat.replace(QStringLiteral("yy"), QStringLiteral("yyyy"));
  fs.LongDateFormat =
      ClassicPictureFromQt(locale.dateFormat(QLocale::LongFormat), fs.DateSeparator, fs.TimeSeparator);
  fs.ShortTimeFormat =
      ClassicPictureFromQt(locale.timeFormat(QLocale::ShortFormat), fs.DateSeparator, fs.TimeSeparator);
  fs.LongTimeFormat = ClassicPictureFromQt(qtLongTime, fs.DateSeparator, fs.TimeSeparator);
  fs.TimeAMString = locale.amText();
  fs.TimePMString = locale.pmText();
  // CurrencyDecimals is not taken from the locale and keeps its initial value.
  fs.CurrencyString = locale.currencySymbol();

  for (int i = 0; i < 12; ++i) {
    fs.LongMonthNames[i] = locale.monthName(i + 1, QLocale::LongFormat);
    fs.ShortMonthNames[i] = Abbreviation(locale.monthName(i + 1, QLocale::ShortFormat));
  }
  for (int i = 0; i < 7; ++i) {
    const int qtDay = i == 0 ? 7 : i;  // Qt counts Monday as 1 and Sunday as 7
    fs.LongDayNames[i] = locale.dayName(qtDay, QLocale::LongFormat);
    fs.ShortDayNames[i] = Abbreviation(locale.dayName(qtDay, QLocale::ShortFormat));
  }
  return fs;
}

namespace {

struct ProcessState {
  FormatSettings settings = FormatSettings::FromLocale(QLocale::system());
  bool follow = true;
};

ProcessState& State() {
  static ProcessState state;
  return state;
}

}  // namespace

// Hands out the live object: changes show in later Format calls that pass no settings, and a
// refresh assigns into the same object, so the reference stays valid.
FormatSettings& ProcessFormatSettings() {
  return State().settings;
}
bool UpdateFormatSettings() {
  return State().follow;
}
void SetUpdateFormatSettings(bool follow) {
  State().follow = follow;
}

bool RefreshFormatSettingsFromSystem() {
  // With following off, settings changed by hand are kept, and false tells the caller that nothing
  // was read.
  if (!State().follow) return false;
  State().settings = FormatSettings::FromLocale(QLocale::system());
  return true;
}

}  // namespace rtl
