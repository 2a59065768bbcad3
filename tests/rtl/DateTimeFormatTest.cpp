/*
 * Pins down how date and time pictures turn values into text, how text is read back, and how a
 * moment maps to a fractional day count. Most tests walk a table of cases, naming the current row
 * with SCOPED_TRACE so that a failure points at its input. Settings are usually a local copy of
 * the Colombian ones with a field or two changed. Calls that pass no settings read the
 * process-wide ones, so those tests create a ProcessSettingsGuard before the first conversion.
 */
#include <limits>

#include "RtlTestSupport.h"
#include "rtl/DateTimeFormat.h"
#include "rtl/Exceptions.h"

namespace {

using rtltest::Colombia;
using rtltest::ProcessSettingsGuard;
using rtltest::UnitedStates;

// A Thursday afternoon with every field distinct.
const QDateTime kSample = rtl::CivilDateTime(QDate(2026, 3, 5), QTime(14, 7, 9, 45));

TEST(FormatDateTime, PicturesUnderBothRegionalSettings) {
  // Each picture runs under both settings because some rows depend on them: names, the ampm
  // marker, and the shorthands ddddd and c. The explicit am/pm, AM/PM and a/p markers keep the
  // picture's own spelling under either. Any of these markers switches h to the 12-hour clock, so
  // 14 becomes 2, or 02 with hh.
  const struct {
    const char* picture;
    const char* colombia;
    const char* states;
  } cases[] = {
      {"dd/mm/yyyy", "05/03/2026", "05/03/2026"},
      {"d/m/yy", "5/3/26", "5/3/26"},
      {"DD/MM/YYYY", "05/03/2026", "05/03/2026"},
      {"dddd d \"de\" mmmm \"de\" yyyy", "jueves 5 de marzo de 2026", "Thursday 5 de March de 2026"},
      {"ddd dd-mmm", "jue 05-mar", "Thu 05-Mar"},
      {"yyyymmdd", "20260305", "20260305"},
      {"hh:nn:ss", "14:07:09", "14:07:09"},
      {"hh:mm", "14:07", "14:07"},  // m right after an hour means minutes
      {"h:mm:ss am/pm", "2:07:09 pm", "2:07:09 pm"},
      {"hh:nn AM/PM", "02:07 PM", "02:07 PM"},
      {"h:nn a/p", "2:07 p", "2:07 p"},
      {"h:nn ampm", "2:07 p. m.", "2:07 PM"},
      {"h:nn \"am\"", "14:07 am", "14:07 am"},  // a quoted marker is text and keeps the 24-hour clock
      {"yyyy-mm-dd hh:nn:ss.zzz", "2026-03-05 14:07:09.045", "2026-03-05 14:07:09.045"},
      {"s.z", "9.45", "9.45"},
      {"'Hora: 'hh", "Hora: 14", "Hora: 14"},
      {"ddddd", "05/03/2026", "3/5/2026"},
      {"c", "05/03/2026 14:07:09", "3/5/2026 2:07:09 PM"},
      {"t", "14:07", "14:07"},
      {"mmmm yyyy", "marzo 2026", "March 2026"},
      {"x!", "x!", "x!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.picture);
    EXPECT_EQ(rtl::FormatDateTime(QString::fromUtf8(c.picture), kSample, Colombia()),
              QString::fromUtf8(c.colombia));
    EXPECT_EQ(rtl::FormatDateTime(QString::fromUtf8(c.picture), kSample, UnitedStates()),
              QString::fromUtf8(c.states));
  }
}

// A slash or colon in a picture is a placeholder for the configured separator, not a literal
// character. Quoting it keeps it as written, which is why the second picture gives 05/03 although
// DateSeparator is a dash.
TEST(FormatDateTime, SlashAndColonAreTheSettingsSeparators) {
  rtl::FormatSettings fs = Colombia();
  fs.DateSeparator = u'-';
  fs.TimeSeparator = u'.';
  EXPECT_EQ(rtl::FormatDateTime("dd/mm/yyyy hh:nn", kSample, fs), "05-03-2026 14.07");
  EXPECT_EQ(rtl::FormatDateTime("dd\"/\"mm", kSample, fs), "05/03");
}

// Hours 0 and 12 both show as 12, and the marker changes at noon exactly: 0:30 is 12:30 am, 12:00
// is 12:00 pm, and 23:01 becomes 23 - 12 = 11:01 pm.
TEST(FormatDateTime, TwelveHourClockAtMidnightAndNoon) {
  const struct {
    QTime time;
    const char* expected;
  } cases[] = {{QTime(0, 30), "12:30 am"},
               {QTime(11, 59), "11:59 am"},
               {QTime(12, 0), "12:00 pm"},
               {QTime(23, 1), "11:01 pm"}};
  for (const auto& c : cases)
    EXPECT_EQ(rtl::FormatDateTime("h:nn am/pm", rtl::CivilDateTime(QDate(2026, 1, 1), c.time), Colombia()),
              c.expected);
}

TEST(DateTimeToStr, LeavesOutMidnightAndKeepsOtherTimes) {
  EXPECT_EQ(rtl::DateTimeToStr(rtl::CivilDateTime(QDate(2026, 3, 5)), Colombia()), "05/03/2026");
  EXPECT_EQ(rtl::DateTimeToStr(kSample, Colombia()), "05/03/2026 14:07:09");
  // The time is dropped for exact midnight, not for a time that merely prints as zeros. One
  // millisecond past midnight brings it back, even though this long time format doesn't show
  // milliseconds.
  EXPECT_EQ(rtl::DateTimeToStr(rtl::CivilDateTime(QDate(2026, 3, 5), QTime(0, 0, 0, 1)), Colombia()),
            "05/03/2026 00:00:00");
  EXPECT_EQ(rtl::DateToStr(QDate(2026, 12, 1), Colombia()), "01/12/2026");
  EXPECT_EQ(rtl::TimeToStr(QTime(9, 5, 0), UnitedStates()), "9:05:00 AM");
  EXPECT_EQ(rtl::DateToStr(QDate(), Colombia()), "");  // a null date shows blank
  EXPECT_EQ(rtl::FormatDateTime("dd/mm/yyyy", QDateTime(), Colombia()), "");
}

TEST(FormatDateTime, SettingsThatNameThemselvesStop) {
  rtl::FormatSettings fs = Colombia();
  // Both c and ddddd expand to the short date format, so this format refers to itself twice.
  // Expansion has to be cut off, since unbounded recursion would exhaust the stack and end the
  // whole test run instead of raising an exception.
  fs.ShortDateFormat = QStringLiteral("c ddddd");
  EXPECT_NO_THROW(rtl::FormatDateTime("c", kSample, fs));
}

TEST(StrToDate, ReadsInTheProcessShortDateOrder) {
  ProcessSettingsGuard guard(Colombia());
  // Text with just day and month takes the current year, so the expected date for "5/3" has to be
  // computed at run time.
  const int year = QDate::currentDate().year();
  // A year of two digits gets a century, 99 giving 1999 and 05 giving 2005, while four digits are
  // taken as they stand, so 0026 is the year 26. Blanks around the parts are accepted.
  const struct {
    const char* text;
    QDate expected;
  } cases[] = {
      {"05/03/2026", QDate(2026, 3, 5)},     {"5/3/2026", QDate(2026, 3, 5)},
      {" 5 / 3 / 2026 ", QDate(2026, 3, 5)}, {"31/12/1999", QDate(1999, 12, 31)},
      {"29/02/2024", QDate(2024, 2, 29)},    {"5/3", QDate(year, 3, 5)},
      {"5/3/99", QDate(1999, 3, 5)},         {"5/3/05", QDate(2005, 3, 5)},
      {"5/3/0026", QDate(26, 3, 5)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(rtl::StrToDate(QString::fromUtf8(c.text)), c.expected);
  }
  for (const char* bad : {"31/02/2026", "29/02/2025", "13/13/2026", "00/01/2026", "2026-03-05", "05/03/2026x",
                          "", "abc", "05/03/", "5//2026", "05/03/2026 14:00"}) {
    SCOPED_TRACE(bad);
    // Starts from a valid date that no input spells, so the check below proves that a failed parse
    // leaves the caller's variable untouched.
    QDate value(2000, 1, 1);
    EXPECT_FALSE(rtl::TryStrToDate(QString::fromUtf8(bad), value));
    EXPECT_EQ(value, QDate(2000, 1, 1));
    EXPECT_THROW(rtl::StrToDate(QString::fromUtf8(bad)), rtl::EConvertError);
  }
  // EXPECT_THROW checks just the type, so the message, which quotes the rejected text, needs a
  // catch block of its own.
  try {
    rtl::StrToDate("31/02/2026");
    FAIL() << "no exception";
  } catch (const rtl::EConvertError& e) {
    EXPECT_EQ(e.Message(), QString::fromUtf8("'31/02/2026' no es una fecha válida"));
  }
}

TEST(StrToDate, OrderFollowsTheShortDateFormat) {
  // Every row spells 5 March 2026. A slash in the format stands for DateSeparator, yet a literal
  // dash is matched even when the separator is a slash. Month names ignore case. Without
  // separators the digits are split by field width, so under yyyyddmm 20260503 reads as 2026, 05,
  // 03.
  const struct {
    const char* format;
    QChar separator;
    const char* text;
  } cases[] = {
      {"m/d/yyyy", u'/', "3/5/2026"},         {"mm/dd/yyyy", u'/', "03/05/2026"},
      {"yyyy/mm/dd", u'/', "2026/03/05"},     {"dd.mm.yyyy", u'.', "05.03.2026"},
      {"dd/mm/yyyy", u'-', "05-03-2026"},     {"yyyy-mm-dd", u'/', "2026-03-05"},
      {"yyyy/mmm/dd", u'/', "2026/mar/05"},   {"yyyy/mmm/dd", u'/', "2026/MAR/05"},
      {"dd mmmm yyyy", u'/', "5 marzo 2026"}, {"yyyymmdd", u'/', "20260305"},
      {"yyyyddmm", u'/', "20260503"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.format) + " " + c.text);
    rtl::FormatSettings fs = Colombia();
    fs.ShortDateFormat = QString::fromUtf8(c.format);
    fs.DateSeparator = c.separator;
    EXPECT_EQ(rtl::StrToDate(QString::fromUtf8(c.text), fs), QDate(2026, 3, 5));
  }
}

TEST(StrToDate, ReadsBackWhatDateToStrWritesForEveryQueryDateFormat) {
  // In 5 March and 12 November, swapping day and month still yields a real date, so a mistaken
  // order would show up as a wrong value and not as a failed parse.
  const QDate dates[] = {QDate(2026, 3, 5), QDate(1999, 12, 31), QDate(2024, 2, 29), QDate(2026, 11, 12)};
  for (const char* format : {"mm/dd/yyyy", "dd/mm/yyyy", "yyyy/mm/dd", "yyyy-mm-dd", "yyyy/mmm/dd",
                             "yyyy-mmm-dd", "yyyymmdd", "yyyyddmm", "d/m/yyyy", "dd/MM/yyyy"}) {
    rtl::FormatSettings fs = Colombia();
    fs.ShortDateFormat = QString::fromUtf8(format);
    for (const QDate& d : dates) {
      const QString text = rtl::DateToStr(d, fs);
      SCOPED_TRACE(std::string(format) + " " + text.toStdString());
      QDate back;
      EXPECT_TRUE(rtl::TryStrToDate(text, back, fs));
      EXPECT_EQ(back, d);
    }
  }
}

TEST(StrToDateTime, DateWithOptionalTime) {
  ProcessSettingsGuard guard(Colombia());
  const QDate day(2026, 3, 5);
  // Digits after the seconds are a decimal fraction, not a count of milliseconds: .5 is 500 ms and
  // ,045 is 45 ms. Both the Colombian markers and plain AM/PM are understood, and a marker allows
  // an hour without minutes. A time alone lands on 1899-12-30, day zero of the numeric form.
  const struct {
    const char* text;
    QDateTime expected;
  } cases[] = {
      {"05/03/2026", rtl::CivilDateTime(day)},
      {"05/03/2026 14:07", rtl::CivilDateTime(day, QTime(14, 7))},
      {"05/03/2026  14:07:09", rtl::CivilDateTime(day, QTime(14, 7, 9))},
      {"05/03/2026 14:07:09.5", rtl::CivilDateTime(day, QTime(14, 7, 9, 500))},
      {"05/03/2026 14:07:09,045", rtl::CivilDateTime(day, QTime(14, 7, 9, 45))},
      {"05/03/2026 2:07:09 p. m.", rtl::CivilDateTime(day, QTime(14, 7, 9))},
      {"05/03/2026 12:30 a. m.", rtl::CivilDateTime(day, QTime(0, 30))},
      {"05/03/2026 2:07 PM", rtl::CivilDateTime(day, QTime(14, 7))},
      {"05/03/2026 12:15 pm", rtl::CivilDateTime(day, QTime(12, 15))},
      {"05/03/2026 3 PM", rtl::CivilDateTime(day, QTime(15, 0))},
      {"14:07", rtl::CivilDateTime(QDate(1899, 12, 30), QTime(14, 7))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(rtl::StrToDateTime(QString::fromUtf8(c.text)), c.expected);
  }
  // With a marker the hour must lie between 1 and 12, which rules out both 13:00 PM and 0:10 am.
  for (const char* bad : {"05/03/2026 25:00", "05/03/2026 14:60", "05/03/2026 13:00 PM", "05/03/2026 0:10 am",
                          "05/03/2026 x", "05/03/2026 14:", "x", ""}) {
    SCOPED_TRACE(bad);
    QDateTime value;
    EXPECT_FALSE(rtl::TryStrToDateTime(QString::fromUtf8(bad), value));
    EXPECT_FALSE(value.isValid());
  }
  try {
    rtl::StrToDateTime("x");
    FAIL() << "no exception";
  } catch (const rtl::EConvertError& e) {
    EXPECT_EQ(e.Message(), QString::fromUtf8("'x' no es una fecha y hora válida"));
  }
  EXPECT_EQ(rtl::StrToTime("14:07:09"), QTime(14, 7, 9));
  EXPECT_THROW(rtl::StrToTime("24:00"), rtl::EConvertError);
}

TEST(StrToTime, TextLaidOutAsTheTimePictures) {
  // The long time format also guides parsing, so quoted text between the fields is matched and a
  // marker may come before the hour. In the second row mm still means minutes although quoted text
  // separates it from h.
  const struct {
    const char* longTime;
    const char* text;
    QTime expected;
  } cases[] = {
      {"hh\"h\"nn\"m\"ss", "14h07m09", QTime(14, 7, 9)},
      {"h\"時\"mm\"分\"ss\"秒\"", "9時05分00秒", QTime(9, 5)},
      {"ampm h:nn", "p. m. 2:07", QTime(14, 7)},
      {"hh:nn:ss.zzz", "14:07:09.045", QTime(14, 7, 9, 45)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    rtl::FormatSettings fs = Colombia();
    fs.LongTimeFormat = QString::fromUtf8(c.longTime);
    QTime value;
    EXPECT_TRUE(rtl::TryStrToTime(QString::fromUtf8(c.text), value, fs));
    EXPECT_EQ(value, c.expected);
    // Formatting the same value must reproduce the text exactly, which ties reading and writing to
    // one picture.
    EXPECT_EQ(rtl::TimeToStr(c.expected, fs), QString::fromUtf8(c.text));
  }
}

TEST(FloatDateTime, DaysSince18991230WithTheTimeAsFraction) {
  // The whole part selects the day and the fraction counts forward from its midnight, even for
  // negative numbers. So -1.25 is day -1, 29 December, plus a quarter day, 06:00; plain addition
  // would give 28 December at 18:00. On the positive side, 2.75 is 1 January 1900 plus 0.75 * 24 =
  // 18 hours.
  const struct {
    QDateTime value;
    double number;
  } cases[] = {
      {rtl::CivilDateTime(QDate(1899, 12, 30)), 0},
      {rtl::CivilDateTime(QDate(1899, 12, 31)), 1},
      {rtl::CivilDateTime(QDate(1900, 1, 1), QTime(18, 0)), 2.75},
      {rtl::CivilDateTime(QDate(2026, 3, 5), QTime(12, 0)), 46086.5},
      {rtl::CivilDateTime(QDate(1899, 12, 29), QTime(6, 0)), -1.25},
      {rtl::CivilDateTime(QDate(1899, 12, 28), QTime(18, 0)), -2.75},
      {rtl::CivilDateTime(QDate(9999, 12, 31)), 2958465},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    EXPECT_DOUBLE_EQ(rtl::DateTimeToFloat(c.value), c.number);
    EXPECT_EQ(rtl::FloatToDateTime(c.number), c.value);
  }
  EXPECT_EQ(rtl::FloatToDateTime(rtl::DateTimeToFloat(kSample)), kSample);  // to the millisecond
  // A fraction a hair below one day rounds to the next midnight, not to an invalid time.
  EXPECT_EQ(rtl::FloatToDateTime(0.9999999999999), rtl::CivilDateTime(QDate(1899, 12, 31)));
  EXPECT_THROW(rtl::FloatToDateTime(std::numeric_limits<double>::quiet_NaN()), rtl::EConvertError);
  // The last table row puts 9999-12-31 at 2958465, so three million days lies past the supported
  // range and must raise an error, as NaN does.
  EXPECT_THROW(rtl::FloatToDateTime(3e6), rtl::EConvertError);
}

}  // namespace
