#pragma once
// printf-like formatting with the classic specifiers: %[index:][-][width][.precision]type where type
// is d (integer), u (unsigned), e (scientific), f (fixed), g (general), n (fixed with thousands),
// m (money: currency string and decimals of the settings), p (pointer as hex), s (text), x (hex);
// "%%" is a percent sign; '*' takes width or precision from the next argument. Numbers use the
// settings' separators.

#include <QString>
#include <QVariantList>

#include "rtl/FormatSettings.h"

namespace rtl {

// Throws EConvertError "Formato 'x' inválido o incompatible con el argumento" when the format is
// malformed, an argument is missing or does not suit its specifier.
QString Format(const QString& format, const QVariantList& args);
QString Format(const QString& format, const QVariantList& args, const FormatSettings& settings);

}  // namespace rtl
