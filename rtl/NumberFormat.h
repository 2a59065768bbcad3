#pragma once
// Number text: picture formats, general float text and strict conversions from text.

#include <QString>
#include <QtGlobal>

#include "rtl/FormatSettings.h"

namespace rtl {

// Formats value with a picture: '0' digit or zero, '#' digit if any, '.' decimal separator, ','
// anywhere before the decimal point groups thousands, "E+00"/"E-00" scientific, "..." or '...'
// literal text, ';' separates positive;negative;zero sections. Rounds half away from zero after
// reducing the value to 15 significant digits. An empty picture gives FloatToStr(value).
QString FormatFloat(const QString& picture, double value);
QString FormatFloat(const QString& picture, double value, const FormatSettings& settings);

// General float text: at most 15 significant digits, fixed notation when the integral part has at
// most 15 digits and the value is at least 0.00001, else "1,5E20" style; NaN gives "NAN", infinities
// "INF" and "-INF".
QString FloatToStr(double value);
QString FloatToStr(double value, const FormatSettings& settings);

// Decimal text of an integer, with a leading '-' and no grouping.
QString IntToStr(qint64 value);

// Parses a float written with the settings' decimal separator (no grouping), optional sign and
// exponent; blanks around it are ignored. Throws EConvertError "'x' no es un valor de punto flotante
// válido".
double StrToFloat(const QString& text);
double StrToFloat(const QString& text, const FormatSettings& settings);
// Returns true iff text parses; value is set only then.
bool TryStrToFloat(const QString& text, double& value);
bool TryStrToFloat(const QString& text, double& value, const FormatSettings& settings);
double StrToFloatDef(const QString& text, double fallback);

// Parses a 32-bit integer (decimal, or hexadecimal after "$" or "0x"); blanks around it are ignored.
// Throws EConvertError "'x' no es un valor entero válido".
int StrToInt(const QString& text);
bool TryStrToInt(const QString& text, int& value);
int StrToIntDef(const QString& text, int fallback);
// The same for 64-bit integers.
qint64 StrToInt64(const QString& text);
bool TryStrToInt64(const QString& text, qint64& value);

}  // namespace rtl
