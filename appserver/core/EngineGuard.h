#pragma once
// The database engine as the judge of what a session's statements may do, whatever their text.
//
// SQLite: an authorizer on the session's connection allows only what the current kind of work
// needs (client reads: SELECT, reads and the function allow-list; apply and group statements: the
// keyed writes of one write rule); protected columns read as NULL wherever
// they are named; per-session TEMP views named after every scoped table (unqualified names
// resolve to them) keep rows to the granted companies and visible notes, and the authorizer
// refuses reading the main table other than through its view; TEMP triggers refuse writes
// outside that scope. Engine limits and a progress handler bound every statement.
//
// PostgreSQL: the connection's role must be the server's login role (PostgresSecurity); after
// login the session runs under brivel_sesion in a scope of its connection (PostgresScope) that
// the row-level security policies read and the session cannot change; statement_timeout bounds
// every statement.
//
// Interrupt() may be called from any thread; everything else REQUIRES the thread of the connection.

#include <QSqlDatabase>
#include <QString>
#include <atomic>
#include <memory>

#include "appserver/core/Catalog.h"
#include "appserver/core/Database.h"
#include "appserver/core/SqlText.h"

namespace brivel::appserver {

struct WriteRule;

struct EngineLimits {
  int statementMs = 30000;
  int maxValueBytes = 64 << 20;  // SQLITE_LIMIT_LENGTH: the largest text or blob a statement makes
  int maxSqlBytes = 1 << 20;     // SQLITE_LIMIT_SQL_LENGTH
  int maxExpressionDepth = 500;  // SQLITE_LIMIT_EXPR_DEPTH
};

class EngineGuard final {
 public:
  enum class Mode { Server, Read, Write };
  enum class Stop { None, TimeLimit, Cancelled };

  // url: where a PostgreSQL cancel goes when the driver's own cancel handle is not at hand.
  EngineGuard(QSqlDatabase& db, const DatabaseUrl& url, const Catalog& catalog, const EngineLimits& limits);
  ~EngineGuard();
  EngineGuard(const EngineGuard&) = delete;
  EngineGuard& operator=(const EngineGuard&) = delete;

  // Puts the session's scope in force (after login); Unscope returns to the server's own rights.
  void Scope(const ReadScope& scope);
  void Unscope();
  bool Scoped() const;

  // What the next statements may do. `target`: the table written (Write); `rule`: the write rule
  // in force.
  void SetMode(Mode mode, const TableDef* target = nullptr, const WriteRule* rule = nullptr);

  // Starts a call that must end by `deadlineMs` (steady milliseconds, 0: the statement limit).
  void BeginCall(qint64 deadlineMs = 0);
  // Stops the running statement (thread-safe).
  void Interrupt(Stop why);

  // The Spanish reason of the last refusal or stop, else `engineText` as the engine gave it.
  QString Explain(const QString& engineText) const;
  // A write the database's storage refused (full, read-only, failing) or a constraint it
  // enforced, in Spanish; else `engineText` as it stands.
  static QString StorageFailure(const QString& engineText);
  // A constraint the engine enforced, in Spanish, with the engine's words after it.
  static QString ConstraintFailure(const QString& engineText);
  Stop Stopped() const;

  // Table name that writes and server reads of the main table use (SQLite: "main.T").
  QString MainName(const QString& table) const;

  static qint64 SteadyMs();

  struct State;

 private:
  void Exec(const QString& sql);
  void ScopeSqlite(const ReadScope& scope);
  void ScopePostgres(const ReadScope& scope);

  QSqlDatabase& db_;
  DatabaseUrl url_;
  Engine engine_;
  EngineLimits limits_;
  std::unique_ptr<State> state_;
};

// One kind of work for a block; the server's own rights come back at its end.
class GuardMode final {
 public:
  GuardMode(EngineGuard* guard, EngineGuard::Mode mode, const TableDef* target = nullptr,
            const WriteRule* rule = nullptr);
  ~GuardMode();
  GuardMode(const GuardMode&) = delete;
  GuardMode& operator=(const GuardMode&) = delete;

 private:
  EngineGuard* guard_;
};

}  // namespace brivel::appserver
