#pragma once
// The live watch of the log for one session: each call to Next reads, through the session's own
// reads (its scope, columns and rules, as GetRecords), the rows after the marks of every company
// the session sees, by the key's range (company, then sequence), so a poll costs as much as what
// is new, not the log's size. What one read may return is bounded as for GetRecords.

#include <map>

#include "appserver/core/Session.h"
#include "wire/brivel.pb.h"

namespace brivel::appserver {

class LogWatch final {
 public:
  // Throws rtl::EDatabaseError for a provider whose main table has no log sequence, and for a
  // command text that is not "SELECT columns FROM main table".
  LogWatch(Session& session, const wire::WatchRequest& request);

  // The new rows, oldest first, and the marks after them; the first call's packet carries the
  // field definitions. Throws rtl::EDatabaseError as the session's reads do (an ended session).
  wire::WatchPacket Next(const CallControl& control);

 private:
  wire::RecordPacket Read(const QString& sql, const std::map<QString, qint64>& params,
                          const CallControl& control);
  QList<int> Companies(const CallControl& control);
  qint64 LastSequence(int company, const CallControl& control);

  Session& session_;
  QString provider_;
  QString table_;
  QString select_;
  std::map<int, qint64> marks_;
  bool first_ = true;
};

}  // namespace brivel::appserver
