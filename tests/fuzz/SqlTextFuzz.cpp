// The server's checks of client SQL: tokenising, preparing a read (with the text checks on and
// off) and reading a group statement, for a session granted one company. A refusal is an rtl
// exception; anything else is a fault.
#include "appserver/core/GroupStatement.h"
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
    switch (kind % 4) {
      case 0:
        (void)TokenizeSql(sql);
        break;
      case 1:
        (void)PrepareSelect(sql, Catalog::Current(), scope);
        break;
      case 2:
        scope.textChecks = false;
        (void)PrepareSelect(sql, Catalog::Current(), scope);
        break;
      default: {
        const GroupStatement statement = GroupStatement::Read(sql, Catalog::Current());
        (void)PrepareSelect(statement.KeySelect(), Catalog::Current(), scope);
      }
    }
  } catch (const rtl::Exception&) {
  }
  return 0;
}
