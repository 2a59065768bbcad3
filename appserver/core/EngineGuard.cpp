/*
 * Confines the SQL that one connection runs: what a statement may touch, which companies and notes
 * it reaches, and how long it may take. On SQLite this is done by two hooks on the connection,
 * Authorize while a statement is compiled and Progress while it runs, together with temporary
 * views and triggers; PostgreSQL relies on EnterScope and statement_timeout. The hooks and the
 * methods share one State. BeginCall must come before a call's statements, because it clears the
 * stop flag and the denial that Explain reads after a failure. GuardMode sets the rules for a
 * stretch of code and returns to Server mode when it ends.
 */
#include "appserver/core/EngineGuard.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <QSet>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <chrono>
#include <mutex>

#include "appserver/core/PostgresScope.h"
#include "appserver/core/PostgresSecurity.h"
#include "appserver/core/WritePolicy.h"
#include "rtl/Exceptions.h"

namespace brivel::appserver {

namespace {

// Makes an SQL string literal by doubling inner quotes: O'NEIL becomes 'O''NEIL'. Needed because
// the text of a view or trigger cannot take bound values.
QString Quote(const QString& text) {
  QString s = text;
  return QLatin1Char('\'') + s.replace(QLatin1Char('\''), QLatin1String("''")) + QLatin1Char('\'');
}

bool IsNoteTable(const QString& table) {
  return table == QLatin1String("GN_NOTAS") || table == QLatin1String("GN_NFILE") ||
         table == QLatin1String("GN_CONOT");
}

bool HasProtection(const TableDef& table) {
  for (const ColumnDef& c : table.columns) {
    if (table.ProtectionOf(c.name) != Protection::None) return true;
  }
  return false;
}

// Tables a scoped session sees through a view of its own.
bool NeedsView(const TableDef& table) {
  return table.CompanyScoped() || HasProtection(table) || IsNoteTable(table.name);
}

// Functions SQLite runs for operators or that the allow-list names under another spelling.
bool AllowedEngineFunction(const QString& upper) {
  return AllowedSqlFunction(upper) || upper == QLatin1String("LIKE") || upper == QLatin1String("GLOB") ||
         upper == QLatin1String("IIF");
}

}  // namespace

// SQLite keeps a raw pointer to this object for both hooks, so it must stay at one address until
// the destructor has removed them.
struct EngineGuard::State {
  const Catalog* catalog = nullptr;
  Mode mode = Mode::Server;
  const TableDef* target = nullptr;
  const WriteRule* rule = nullptr;
  bool scoped = false;
  // Names of the tables that currently have a temporary view; Read refuses direct reads of these
  // while the session is scoped.
  QSet<QString> viewTables;
  QStringList tempObjects;  // "VIEW name" / "TRIGGER name"
  std::atomic<qint64> deadlineMs{0};
  // 0 while the call may go on, otherwise a Stop value. It changes from 0 by compare-and-exchange,
  // so the first reason to stop is the one reported.
  std::atomic<int> stop{0};
  QString denial;
  int statementMs = 0;
  sqlite3* sqlite = nullptr;
  std::mutex cancelMutex;
  PGcancel* cancel = nullptr;
  int backendPid = 0;
  QByteArray scopeKey;  // PostgreSQL: what LeaveScope needs

  // Keeps the first reason only. SQLite's own error for a denied statement does not carry it, so
  // Explain takes it from here.
  int Deny(const QString& reason) {
    if (denial.isEmpty()) denial = reason;
    return SQLITE_DENY;
  }

  int Read(const char* tableName, const char* columnName, const char* dbName, const char* inner) {
    const QString table = QString::fromUtf8(tableName).toUpper();
    if (table.startsWith(QLatin1String("SQLITE_"))) return SQLITE_OK;  // the engine's catalog
    // The read of a session view itself passes. The view's reads of its main table come back here
    // separately, with inner set to the view's name, and are judged then.
    if (dbName && qstrcmp(dbName, "temp") == 0) return SQLITE_OK;
    const TableDef* t = catalog->Table(table);
    if (!t) return Deny(QStringLiteral("Tabla no permitida: %1.").arg(table));
    const QString column = QString::fromUtf8(columnName ? columnName : "");
    switch (t->ProtectionOf(column)) {
      case Protection::Hidden:
        // SQLITE_IGNORE makes the column read as NULL and lets the statement go on, so a query
        // naming a hidden column still works. This holds inside a view too.
        return SQLITE_IGNORE;
      case Protection::OwnerSecret:
        // The session's view keeps it to its owner.
        if (inner) return SQLITE_OK;
        // Read outside a view or trigger, no row's owner can be checked, so the column is NULL for
        // everybody.
        return SQLITE_IGNORE;
      case Protection::None:
        break;
    }
    // With inner set, the view or a trigger is doing the reading and has its own conditions; a
    // statement that names the main table directly is refused. The exemption below compares
    // pointers, so target must be the catalog's own TableDef and not a copy.
    if (scoped && !inner && viewTables.contains(t->name)) {
      // Only the server's own keyed writes of an apply read their table past its view.
      const bool ownTarget = mode == Mode::Write && t == target;
      if (!ownTarget)
        return Deny(QStringLiteral("Lectura de %1 fuera del ámbito de la sesión.").arg(t->name));
    }
    return SQLITE_OK;
  }

