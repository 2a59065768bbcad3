/*
 * Watches the database from a background thread and turns the changes it notices into a rising
 * counter that other threads wait on. Run follows one connection at a time, by polling on SQLite
 * or LISTEN on PostgreSQL; when that ends it closes it, raises the counter and reconnects after a
 * pause, until Stop. The counter and the stop flag share one mutex and one condition variable.
 */
#include "appserver/core/ChangeSignal.h"

#include <libpq-fe.h>
#include <poll.h>

#include <QSqlError>
#include <QSqlQuery>

#include "rtl/Exceptions.h"

namespace brivel::appserver {

// thread_ starts running at once, so it must be declared after the members Run uses: members are
// initialised in declaration order.
ChangeSignal::ChangeSignal(DatabaseUrl url, int busyTimeoutMs, std::function<void(const QString&)> log)
    : url_(std::move(url)), busyTimeoutMs_(busyTimeoutMs), log_(std::move(log)), thread_([this] { Run(); }) {}

ChangeSignal::~ChangeSignal() {
  Stop();
  thread_.join();
}

void ChangeSignal::Stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
}

bool ChangeSignal::Stopped() const {
  std::lock_guard lock(mutex_);
  return stopping_;
}

quint64 ChangeSignal::Wait(quint64 seen, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  // A count that already differs returns at once, so a change between two calls is not missed:
  // with seen 4 and a count of 6 the caller gets 6, to pass next time.
  changed_.wait_for(lock, timeout, [&] { return stopping_ || count_ != seen; });
  return count_;
}

void ChangeSignal::Changed() {
  {
    std::lock_guard lock(mutex_);
    ++count_;
  }
  changed_.notify_all();
}

bool ChangeSignal::Pause(std::chrono::milliseconds time) {
  std::unique_lock lock(mutex_);
  // Changed() wakes this wait too, but the predicate tests only stopping_, so it sleeps on.
  return !changed_.wait_for(lock, time, [this] { return stopping_; });
}

void ChangeSignal::Run() {
  while (!Stopped()) {
    QSqlDatabase db;
    try {
      db = OpenConnection(url_, busyTimeoutMs_);
      if (url_.engine == Engine::Sqlite)
        FollowSqlite(db);
      else
        FollowPostgres(db);
    } catch (const rtl::Exception& e) {
      if (log_) log_(QStringLiteral("aviso de registros nuevos: %1").arg(e.Message()));
    }
    if (db.isValid()) CloseConnection(db);
    Changed();
    if (!Pause(kReconnectEvery)) break;
  }
}

void ChangeSignal::FollowSqlite(QSqlDatabase& db) {
  QSqlQuery q(db);
  qint64 version = -1;
  do {
    if (!q.exec(QStringLiteral("PRAGMA data_version")) || !q.next())
      throw rtl::EDatabaseError(q.lastError().text());
    const qint64 now = q.value(0).toLongLong();
    q.finish();
    // The first reading only sets the baseline: 5, 5, 7 gives one change. Values compare only
    // within one connection, so version starts over on each.
    if (version >= 0 && now != version) Changed();
    version = now;
  } while (Pause(kSqliteEvery));
}

void ChangeSignal::FollowPostgres(QSqlDatabase& db) {
  QSqlQuery q(db);
  if (!q.exec(QStringLiteral("LISTEN %1").arg(QLatin1String(kLogChannel))))
    throw rtl::EDatabaseError(q.lastError().text());
  PGconn* conn = PostgresConnection(db);
  if (!conn) throw rtl::EDatabaseError(QStringLiteral("sin conexión de PostgreSQL"));
  // A change while LISTEN was being set up is not lost: watchers read once more.
  Changed();
  while (!Stopped()) {
    pollfd socket{PQsocket(conn), POLLIN, 0};
    // The timeout bounds how long a Stop goes unseen, since poll does not wake on changed_.
    const int ready = ::poll(&socket, 1, static_cast<int>(kSqliteEvery.count()));
    if (ready < 0 && errno != EINTR) throw rtl::EDatabaseError(QString::fromLocal8Bit(strerror(errno)));
    if (ready <= 0) continue;
    if (!PQconsumeInput(conn) || PQstatus(conn) != CONNECTION_OK)
      throw rtl::EDatabaseError(QString::fromLocal8Bit(PQerrorMessage(conn)).simplified());
    bool any = false;
    // A burst of notifications is drained here into a single Changed().
    while (PGnotify* notify = PQnotifies(conn)) {
      any = true;
      PQfreemem(notify);
    }
    if (any) Changed();
  }
}

}  // namespace brivel::appserver
