#pragma once
// Whether the interface-log screen shows its preview pane, kept per user in the install root:
// <root>/kdblocal/KGnLgpav.ini, section "VISTAPREVIA", key = user code, value "S" or "N".

#include <QString>

namespace brivel {

QString PreviewPaneSettingsFile();
// False when nothing was kept for the user (or the file cannot be read).
bool ReadPreviewPaneVisible(const QString& user);
// Raises rtl::EInOutError when the file cannot be written.
void WritePreviewPaneVisible(const QString& user, bool visible);

}  // namespace brivel
