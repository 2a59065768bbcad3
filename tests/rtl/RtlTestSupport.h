#pragma once
// Shared pieces of the runtime tests: readable QString failures, the two regional settings the
// tables use, and a guard that restores the process settings.

#include <gtest/gtest.h>

#include <QString>
#include <ostream>

#include "rtl/FormatSettings.h"

inline void PrintTo(const QString& s, std::ostream* os) {
  *os << '"' << s.toStdString() << '"';
}

namespace rtltest {

// Spanish (Colombia) as its users have it: decimal comma, point for thousands, day first.
inline rtl::FormatSettings Colombia() {
  rtl::FormatSettings fs = rtl::FormatSettings::Invariant();
  fs.DecimalSeparator = u',';
  fs.ThousandSeparator = u'.';
  fs.DateSeparator = u'/';
  fs.TimeSeparator = u':';
  fs.ShortDateFormat = QStringLiteral("dd/mm/yyyy");
  fs.LongTimeFormat = QStringLiteral("hh:nn:ss");
  fs.ShortTimeFormat = QStringLiteral("hh:nn");
  fs.TimeAMString = QStringLiteral("a. m.");
  fs.TimePMString = QStringLiteral("p. m.");
  const char* months[] = {"enero", "febrero", "marzo",      "abril",   "mayo",      "junio",
                          "julio", "agosto",  "septiembre", "octubre", "noviembre", "diciembre"};
  const char* days[] = {"domingo", "lunes", "martes", "miércoles", "jueves", "viernes", "sábado"};
  for (int i = 0; i < 12; ++i) {
    fs.LongMonthNames[i] = QString::fromUtf8(months[i]);
    fs.ShortMonthNames[i] = fs.LongMonthNames[i].left(3);
  }
  for (int i = 0; i < 7; ++i) {
    fs.LongDayNames[i] = QString::fromUtf8(days[i]);
    fs.ShortDayNames[i] = fs.LongDayNames[i].left(3);
  }
  return fs;
}

// English (United States): decimal point, comma for thousands, month first, 12-hour clock.
inline rtl::FormatSettings UnitedStates() {
  rtl::FormatSettings fs = rtl::FormatSettings::Invariant();
  fs.ShortDateFormat = QStringLiteral("m/d/yyyy");
  fs.LongTimeFormat = QStringLiteral("h:nn:ss ampm");
  return fs;
}

// Installs settings as the process settings for one test and puts the old ones back.
class ProcessSettingsGuard {
 public:
  explicit ProcessSettingsGuard(const rtl::FormatSettings& fs)
      : saved_(rtl::ProcessFormatSettings()), follow_(rtl::UpdateFormatSettings()) {
    rtl::ProcessFormatSettings() = fs;
  }
  ~ProcessSettingsGuard() {
    rtl::ProcessFormatSettings() = saved_;
    rtl::SetUpdateFormatSettings(follow_);
  }

 private:
  rtl::FormatSettings saved_;
  bool follow_;
};

}  // namespace rtltest
