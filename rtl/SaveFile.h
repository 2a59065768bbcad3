#pragma once
// Committing a QSaveFile so that a full disk is never taken for success.

#include <QSaveFile>

namespace rtl {

// Flushes what is still buffered, then commits: true iff every byte reached the file and it now
// stands under its name. QSaveFile::commit alone renames a file whose last buffered bytes (all
// of them, for a small file) could not be written, leaving an empty or cut file as if it were
// whole. On false the target is untouched, errorString() says why and the temporary file goes with
// the QSaveFile.
bool CommitWhole(QSaveFile& file);

}  // namespace rtl
