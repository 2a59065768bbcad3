#pragma once
// An apply of many modified GN_ARBOL rows held inside the server's open transaction: a connection
// of the test's own locks the last row, so the server has written all the others while it waits.
// For the faults that strike a server or its database in the middle of an apply.

#include <QSqlDatabase>
#include <future>

#include "tests/appserver/TestDatabase.h"
#include "wire/IAppServer.h"

namespace brivel::appserver::testing {

// Adds `rows` tree rows of company 1 (COD_ARBO 1..rows, CAN_NIVE 0).
void AddTreeRows(const TestDatabase& db, int rows);

class HeldApply {
 public:
  // Reads the rows through `client` and builds the delta that sets CAN_NIVE to 1 on each.
  HeldApply(const TestDatabase& db, wire::IAppServer& client, int rows);
  ~HeldApply();
  HeldApply(const HeldApply&) = delete;
  HeldApply& operator=(const HeldApply&) = delete;

  // Locks the last row and starts the apply through `client`; true once the server waits on
  // the lock.
  bool Start(wire::IAppServer& client);
  // The outcome of the started apply (what it raises passes on).
  wire::ApplyReply Outcome() { return pending_.get(); }
  // Ends the lock and the test's connection.
  void Release();
  const wire::ApplyRequest& Request() const { return request_; }

 private:
  const TestDatabase& db_;
  int rows_;
  wire::ApplyRequest request_;
  QSqlDatabase holder_;
  std::future<wire::ApplyReply> pending_;
};

}  // namespace brivel::appserver::testing
