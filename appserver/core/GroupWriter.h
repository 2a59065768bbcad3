#pragma once
// Runs a group statement as the server's own write, in one transaction and two steps: the keys
// of the rows its condition chooses are read through the session's ordinary read path (the
// engine scopes every table the condition names and hides protected columns, as for any client
// SELECT), and exactly those rows are deleted or updated through the write policy, as an apply
// of a delta holding them. The statement's text is never run as a write.

#include <functional>
#include <optional>

#include "appserver/core/GroupStatement.h"
#include "appserver/core/SessionContext.h"
#include "wire/brivel.pb.h"

namespace brivel::appserver {

class GroupWriter final {
 public:
  GroupWriter(SessionContext& context, const Providers& providers)
      : context_(context), providers_(providers) {}

  // Returns the rows written. `time`: the value of :P_ACT_HORA (invalid when the caller sent
  // none); `shown`: the rows the caller's screen shows for the condition, when it said so, which
  // the rows chosen must equal. Throws rtl::EDatabaseError with the Spanish reason; nothing is
  // kept then.
  int Run(const GroupStatement& statement, const QVariant& time, std::optional<int> shown = {});

 private:
  // The rule in force, refusing before any row is read what it does not let the session do.
  void ChooseRule(const GroupStatement& statement);
  std::vector<wire::Row> MatchingKeys(const GroupStatement& statement, const QVariant& time);
  // Reads with the read path's rights: SQLite's read mode, a read-only stretch on PostgreSQL.
  void ReadOnly(const std::function<void()>& read);
  wire::ApplyRequest Delta(const GroupStatement& statement, const QVariant& time,
                           std::vector<wire::Row>& keys) const;

  SessionContext& context_;
  const Providers& providers_;
};

}  // namespace brivel::appserver
