#pragma once
// The program's help document: the help folder from help.ini, the check of the document name that
// the program table gives, and the page written when there is no usable document.

#include <QString>
#include <optional>

namespace brivel {

// The help folder as configured: section "AYUDAS", key "ServidorWeb" of help.ini plus "\Ayudas";
// without the setting the local "C:\BriveL\Ayuda". The text keeps the configured form (a share
// stays "\\server\share\Ayudas").
QString HelpFolderSetting();

// Where the desktop opens `fileName` inside `helpFolder`: "\\server\share\..." becomes an
// "smb://server/share/..." address, a local absolute folder ("/srv/help") is kept, any other
// classic path is placed under the install root.
QString HelpDocumentLocation(const QString& helpFolder, const QString& fileName);

// True iff `fileName` names a file inside the help folder: not empty, not absolute (no leading
// "/" or "\", no drive letter, no "scheme:"), and no ".." part.
bool IsHelpFileNameUsable(const QString& fileName);

// <install root>/kdblocal/errayuda.html.
QString MissingHelpPagePath();

// Writes the missing-help page with `detail` (HTML-escaped); an existing page is replaced.
// Throws rtl::EInOutError when the file cannot be written.
void WriteMissingHelpPage(const QString& detail = QString());

// Opens help folder + `rtfHelp` through the desktop when the name is usable and, for a local
// folder, the file is there; otherwise writes the missing-help page (not opened), with the missing
// location as detail, and says so in a message. Returns the location opened, or nullopt.
std::optional<QString> OpenHelpDocument(const QString& rtfHelp);

}  // namespace brivel
