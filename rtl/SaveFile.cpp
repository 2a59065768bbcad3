#include "rtl/SaveFile.h"

namespace rtl {

bool CommitWhole(QSaveFile& file) {
  // Without a commit the temporary file is discarded when the QSaveFile goes; errorString()
  // keeps the reason the flush failed.
  if (!file.flush()) return false;
  return file.commit();
}

}  // namespace rtl
