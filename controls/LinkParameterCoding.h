#pragma once
// The coding of the parameter that a grid's title link hands to a web application: each
// character's code plus the offset K0 as three decimal digits, the characters of even positions
// first, then those of odd positions from the last. K0 is shared with the web application and set
// in the install root's Version/textos.ini, section "GRILLA", key "K0".

#include <QString>
#include <QStringList>
#include <optional>

namespace brivel::controls {

// K0 from the settings; nullopt when it is missing or not a number from 0 to 899.
std::optional<int> ClaveVinculos();

// The coded text; nullopt when a character's code plus k0 does not fit three digits.
std::optional<QString> CodificarParametro(const QString& text, int k0);
// The text back; reading stops at the first "~". nullopt when the coded text is not whole groups
// of three digits or a group gives no character.
std::optional<QString> DecodificarParametro(const QString& coded, int k0);

// A comma-separated list as the classic string lists read it (items split at commas and blanks,
// double quotes around items that hold them) and written back.
QStringList LeerTextoComas(const QString& text);
QString EscribirTextoComas(const QStringList& items);

}  // namespace brivel::controls
