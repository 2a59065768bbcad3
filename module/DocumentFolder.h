#pragma once
// The user's private folder for fetched documents: <runtime folder>/Brivel/Documentos, where the
// runtime folder is $XDG_RUNTIME_DIR (the session's own folder), else the user's cache folder.
// The folder is the user's alone (0700) and so is every document in it (0600); what is older than
// a day is removed when the screen starts.

#include <QByteArray>
#include <QString>
#include <chrono>

namespace brivel {

// The folder, created when missing and closed to other users. Throws rtl::EInOutError when it
// cannot be made private (not creatable, not a folder of this user, a link).
QString PrivateDocumentFolder();

// Writes `bytes` to the folder under the stored name made safe (base name only) through a save
// file: either the whole document is there, readable by the user alone, or nothing is. Returns the
// file written. Throws rtl::EInOutError with the reason.
QString SavePrivateDocument(const QString& storedName, const QByteArray& bytes);
// Where a document stored under storedName goes in the private folder (made as above).
QString PrivateDocumentPath(const QString& storedName);

// Removes the documents of the folder whose last change is older than `age`; returns how many.
// Failures are ignored: a file that cannot be removed now is tried again next time.
int RemoveOldDocuments(std::chrono::hours age = std::chrono::hours(24));

}  // namespace brivel
