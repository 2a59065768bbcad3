#pragma once
// Tells the log's watchers that the database changed, from the engine's own signal, never by
// reading tables: on PostgreSQL the notifications of the log's insert trigger (LISTEN on
// kLogChannel); on SQLite the data version, which moves when another connection commits, read a
// few times a second. One connection and one thread for the whole server.

#include <QString>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "appserver/core/Database.h"

namespace brivel::appserver {

class ChangeSignal final {
 public:
  // The channel GN_LGPAV's insert trigger notifies.
  static constexpr const char* kLogChannel = "brivel_lgpav";
  // How often SQLite's data version is read, and how long a lost PostgreSQL connection waits
  // before it is opened again.
  static constexpr std::chrono::milliseconds kSqliteEvery{200};
  static constexpr std::chrono::milliseconds kReconnectEvery{1000};

  // log receives the failures of the signal's connection (then watchers are woken, since a
  // change may have been missed).
  ChangeSignal(DatabaseUrl url, int busyTimeoutMs, std::function<void(const QString&)> log);
  ~ChangeSignal();
  ChangeSignal(const ChangeSignal&) = delete;
  ChangeSignal& operator=(const ChangeSignal&) = delete;

  // Changes seen so far.
  quint64 Count() const { return count_; }
  // Returns the count once it passed `seen`, after `timeout`, or once stopped.
  quint64 Wait(quint64 seen, std::chrono::milliseconds timeout);
  // Wakes every waiter for good; the thread ends.
  void Stop();
  bool Stopped() const;

 private:
  void Run();
  void Changed();
  // Until stopped or the connection fails (then throws rtl::EDatabaseError).
  void FollowSqlite(QSqlDatabase& db);
  void FollowPostgres(QSqlDatabase& db);
  // False once stopped.
  bool Pause(std::chrono::milliseconds time);

  DatabaseUrl url_;
  int busyTimeoutMs_;
  std::function<void(const QString&)> log_;
  std::atomic<quint64> count_{0};
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool stopping_ = false;
  std::thread thread_;  // last: starts once the rest is built
};

}  // namespace brivel::appserver