  int Write(int action, const char* tableName, const char* columnName, const char* dbName,
            const char* inner) {
    const QString table = QString::fromUtf8(tableName).toUpper();
    const bool main = dbName && qstrcmp(dbName, "main") == 0;
    // A write must come from the statement itself, not from a trigger or view, and must go to the
    // target table in the main database while in Write mode.
    if (inner || !main || !target || target->name != table || mode != Mode::Write)
      return Deny(QStringLiteral("La tabla %1 no se puede modificar con esta operación.").arg(table));
    const QString column = QString::fromUtf8(columnName ? columnName : "").toUpper();
    // SQLite asks once for each column an UPDATE sets, so setting two columns brings two calls,
    // and one refused column refuses the whole statement. For INSERT and DELETE there is no column
    // name, and the rule's flag alone decides.
    const bool allowed =
        rule && ((action == SQLITE_INSERT && rule->insert) ||
                 (action == SQLITE_UPDATE && rule->modify && rule->Writes(*target, column)) ||
                 (action == SQLITE_DELETE && rule->remove));
    if (allowed) return SQLITE_OK;
    if (action == SQLITE_UPDATE)
      return Deny(QStringLiteral("La columna %1 no se puede modificar con esta operación.").arg(column));
    return Deny(QStringLiteral("La tabla %1 no se puede modificar con esta operación.").arg(table));
  }
};

namespace {

int Authorize(void* p, int action, const char* a, const char* b, const char* dbName, const char* inner) {
  auto& s = *static_cast<EngineGuard::State*>(p);
  if (s.mode == EngineGuard::Mode::Server) return SQLITE_OK;
  switch (action) {
    case SQLITE_SELECT:
      return SQLITE_OK;
    case SQLITE_READ:
      return s.Read(a, b, dbName, inner);
    case SQLITE_FUNCTION:
      // Functions used inside a view or trigger pass without the allow-list, as the scope's own
      // conditions are evaluated there.
      if (inner || AllowedEngineFunction(QString::fromUtf8(b).toUpper())) return SQLITE_OK;
      return s.Deny(QStringLiteral("Función no permitida: %1.").arg(QString::fromUtf8(b)));
    case SQLITE_TRANSACTION:
    case SQLITE_SAVEPOINT:
      if (s.mode != EngineGuard::Mode::Read) return SQLITE_OK;
      break;
    case SQLITE_INSERT:
    case SQLITE_UPDATE:
    case SQLITE_DELETE:
      return s.Write(action, a, b, dbName, inner);
    default:
      break;
  }
  return s.Deny(QStringLiteral("Operación no permitida por el servidor."));
}

// A nonzero result makes SQLite abandon the running statement as interrupted. A deadline of 0, the
// value before the first BeginCall, means no limit.
int Progress(void* p) {
  auto& s = *static_cast<EngineGuard::State*>(p);
  if (s.stop.load(std::memory_order_relaxed) != 0) return 1;
  const qint64 deadline = s.deadlineMs.load(std::memory_order_relaxed);
  if (deadline > 0 && EngineGuard::SteadyMs() > deadline) {
    int none = 0;
    // Leaves stop alone if an Interrupt got in since the check above, so a cancelled call is not
    // reported as timed out.
    s.stop.compare_exchange_strong(none, static_cast<int>(EngineGuard::Stop::TimeLimit));
    return 1;
  }
  return 0;
}

// Qt returns the native handle in a QVariant whose type name tells the driver. The name is checked
// before the cast, and a mismatch gives nullptr; constData points to the stored handle, hence the
// dereference.
template <typename Handle>
Handle DriverHandle(QSqlDatabase& db, const char* typeName) {
  const QVariant handle = db.driver()->handle();
  if (!handle.isValid() || qstrcmp(handle.typeName(), typeName) != 0) return nullptr;
  return *static_cast<Handle const*>(handle.constData());
}

}  // namespace

qint64 EngineGuard::SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

EngineGuard::EngineGuard(QSqlDatabase& db, const DatabaseUrl& url, const Catalog& catalog,
                         const EngineLimits& limits)
    : db_(db), url_(url), engine_(url.engine), limits_(limits), state_(std::make_unique<State>()) {
  state_->catalog = &catalog;
  state_->statementMs = limits.statementMs;
  if (engine_ == Engine::Sqlite) {
    sqlite3* handle = DriverHandle<sqlite3*>(db_, "sqlite3*");
    if (!handle) throw rtl::EDatabaseError(QStringLiteral("La conexión no es de SQLite"));
    state_->sqlite = handle;
    sqlite3_limit(handle, SQLITE_LIMIT_LENGTH, limits.maxValueBytes);
    // SQL text is itself subject to the length limit on values, so the smaller of the two applies.
    sqlite3_limit(handle, SQLITE_LIMIT_SQL_LENGTH, qMin(limits.maxSqlBytes, limits.maxValueBytes));
    sqlite3_limit(handle, SQLITE_LIMIT_EXPR_DEPTH, limits.maxExpressionDepth);
    sqlite3_set_authorizer(handle, Authorize, state_.get());
    sqlite3_progress_handler(handle, 4000, Progress, state_.get());
  } else {
    PostgresSecurity::RequireServerRole(db_);
    // Qt names the handle's type after libpq's struct.
    if (PGconn* conn = DriverHandle<PGconn*>(db_, "pg_conn*")) state_->cancel = PQgetCancel(conn);
    QSqlQuery pid(db_);
    // If this query fails the pid stays 0, and Interrupt then goes without its second way of
    // cancelling.
    if (pid.exec(QStringLiteral("SELECT pg_backend_pid()")) && pid.next())
      state_->backendPid = pid.value(0).toInt();
    Exec(QStringLiteral("SET statement_timeout = %1").arg(limits.statementMs));
  }
}

// The hooks must go before state_ is freed: the connection can outlive the guard, and SQLite would
// then call them with a dangling pointer.
EngineGuard::~EngineGuard() {
  if (state_->sqlite) {
    sqlite3_set_authorizer(state_->sqlite, nullptr, nullptr);
    sqlite3_progress_handler(state_->sqlite, 0, nullptr, nullptr);
  }
  // Interrupt uses the cancel object under the same mutex, so it cannot be freed in the middle of
  // a PQcancel.
  std::lock_guard lock(state_->cancelMutex);
  if (state_->cancel) PQfreeCancel(state_->cancel);
  state_->cancel = nullptr;
}

void EngineGuard::Exec(const QString& sql) {
  QSqlQuery q(db_);
  if (!q.exec(sql)) {
    throw rtl::EDatabaseError(
        QStringLiteral("No se pudo preparar la sesión en la base de datos: %1").arg(q.lastError().text()));
  }
}

bool EngineGuard::Scoped() const {
  return state_->scoped;
}

void EngineGuard::Scope(const ReadScope& scope) {
  // The former scope is always removed first, since the new views and triggers reuse the same
  // names. A scope of all companies stops here and leaves the session without views.
  Unscope();
  if (scope.allCompanies) return;
  if (engine_ == Engine::Sqlite) {
    ScopeSqlite(scope);
  } else {
    ScopePostgres(scope);
  }
  // Set last, so a scope that fails halfway does not count as entered. On SQLite the objects
  // already created are listed in tempObjects, and the next Unscope drops them.
  state_->scoped = true;
}

void EngineGuard::ScopeSqlite(const ReadScope& scope) {
  // Creating and dropping objects is denied in the other modes.
  const GuardMode server(this, Mode::Server);
  QStringList codes;
  for (int c : scope.companies) codes << QString::number(c);
  const QString companies = codes.join(QStringLiteral(", "));
  const QString user = Quote(scope.user.toUpper());
  // Whether the user may see a note: it has no author, it is the user's, or its TIP_ALER is 'G'.
  // The outer parentheses keep the OR together when this is joined to other conditions with AND.
  auto visible = [&](const QString& alias) {
    // A note without an author is no one's personal note.
    return QStringLiteral(
               "(COALESCE(UPPER(TRIM(%1.USU_NOTA)), '') IN ('', %2) OR COALESCE(%1.TIP_ALER, '') = 'G')")
        .arg(alias, user);
  };
  // Files and mail rows carry no author here; they are visible when the note with the same
  // FOR_NOTA and RMT_NOTA is.
  auto noteOf = [&](const QString& alias) {
    return QStringLiteral(
               "EXISTS (SELECT 1 FROM main.GN_NOTAS N WHERE N.FOR_NOTA = %1.FOR_NOTA AND N.RMT_NOTA = "
               "%1.RMT_NOTA AND %2)")
        .arg(alias, visible(QStringLiteral("N")));
  };
  // Stricter than visible: a note without an author can be seen but is nobody's own. COALESCE
  // matters because a NULL comparison would leave the trigger's WHEN unfulfilled and let the write
  // through.
  auto own = [&](const QString& alias) {
    return QStringLiteral("COALESCE(UPPER(TRIM(%1.USU_NOTA)), '') = %2").arg(alias, user);
  };
  // Looks the note up in the table, so a note must be inserted before its files and mail rows and
  // deleted after them.
  auto ownNoteOf = [&](const QString& alias) {
    return QStringLiteral(
               "EXISTS (SELECT 1 FROM main.GN_NOTAS N WHERE N.FOR_NOTA = %1.FOR_NOTA AND N.RMT_NOTA = "
               "%1.RMT_NOTA AND %2)")
        .arg(alias, own(QStringLiteral("N")));
  };
  // Views filter reads only, while writes go to the main table, so the triggers guard those. They
  // fire in Server mode as well. ABORT undoes the failing statement and leaves the transaction
  // open.
  auto trigger = [&](const QString& table, const char* suffix, const char* event, const QString& when,
                     const QString& message) {
    const QString name = QStringLiteral("brivel_%1_%2").arg(table, QLatin1String(suffix));
    // The values go in through a single arg call, which replaces all markers in one pass. Chained
    // calls would treat a "%1" inside a user name or message as another marker.
    Exec(QStringLiteral(
             "CREATE TEMP TRIGGER %1 BEFORE %2 ON main.%3 WHEN %4 BEGIN SELECT RAISE(ABORT, %5); END")
             .arg(name, QLatin1String(event), table, when, Quote(message)));
    state_->tempObjects << QStringLiteral("TRIGGER ") + name;
  };
  for (const TableDef& t : state_->catalog->Tables()) {
    if (!NeedsView(t)) continue;
    QStringList columns;
    for (const ColumnDef& c : t.columns) {
      // An owner's secret shows its value only in rows whose COD_USUA is the user, and NULL in the
      // others.
      columns
          << (t.ProtectionOf(c.name) == Protection::OwnerSecret
                  ? QStringLiteral("CASE WHEN UPPER(T.COD_USUA) = %1 THEN T.%2 END AS %2").arg(user, c.name)
                  : QStringLiteral("T.") + c.name);
    }
    QStringList conditions;
    if (t.CompanyScoped()) conditions << QStringLiteral("T.COD_EMPR IN (%1)").arg(companies);
    if (t.name == QLatin1String("GN_NOTAS")) conditions << visible(QStringLiteral("T"));
    if (t.name == QLatin1String("GN_NFILE") || t.name == QLatin1String("GN_CONOT"))
      conditions << noteOf(QStringLiteral("T"));
    // The view takes the table's own name, and SQLite looks in temp before main, so unqualified
    // queries reach the view unchanged. With companies 1 and 4 the text ends in "WHERE T.COD_EMPR
    // IN (1, 4)".
    QString sql =
        QStringLiteral("CREATE TEMP VIEW %1 AS SELECT %2 FROM main.%1 AS T").arg(t.name, columns.join(", "));
    if (!conditions.isEmpty()) sql += QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    Exec(sql);
    state_->tempObjects << QStringLiteral("VIEW ") + t.name;
    state_->viewTables.insert(t.name);

    if (t.CompanyScoped()) {
      const QString refused =
          QStringLiteral("La empresa del registro no está autorizada para el usuario %1").arg(scope.user);
      const QString outNew = QStringLiteral("NEW.COD_EMPR NOT IN (%1)").arg(companies);
      const QString outOld = QStringLiteral("OLD.COD_EMPR NOT IN (%1)").arg(companies);
      trigger(t.name, "ei", "INSERT", outNew, refused);
      // Both sides are checked: with companies 1 and 4 granted, a row can neither be moved from 1
      // to 7 nor taken from 7 to 1.
      trigger(t.name, "eu", "UPDATE", outOld + QStringLiteral(" OR ") + outNew, refused);
      trigger(t.name, "ed", "DELETE", outOld, refused);
    }
    if (IsNoteTable(t.name)) {
      // Everyone sees generic notes; only the author writes a note, its files and mail rows.
      const QString refused =
          QStringLiteral("Solo el autor de la nota puede modificarla; el usuario %1 no lo es")
              .arg(scope.user);
      auto notOwn = [&](const char* row) {
        // NOT binds more loosely than = in SQL, so it negates the whole comparison that own
        // returns.
        return t.name == QLatin1String("GN_NOTAS") ? QStringLiteral("NOT ") + own(QLatin1String(row))
                                                   : QStringLiteral("NOT ") + ownNoteOf(QLatin1String(row));
      };
      trigger(t.name, "ni", "INSERT", notOwn("NEW"), refused);
      trigger(t.name, "nu", "UPDATE", notOwn("OLD") + QStringLiteral(" OR ") + notOwn("NEW"), refused);
      trigger(t.name, "nd", "DELETE", notOwn("OLD"), refused);
    }
  }
}

void EngineGuard::ScopePostgres(const ReadScope& scope) {
  state_->scopeKey = EnterScope(db_, scope.user, scope.companies);
}

void EngineGuard::Unscope() {
  if (engine_ == Engine::Sqlite) {
    const GuardMode server(this, Mode::Server);
    // Each entry is split at its first space: "VIEW GN_NOTAS" gives DROP VIEW IF EXISTS
    // temp.GN_NOTAS. The temp prefix keeps the main table of that name out of reach.
    for (const QString& object : state_->tempObjects)
      Exec(
          QStringLiteral("DROP %1 IF EXISTS temp.%2").arg(object.section(' ', 0, 0), object.section(' ', 1)));
    state_->tempObjects.clear();
    state_->viewTables.clear();
  } else if (state_->scoped) {
    LeaveScope(db_, state_->scopeKey);
    state_->scopeKey.clear();
  }
  state_->scoped = false;
}

void EngineGuard::SetMode(Mode mode, const TableDef* target, const WriteRule* rule) {
  state_->mode = mode;
  state_->target = target;
  state_->rule = rule;
}

// A positive deadline is a moment on the SteadyMs clock, not a duration; otherwise the call gets
// statementMs from now. Progress alone reads it, so on PostgreSQL the statement_timeout set by the
// constructor applies.
void EngineGuard::BeginCall(qint64 deadlineMs) {
  state_->stop = 0;
  state_->denial.clear();
  state_->deadlineMs = deadlineMs > 0 ? deadlineMs : SteadyMs() + limits_.statementMs;
}

void EngineGuard::Interrupt(Stop why) {
  int none = 0;
  // Once a reason is set, later calls return at once and send no second cancellation.
  if (!state_->stop.compare_exchange_strong(none, static_cast<int>(why))) return;
  if (state_->sqlite) {
    // This reaches only statements already running. One that starts afterwards is stopped at its
    // next Progress check, because stop stays set until BeginCall.
    sqlite3_interrupt(state_->sqlite);
    return;
  }
  std::lock_guard lock(state_->cancelMutex);
  char reason[256];
  if (state_->cancel && PQcancel(state_->cancel, reason, sizeof reason)) return;
  // Second way, when PQcancel could not send the request: ask the server to cancel by pid. A
  // connection failure is swallowed, and statement_timeout remains to end the statement.
  if (state_->backendPid == 0) return;
  // Through a connection of this thread's own, as the server's database user.
  try {
    QSqlDatabase other = OpenConnection(url_, 2000);
    {
      // The inner block destroys the query before its connection is closed, as Qt requires.
      QSqlQuery q(other);
      q.exec(QStringLiteral("SELECT pg_cancel_backend(%1)").arg(state_->backendPid));
    }
    CloseConnection(other);
  } catch (const rtl::Exception&) {
  }
}

EngineGuard::Stop EngineGuard::Stopped() const {
  return static_cast<Stop>(state_->stop.load());
}

// The order matters: a recorded stop or denial explains more than the engine's text, which would
// only say "interrupted" or "not authorized". PostgreSQL timeouts are recognised by their text,
// since Progress does not run there. A limit of 2500 ms is shown as 2.5 s.
QString EngineGuard::Explain(const QString& engineText) const {
  const Stop stop = Stopped();
  const bool timedOut =
      stop == Stop::TimeLimit || engineText.contains(QLatin1String("statement timeout"), Qt::CaseInsensitive);
  if (timedOut) {
    return QStringLiteral("La sentencia superó el tiempo máximo de %1 s y fue cancelada.")
        .arg(limits_.statementMs / 1000.0);
  }
  if (stop == Stop::Cancelled)
    return QStringLiteral("La sentencia se canceló porque el cliente abandonó la llamada.");
  if (!state_->denial.isEmpty()) return state_->denial;
  if (engineText.contains(QLatin1String("too big"), Qt::CaseInsensitive))
    return QStringLiteral("Un valor de la sentencia supera el tamaño máximo de %1 MiB.")
        .arg(limits_.maxValueBytes >> 20);
  if (engineText.contains(QLatin1String("row-level security"), Qt::CaseInsensitive))
    return QStringLiteral("El registro no pertenece a las empresas o notas autorizadas para el usuario.");
  if (engineText.contains(QLatin1String("permission denied"), Qt::CaseInsensitive))
    return QStringLiteral("Acceso no permitido por el servidor: %1").arg(engineText);
  return StorageFailure(engineText);
}

QString EngineGuard::StorageFailure(const QString& engineText) {
  // SQLite's texts for a database its server can no longer write.
  if (engineText.contains(QLatin1String("database or disk is full"), Qt::CaseInsensitive))
    return QStringLiteral("El disco de la base de datos está lleno; no se guardó nada.");
  if (engineText.contains(QLatin1String("readonly database"), Qt::CaseInsensitive))
    return QStringLiteral("La base de datos es de solo lectura; no se guardó nada.");
  if (engineText.contains(QLatin1String("disk I/O error"), Qt::CaseInsensitive))
    return QStringLiteral(
        "La base de datos no pudo escribir en su archivo (de solo lectura o con fallas de disco); "
        "no se guardó nada.");
  return ConstraintFailure(engineText);
}

QString EngineGuard::ConstraintFailure(const QString& engineText) {
  // The driver's own words after the engine's ("Unable to fetch row") say nothing more.
  QString detail = engineText;
  for (const char* tail : {"Unable to fetch row", "Unable to execute statement", "Unable to execute query",
                           "Unable to prepare statement", "Unable to execute multiple statements"}) {
    const qsizetype at = detail.lastIndexOf(QLatin1String(tail));
    // Cuts only when something precedes the phrase: "UNIQUE constraint failed: T.A Unable to fetch
    // row" keeps "UNIQUE constraint failed: T.A", while a text that is nothing but the phrase
    // stays whole.
    if (at > 0) detail = detail.left(at).trimmed();
  }
  auto has = [&](const char* text) { return detail.contains(QLatin1String(text), Qt::CaseInsensitive); };
  QString cause;
  if (has("UNIQUE constraint failed") || has("duplicate key value"))
    cause = QStringLiteral("Ya existe un registro con la misma clave.");
  else if (has("NOT NULL constraint failed") || has("violates not-null constraint"))
    cause = QStringLiteral("Un campo obligatorio quedó sin valor.");
  else if (has("FOREIGN KEY constraint failed") || has("violates foreign key constraint"))
    cause = QStringLiteral("El registro está relacionado con otros registros que no lo permiten.");
  else if (has("CHECK constraint failed") || has("violates check constraint"))
    cause = QStringLiteral("Un valor no cumple las reglas de la tabla.");
  // An unrecognised error is returned as the engine worded it, so nothing is hidden.
  return cause.isEmpty() ? detail : cause + QStringLiteral(" Detalle técnico: ") + detail;
}

// On SQLite a bare name would mean the session's view, which cannot be written, so writes name the
// main database explicitly.
QString EngineGuard::MainName(const QString& table) const {
  return engine_ == Engine::Sqlite ? QStringLiteral("main.") + table : table;
}

GuardMode::GuardMode(EngineGuard* guard, EngineGuard::Mode mode, const TableDef* target,
                     const WriteRule* rule)
    : guard_(guard) {
  if (guard_) guard_->SetMode(mode, target, rule);
}

// Returns to Server and not to the mode before, so an inner GuardMode that ends also ends the
// restrictions of the outer one; do not nest them.
GuardMode::~GuardMode() {
  if (guard_) guard_->SetMode(EngineGuard::Mode::Server);
}

}  // namespace brivel::appserver
