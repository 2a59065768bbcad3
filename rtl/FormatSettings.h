#pragma once
// Regional format settings: separators, date and time pictures, month and day names, currency.
// One process-wide instance (what the parameterless helpers use) plus any number of explicit ones.
// The process instance is meant to be used from the user-interface thread.

#include <QChar>
#include <QLocale>
#include <QString>
#include <array>

namespace rtl {

struct FormatSettings {
  QChar DecimalSeparator = u'.';
  QChar ThousandSeparator = u',';
  QChar DateSeparator = u'/';
  QChar TimeSeparator = u':';
  // Pictures in the classic date-time syntax ("dd/mm/yyyy", "hh:nn:ss"); '/' and ':' stand for the
  // separators above.
  QString ShortDateFormat = QStringLiteral("dd/mm/yyyy");
  QString LongDateFormat = QStringLiteral("dddd, d' de 'mmmm' de 'yyyy");
  QString ShortTimeFormat = QStringLiteral("hh:nn");
  QString LongTimeFormat = QStringLiteral("hh:nn:ss");
  QString TimeAMString = QStringLiteral("AM");
  QString TimePMString = QStringLiteral("PM");
  QString CurrencyString = QStringLiteral("$");
  int CurrencyDecimals = 2;
  // January first.
  std::array<QString, 12> ShortMonthNames;
  std::array<QString, 12> LongMonthNames;
  // Sunday first, as the classic arrays are.
  std::array<QString, 7> ShortDayNames;
  std::array<QString, 7> LongDayNames;
  // A two-digit year is placed in the 100 years starting this many years before the current year.
  int TwoDigitYearCenturyWindow = 50;

  // Settings of the given locale; the C/POSIX locale gives the fixed defaults above with English
  // names.
  static FormatSettings FromLocale(const QLocale& locale);
  // Locale-independent settings: '.' decimal, ',' thousands, "dd/mm/yyyy", "hh:nn:ss", English names.
  static FormatSettings Invariant();
};

// The process-wide settings, read from the system locale on first use.
FormatSettings& ProcessFormatSettings();

// Whether the process settings follow the system when it changes (default true). The master form
// switches this off once it has set its own date format.
bool UpdateFormatSettings();
void SetUpdateFormatSettings(bool follow);

// Re-reads the process settings from the system locale, unless following the system is off.
// Returns true iff the settings were re-read.
bool RefreshFormatSettingsFromSystem();

// Converts a Qt date/time format ("d/MM/yy h:mm AP") to the classic picture syntax ("d/mm/yy h:nn
// ampm"); the date separator becomes '/', the time separator ':'.
QString ClassicPictureFromQt(const QString& qtFormat, QChar dateSeparator, QChar timeSeparator);

}  // namespace rtl
