#pragma once
// Civil date-times (QDateTime used for its date and time only, never its zone): classic picture
// formatting, parsing in the process format, and the classic floating date-time (days since
// 1899-12-30, time as the fraction of a day).

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

#include "rtl/FormatSettings.h"

namespace rtl {

// Formats with the classic picture syntax, letters in any case: d dd (day), ddd dddd (short/long
// day name), ddddd dddddd (short/long date format), m mm (month, or minutes right after an hour),
// mmm mmmm (month names), yy yyyy, h hh (12-hour when the picture has am/pm, a/p or ampm), n nn, s
// ss, z zzz, t tt (short/long time format), c (short date, then the long time unless it is
// midnight), '/' and ':' (the settings' separators), "..." and '...' literals.
QString FormatDateTime(const QString& picture, const QDateTime& value);
QString FormatDateTime(const QString& picture, const QDateTime& value, const FormatSettings& settings);
// The same from a date and a time: no QDateTime is built, so no local-time lookup is made.
QString FormatDateTime(const QString& picture, const QDate& date, const QTime& time);
QString FormatDateTime(const QString& picture, const QDate& date, const QTime& time,
                       const FormatSettings& settings);

// Short date format; long time format; date, then a blank and the long time unless it is midnight.
QString DateToStr(const QDate& value);
QString DateToStr(const QDate& value, const FormatSettings& settings);
QString TimeToStr(const QTime& value);
QString TimeToStr(const QTime& value, const FormatSettings& settings);
QString DateTimeToStr(const QDateTime& value);
QString DateTimeToStr(const QDateTime& value, const FormatSettings& settings);

// Parses a date in the order of the short date format (day, month, year as its first letters say)
// with the date separator; the year may be left out (current year) or have two digits (century
// window). When the short date format has month names or no separators, text written in that
// exact format is accepted too. Throws EConvertError "'x' no es una fecha válida".
QDate StrToDate(const QString& text);
QDate StrToDate(const QString& text, const FormatSettings& settings);
bool TryStrToDate(const QString& text, QDate& value);
bool TryStrToDate(const QString& text, QDate& value, const FormatSettings& settings);

// Parses "h:n[:s[.z]]" with the time separator and an optional am/pm marker, or text laid out as
// the long or the short time format. Throws EConvertError "'x' no es una hora válida".
QTime StrToTime(const QString& text);
QTime StrToTime(const QString& text, const FormatSettings& settings);
bool TryStrToTime(const QString& text, QTime& value, const FormatSettings& settings);

// A date, optionally followed by blanks and a time (midnight when left out). Throws EConvertError
// "'x' no es una fecha y hora válida".
QDateTime StrToDateTime(const QString& text);
QDateTime StrToDateTime(const QString& text, const FormatSettings& settings);
bool TryStrToDateTime(const QString& text, QDateTime& value);
bool TryStrToDateTime(const QString& text, QDateTime& value, const FormatSettings& settings);

// A civil date-time: QDateTime(date, time) in local time, the same as QtSql hands out; a
// time the local clocks skip keeps its parts as Qt::UTC instead of becoming invalid.
QDateTime CivilDateTime(const QDate& date, const QTime& time = QTime(0, 0));
// The current date-time and date of this machine.
QDateTime Now();
QDate Today();

// Classic floating date-time: whole days since 1899-12-30 plus the time as a fraction of the day;
// before that date the fraction still counts forward from midnight (-1.25 is 1899-12-29 06:00).
// Rounded to the millisecond.
double DateTimeToFloat(const QDateTime& value);
QDateTime FloatToDateTime(double value);

}  // namespace rtl
