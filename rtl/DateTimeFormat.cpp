#include "rtl/DateTimeFormat.h"

#include "rtl/Exceptions.h"

namespace rtl {

QString FormatDateTime(const QString& picture, const QDateTime& value) {
  return FormatDateTime(picture, value, ProcessFormatSettings());
}
QString FormatDateTime(const QString&, const QDateTime& value, const FormatSettings&) {
  return value.toString(Qt::ISODate);
}
QString DateToStr(const QDate& value) {
  return DateToStr(value, ProcessFormatSettings());
}
QString DateToStr(const QDate& value, const FormatSettings& s) {
  return FormatDateTime(s.ShortDateFormat, CivilDateTime(value), s);
}
QString TimeToStr(const QTime& value) {
  return TimeToStr(value, ProcessFormatSettings());
}
QString TimeToStr(const QTime& value, const FormatSettings& s) {
  return FormatDateTime(s.LongTimeFormat, CivilDateTime(QDate(1899, 12, 30), value), s);
}
QString DateTimeToStr(const QDateTime& value) {
  return DateTimeToStr(value, ProcessFormatSettings());
}
QString DateTimeToStr(const QDateTime& value, const FormatSettings& s) {
  return FormatDateTime(u"c"_qs, value, s);
}
QDate StrToDate(const QString& text) {
  return StrToDate(text, ProcessFormatSettings());
}
QDate StrToDate(const QString& text, const FormatSettings& s) {
  QDate d;
  if (!TryStrToDate(text, d, s)) throw EConvertError(QStringLiteral("'%1' no es una fecha válida").arg(text));
  return d;
}
bool TryStrToDate(const QString& text, QDate& value) {
  return TryStrToDate(text, value, ProcessFormatSettings());
}
bool TryStrToDate(const QString&, QDate&, const FormatSettings&) {
  return false;
}
QTime StrToTime(const QString& text) {
  return StrToTime(text, ProcessFormatSettings());
}
QTime StrToTime(const QString& text, const FormatSettings& s) {
  QTime t;
  if (!TryStrToTime(text, t, s)) throw EConvertError(QStringLiteral("'%1' no es una hora válida").arg(text));
  return t;
}
bool TryStrToTime(const QString&, QTime&, const FormatSettings&) {
  return false;
}
QDateTime StrToDateTime(const QString& text) {
  return StrToDateTime(text, ProcessFormatSettings());
}
QDateTime StrToDateTime(const QString& text, const FormatSettings& s) {
  QDateTime v;
  if (!TryStrToDateTime(text, v, s))
    throw EConvertError(QStringLiteral("'%1' no es una fecha y hora válida").arg(text));
  return v;
}
bool TryStrToDateTime(const QString& text, QDateTime& value) {
  return TryStrToDateTime(text, value, ProcessFormatSettings());
}
bool TryStrToDateTime(const QString&, QDateTime&, const FormatSettings&) {
  return false;
}
QDateTime CivilDateTime(const QDate& date, const QTime& time) {
  return QDateTime(date, time);
}
QDateTime Now() {
  return QDateTime::currentDateTime();
}
QDate Today() {
  return QDate::currentDate();
}
double DateTimeToFloat(const QDateTime&) {
  return 0;
}
QDateTime FloatToDateTime(double) {
  return {};
}

}  // namespace rtl
