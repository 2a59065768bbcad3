#pragma once
// Qt's own texts (dialog buttons, file dialogs, context menus) in Spanish: the translations that
// Debian's qt6-translations-l10n installs next to Qt.

#include <QString>

namespace brivel::host {

// Installs Qt's Spanish translations into the running application, once. Returns true iff they
// were found and installed (the texts stay in English otherwise).
bool InstallQtSpanishTranslations();

// The folder the translations are read from: Qt's translations path.
QString QtTranslationsFolder();

}  // namespace brivel::host
