/*
 * Builds date settings from a picture and installs them process-wide.
 */
#include "controls/SessionDateFormat.h"

namespace brivel {

rtl::FormatSettings ConFormatoFecha(rtl::FormatSettings settings, const QString& picture) {
  if (picture.trimmed().isEmpty()) return settings;
  settings.ShortDateFormat = picture.trimmed();
  // "dd/MM/yyyy" gives "/", while a picture of letters alone, such as "yyyyMMdd", keeps the
  // separator already in the settings.
  for (const QChar c : settings.ShortDateFormat)
    if (!c.isLetter()) {
      settings.DateSeparator = c;
      break;
    }
  return settings;
}

void FijarFormatoFechaSesion(const QString& picture) {
  if (picture.trimmed().isEmpty()) return;
  rtl::ProcessFormatSettings() = ConFormatoFecha(rtl::ProcessFormatSettings(), picture);
  rtl::SetUpdateFormatSettings(false);
}

}  // namespace brivel
