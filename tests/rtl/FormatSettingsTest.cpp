/*
 * Checks how format settings are derived from a QLocale, how Qt date pictures are translated into
 * the classic notation, and whether text written under a locale parses back under it. The first
 * three tests build their settings and pass them to each call that formats or parses, so they
 * leave the process-wide settings alone. The last one changes the process settings and the flag
 * for following the system, and therefore holds a guard that restores both.
 */
#include "RtlTestSupport.h"
#include "rtl/DateTimeFormat.h"
#include "rtl/FormatSettings.h"
#include "rtl/NumberFormat.h"

namespace {

TEST(FormatSettings, TakenFromTheLocale) {
  const struct {
    const char* locale;
    QChar decimal, thousands, date;
    const char* shortDate;
  } cases[] = {
      {"es_CO", u',', u'.', u'/', "d/mm/yyyy"},
      {"en_US", u'.', u',', u'/', "m/d/yyyy"},
      {"de_DE", u',', u'.', u'.', "dd/mm/yyyy"},
      {"C", u'.', u',', u'/', "dd/mm/yyyy"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale);
    const rtl::FormatSettings fs = rtl::FormatSettings::FromLocale(QLocale(QString::fromLatin1(c.locale)));
    EXPECT_EQ(fs.DecimalSeparator, c.decimal);
    EXPECT_EQ(fs.ThousandSeparator, c.thousands);
    EXPECT_EQ(fs.DateSeparator, c.date);
    EXPECT_EQ(fs.ShortDateFormat, QString::fromLatin1(c.shortDate));
    EXPECT_EQ(fs.TimeSeparator, u':');
    // Index 11 is December, the last entry, so a month table filled only in part fails here.
    EXPECT_FALSE(fs.LongMonthNames[11].isEmpty());
  }
  const rtl::FormatSettings co = rtl::FormatSettings::FromLocale(QLocale(QStringLiteral("es_CO")));
  EXPECT_EQ(co.LongMonthNames[11], "diciembre");
  EXPECT_EQ(co.LongDayNames[0], "domingo");  // Sunday first
  EXPECT_FALSE(co.ShortMonthNames[11].endsWith(u'.'));
  const QDateTime sample = rtl::CivilDateTime(QDate(2026, 3, 5), QTime(14, 7, 9));
  // The picture d/mm/yyyy pads the month but not the day, hence 5/03/2026 for 5 March.
  EXPECT_EQ(rtl::DateToStr(sample.date(), co), "5/03/2026");
  EXPECT_EQ(rtl::FormatFloat("#,##0.00", 1234.5, co), "1.234,50");
  const rtl::FormatSettings de = rtl::FormatSettings::FromLocale(QLocale(QStringLiteral("de_DE")));
  // The '/' in a picture stands for DateSeparator: dd/mm/yyyy with a point as separator gives
  // 05.03.2026.
  EXPECT_EQ(rtl::DateToStr(sample.date(), de), "05.03.2026");
  EXPECT_EQ(rtl::TimeToStr(sample.time(), de), "14:07:09");
}

TEST(FormatSettings, QtPicturesBecomeClassicOnes) {
  // Minutes become nn because mm means the month in the classic notation. Text in single quotes
  // moves to double quotes, AP becomes ampm, and the zone mark t is dropped with the blank before
  // it.
  const struct {
    const char* qt;
    const char* classic;
  } cases[] = {
      {"d/MM/yy", "d/mm/yy"},   {"h:mm:ss AP t", "h:nn:ss ampm"},
      {"HH:mm", "hh:nn"},       {"dddd, d 'de' MMMM 'de' yyyy", "dddd, d \"de\" mmmm \"de\" yyyy"},
      {"dd.MM.yy", "dd/mm/yy"}, {"h 'h' mm", "h \"h\" nn"},
  };
  for (const auto& c : cases) {
    // The separator passed in must be the one the picture uses, or it would not turn into '/'.
    // Only dd.MM.yy contains a point, so that row alone passes '.'.
    const QChar sep = QString::fromLatin1(c.qt).contains(u'.') ? QChar(u'.') : QChar(u'/');
    EXPECT_EQ(rtl::ClassicPictureFromQt(QString::fromLatin1(c.qt), sep, u':'), QString::fromLatin1(c.classic))
        << c.qt;
  }
}

TEST(FormatSettings, TextWrittenUnderALocaleReadsBackUnderIt) {
  // The seconds 9 and 1 are lost if a time picture leaves them out, and 0:30 is the hour that a
  // 12-hour clock writes as 12. The last value is a leap day with no time given.
  const QDateTime times[] = {rtl::CivilDateTime(QDate(2026, 3, 5), QTime(14, 7, 9)),
                             rtl::CivilDateTime(QDate(1999, 12, 31), QTime(0, 30, 1)),
                             rtl::CivilDateTime(QDate(2024, 2, 29))};
  for (const char* name : {"es_CO", "es_ES", "en_US", "en_GB", "de_DE", "fr_FR", "pt_BR", "ja_JP", "ko_KR",
                           "zh_CN", "ar_EG", "fa_IR", "C"}) {
    const rtl::FormatSettings fs = rtl::FormatSettings::FromLocale(QLocale(QString::fromLatin1(name)));
    for (const QDateTime& t : times) {
      const QString text = rtl::DateTimeToStr(t, fs);
      SCOPED_TRACE(std::string(name) + " " + text.toStdString());
      // Declared anew for each value, so a failed parse leaves a null date and cannot match by way
      // of an earlier result.
      QDateTime back;
      EXPECT_TRUE(rtl::TryStrToDateTime(text, back, fs));
      EXPECT_EQ(back, t);
    }
    // All three values fit in 15 significant digits, so nothing is rounded away on the way out;
    // the whole number has 14.
    for (double v : {-1234.5, 0.001, 20260000012345.0}) {
      double back = 0;
      EXPECT_TRUE(rtl::TryStrToFloat(rtl::FloatToStr(v, fs), back, fs)) << name;
      EXPECT_DOUBLE_EQ(back, v) << name;
    }
  }
}

TEST(FormatSettings, ProcessSettingsStopFollowingTheSystemWhenAsked) {
  // The guard must exist before the first change, since it saves the settings and the follow flag
  // in its constructor and writes them back when the test ends, even after a failed check.
  rtltest::ProcessSettingsGuard guard(rtltest::Colombia());
  const QString system = rtl::FormatSettings::FromLocale(QLocale::system()).ShortDateFormat;
  rtl::ProcessFormatSettings().ShortDateFormat = QStringLiteral("yyyy/mm/dd");

  // With following off, a refresh returns false and keeps the picture set by hand.
  rtl::SetUpdateFormatSettings(false);
  EXPECT_FALSE(rtl::RefreshFormatSettingsFromSystem());
  EXPECT_EQ(rtl::ProcessFormatSettings().ShortDateFormat, "yyyy/mm/dd");
  // No settings are passed here, so the result shows that the short form of the call uses the
  // process settings.
  EXPECT_EQ(rtl::DateToStr(QDate(2026, 3, 5)), "2026/03/05");

  // With following on again, the refresh replaces the picture set by hand with the one derived
  // from the system locale.
  rtl::SetUpdateFormatSettings(true);
  EXPECT_TRUE(rtl::RefreshFormatSettingsFromSystem());
  EXPECT_EQ(rtl::ProcessFormatSettings().ShortDateFormat, system);
}

}  // namespace
