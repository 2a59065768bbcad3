// The server's checks of client SQL: tokenising, and preparing a read or a group operation for a
// session granted one company. A refusal is an rtl exception; anything else is a fault.
#include "appserver/core/SqlText.h"
#include "rtl/Exceptions.h"
#include "tests/fuzz/FuzzInput.h"

using namespace brivel::appserver;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  const uint8_t kind = in.TakeByte();
  const QString sql = in.RestText();
  ReadScope scope;
  scope.companies = {1};
  scope.user = QStringLiteral("ANA");
  try {
    switch (kind % 3) {
      case 0:
        (void)TokenizeSql(sql);
        break;
      case 1:
        (void)PrepareSelect(sql, Catalog::Current(), scope);
        break;
      default:
        (void)PrepareGroupDml(sql, Catalog::Current(), scope);
    }
  } catch (const rtl::Exception&) {
  }
  return 0;
}
