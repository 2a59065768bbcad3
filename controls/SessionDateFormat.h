#pragma once
// The session's one date format: the picture the login gives, put once into the process settings,
// so the grid, the detail edits, the audit-date panel and the QBE dialog show and read dates alike.

#include <QString>

#include "rtl/FormatSettings.h"

namespace brivel {

// `settings` with `picture` as short date format and the picture's first non-letter as date
// separator; unchanged for an empty picture.
rtl::FormatSettings ConFormatoFecha(rtl::FormatSettings settings, const QString& picture);

// Puts `picture` into the process settings and stops them following the system; an empty picture
// changes nothing.
void FijarFormatoFechaSesion(const QString& picture);

}  // namespace brivel
