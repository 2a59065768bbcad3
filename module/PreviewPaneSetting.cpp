/*
 * Keeps one yes/no value per user in an INI file; a failed read counts as "no", while a failed
 * write reaches the caller.
 */
#include "module/PreviewPaneSetting.h"

#include "platform/InstallRoot.h"
#include "rtl/Exceptions.h"
#include "rtl/IniFile.h"

namespace brivel {
namespace {
const QString kSeccion = QStringLiteral("VISTAPREVIA");
// Trimming and upper-casing make " ana" and "ANA" share one entry; a blank user gets the key "_".
QString Clave(const QString& user) {
  return user.trimmed().isEmpty() ? QStringLiteral("_") : user.trimmed().toUpper();
}
}  // namespace

QString PreviewPaneSettingsFile() {
  return InstallRoot() + QStringLiteral("/kdblocal/KGnLgpav.ini");
}

bool ReadPreviewPaneVisible(const QString& user) {
  try {
    const rtl::IniFile ini(PreviewPaneSettingsFile());
    // Only an exact "S" shows the pane.
    return ini.ReadString(kSeccion, Clave(user)) == QLatin1String("S");
  } catch (const rtl::Exception&) {
    return false;
  }
}

void WritePreviewPaneVisible(const QString& user, bool visible) {
  rtl::IniFile ini(PreviewPaneSettingsFile());
  ini.WriteString(kSeccion, Clave(user), visible ? QStringLiteral("S") : QStringLiteral("N"));
}

}  // namespace brivel
