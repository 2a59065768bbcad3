#pragma once
// Database connections for the calls of sessions. A QSqlDatabase belongs to the thread that
// opened it, so every connection lives on a worker thread of its own and a call runs there.
//
// On PostgreSQL the server keeps one bounded pool that every session shares: a call waits for a
// free worker until its deadline, gets the session's scope put in force on that connection, and
// a connection found broken is opened again (the call retried once when none of its answer left
// yet). On SQLite each session keeps a pool of one, so its temporary views stay in place.
//
// Calls of one owner run one at a time, in the order they came.

#include <QSqlDatabase>
#include <functional>
#include <memory>

#include "appserver/core/Catalog.h"
#include "appserver/core/Database.h"
#include "appserver/core/EngineGuard.h"
#include "appserver/core/SqlText.h"

namespace brivel::appserver {

struct PoolSettings {
  DatabaseUrl url;
  const Catalog* catalog = nullptr;
  EngineLimits limits;
  int busyTimeoutMs = 15000;
  int size = 1;                             // connections at most
  std::function<void(const QString&)> log;  // told of each connection the database ended
  // A connection (and its thread) idle this long is closed, but for the last one; 0: never.
  int idleCloseMs = 0;
};

// The scope a call runs under. token 0: the server's own rights; each other token stands for one
// scope value, so a connection that still has it in force is not set again.
struct CallScope {
  quint64 token = 0;
  ReadScope scope;
  static quint64 NewToken();
};

struct PoolCall {
  const void* owner = nullptr;       // calls of one owner never overlap
  std::function<CallScope()> scope;  // asked for when the call starts on a connection
  qint64 clientDeadlineMs = 0;       // steady milliseconds; 0: only the statement limit
  std::function<bool()> cancelled;   // empty: never
  std::function<bool()> answered;    // true once part of the answer left; empty: never
};

// The connection a call runs on (REQUIRES: the worker's thread, during the call).
class Lease {
 public:
  virtual ~Lease() = default;
  virtual QSqlDatabase& Db() = 0;
  virtual EngineGuard& Guard() = 0;
  // Puts another scope in force for the rest of the call (and later calls of its owner).
  virtual void SetScope(const CallScope& scope) = 0;
};

class ConnectionPool final {
 public:
  // openNow: opens every connection before returning; throws rtl::EDatabaseError when one
  // cannot be opened. Otherwise a connection opens on its first call.
  ConnectionPool(PoolSettings settings, bool openNow);
  ~ConnectionPool();
  ConnectionPool(const ConnectionPool&) = delete;
  ConnectionPool& operator=(const ConnectionPool&) = delete;

  // Runs `task` on a connection with the call's scope in force, ending at the statement limit
  // or the client's deadline, whichever comes first, or when the client gives up; the running
  // statement is stopped then. Throws rtl::EDatabaseError in Spanish when no connection was
  // free in time, when the database does not answer, and passes on what `task` throws.
  void Run(const PoolCall& call, const std::function<void(Lease&)>& task);

  int Size() const;
  // Connections open now.
  int OpenCount() const;

  struct Shared;

 private:
  std::unique_ptr<Shared> shared_;
};

}  // namespace brivel::appserver
