#pragma once
// Puts a finished file under its final name through a QSaveFile, so the name shows either the old
// file or the whole new one, never a part.

#include <QString>

namespace brivel::office {

// Copies `source` to `target`. Throws rtl::EInOutError with a Spanish message naming `target`
// when the folder cannot be written or the disk fills up; `target` is then left as it was.
void CopyThroughSaveFile(const QString& source, const QString& target);

// The Spanish message of a file that could not be written, with the system's reason.
QString WriteFailureMessage(const QString& target, const QString& reason);

}  // namespace brivel::office
