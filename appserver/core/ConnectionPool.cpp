#include "appserver/core/ConnectionPool.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "rtl/Exceptions.h"

namespace brivel::appserver {

namespace {

class Worker;

// A call waiting for a worker or running on one; lives on the caller's stack.
struct Job {
  const PoolCall* call = nullptr;
  const std::function<void(Lease&)>* task = nullptr;
  qint64 deadlineMs = 0;
  Worker* worker = nullptr;                          // set when a worker takes the call
  EngineGuard* running = nullptr;                    // the guard to interrupt while the call's statements run
  EngineGuard::Stop stop = EngineGuard::Stop::None;  // what the caller asked
  bool interrupting = false;  // the caller is stopping `running` (a cancel may take a while)
  bool done = false;
  std::exception_ptr failure;
  std::condition_variable finished;
};

// A scope whose setting failed half-way: set again on the next call.
constexpr quint64 kScopeUnsure = ~quint64(0);

QString Refusal(EngineGuard::Stop stop, bool ownerBusy, int size) {
  if (stop == EngineGuard::Stop::Cancelled)
    return QStringLiteral("La sentencia se canceló porque el cliente abandonó la llamada.");
  if (ownerBusy)
    return QStringLiteral(
        "La sesión sigue ocupada con una llamada anterior; inténtelo de nuevo en un momento.");
  return QStringLiteral(
             "No hay una conexión libre con la base de datos (las %1 están en uso); inténtelo de nuevo en un "
             "momento.")
      .arg(size);
}

}  // namespace

quint64 CallScope::NewToken() {
  static std::atomic<quint64> next{1};
  return next++;
}

struct ConnectionPool::Shared {
  explicit Shared(PoolSettings s) : settings(std::move(s)) {}

  // The first waiting call whose owner has none running (REQUIRES: mutex held).
  Job* Next() {
    for (auto it = waiting.begin(); it != waiting.end(); ++it) {
      if (busyOwners.count((*it)->call->owner) != 0) continue;
      Job* job = *it;
      waiting.erase(it);
      return job;
    }
    return nullptr;
  }

  int Runnable() const {
    int n = 0;
    for (const Job* job : waiting) n += busyOwners.count(job->call->owner) == 0 ? 1 : 0;
    return n;
  }

  // A worker more when calls could run and every worker is taken (REQUIRES: mutex held).
  void Grow();

  PoolSettings settings;
  std::mutex mutex;
  std::condition_variable work;
  std::condition_variable interrupted;  // a caller's interrupt ended
  std::deque<Job*> waiting;
  std::multiset<const void*> busyOwners;
  std::vector<std::unique_ptr<Worker>> workers;
  int live = 0;  // workers whose thread runs (the others retired after an idle time)
  int idle = 0;
  bool stopping = false;
  std::atomic<int> open{0};
};

namespace {

class Worker final : public Lease {
 public:
  explicit Worker(ConnectionPool::Shared& shared) : shared_(shared), thread_([this] { Loop(); }) {}
  ~Worker() override { thread_.join(); }

  // REQUIRES: the shared mutex held.
  bool Retired() const { return retired_; }
  // A retired worker's thread starts again (REQUIRES: the shared mutex held).
  void Restart() {
    thread_.join();
    retired_ = false;
    thread_ = std::thread([this] { Loop(); });
  }

  QSqlDatabase& Db() override { return db_; }
  EngineGuard& Guard() override { return *guard_; }

  void SetScope(const CallScope& scope) override {
    if (scope.token == scopeToken_) return;
    scopeToken_ = kScopeUnsure;
    if (scope.token == 0) {
      guard_->Unscope();
    } else {
      guard_->Scope(scope.scope);
    }
    scopeToken_ = scope.token;
  }

 private:
  void Loop() {
    std::unique_lock lock(shared_.mutex);
    for (;;) {
      Job* job = nullptr;
      auto ready = [&] { return shared_.stopping || (job = shared_.Next()) != nullptr; };
      const int idleMs = shared_.settings.idleCloseMs;
      if (idleMs <= 0) {
        shared_.work.wait(lock, ready);
      } else if (!shared_.work.wait_for(lock, std::chrono::milliseconds(idleMs), ready) && shared_.live > 1) {
        // Idle long enough: its connection and thread go, so quiet times hold no backend.
        --shared_.live;
        --shared_.idle;
        retired_ = true;
        lock.unlock();
        Drop();
        return;
      }
      if (!job) {
        if (!shared_.stopping) continue;
        break;
      }
      job->worker = this;
      shared_.busyOwners.insert(job->call->owner);
      --shared_.idle;
      lock.unlock();
      std::exception_ptr failure;
      try {
        Serve(*job);
      } catch (...) {
        failure = std::current_exception();
      }
      lock.lock();
      shared_.busyOwners.erase(shared_.busyOwners.find(job->call->owner));
      ++shared_.idle;
      job->running = nullptr;
      job->failure = failure;
      job->done = true;
      job->finished.notify_all();
      // The owner's next call may run now.
      shared_.work.notify_all();
    }
    lock.unlock();
    Drop();
  }

  // A connection that breaks is opened again and the call run once more, unless part of its
  // answer already left or it was stopped; what broke it then reaches the caller.
  void Serve(Job& job) {
    for (int attempt = 1;; ++attempt) {
      QString reason;
      // Broken while idle (the database restarted): replaced before the call uses it.
      if (db_.isValid() && ConnectionLost(db_, &reason)) Lost(reason);
      std::exception_ptr failure;
      try {
        Attempt(job);
      } catch (...) {
        failure = std::current_exception();
      }
      Publish(job, nullptr);
      if (!db_.isValid() || !ConnectionLost(db_, &reason)) {
        if (db_.isValid()) EndOpenTransaction(db_);
        if (failure) std::rethrow_exception(failure);
        return;
      }
      Lost(reason);
      const bool answered = job.call->answered && job.call->answered();
      const bool stopped = Stopped(job) || EngineGuard::SteadyMs() > job.deadlineMs;
      if (attempt > 1 || answered || stopped) throw rtl::EDatabaseError(NotAnswering(reason));
    }
  }

  void Attempt(Job& job) {
    if (!db_.isValid()) Open();
    guard_->BeginCall(job.deadlineMs);
    Publish(job, guard_.get());
    SetScope(job.call->scope ? job.call->scope() : CallScope{});
    (*job.task)(*this);
  }

  // Makes the call's statements interruptible by its caller, or no longer (guard null: after
  // an interrupt under way has ended, so the guard outlives it).
  void Publish(Job& job, EngineGuard* guard) {
    std::unique_lock lock(shared_.mutex);
    shared_.interrupted.wait(lock, [&] { return !job.interrupting; });
    job.running = guard;
    const EngineGuard::Stop stop = job.stop;
    lock.unlock();
    if (guard && stop != EngineGuard::Stop::None) guard->Interrupt(stop);
  }

  bool Stopped(Job& job) {
    std::lock_guard lock(shared_.mutex);
    return job.stop != EngineGuard::Stop::None;
  }

  void Open() {
    const PoolSettings& s = shared_.settings;
    if (s.url.engine == Engine::Sqlite) {
      db_ = OpenConnection(s.url, s.busyTimeoutMs);
    } else {
      QString reason;
      db_ = TryOpenConnection(s.url, s.busyTimeoutMs, &reason);
      if (!db_.isValid()) throw rtl::EDatabaseError(NotAnswering(reason));
    }
    try {
      guard_ = std::make_unique<EngineGuard>(db_, s.url, *s.catalog, s.limits);
    } catch (...) {
      CloseConnection(db_);
      throw;
    }
    scopeToken_ = 0;
    ++shared_.open;
  }

  void Lost(const QString& reason) {
    Drop();
    if (shared_.settings.log)
      shared_.settings.log(QStringLiteral("conexión con la base de datos perdida: %1").arg(reason));
  }

  void Drop() {
    if (!db_.isValid()) return;
    guard_.reset();
    CloseConnection(db_);
    scopeToken_ = 0;
    --shared_.open;
  }

  ConnectionPool::Shared& shared_;
  QSqlDatabase db_;
  std::unique_ptr<EngineGuard> guard_;
  quint64 scopeToken_ = 0;
  bool retired_ = false;  // guarded by the shared mutex
  std::thread thread_;    // last: it starts with the members above in place
};

}  // namespace

void ConnectionPool::Shared::Grow() {
  if (live >= settings.size || Runnable() <= idle) return;
  ++idle;
  ++live;
  for (const auto& worker : workers) {
    if (!worker->Retired()) continue;
    worker->Restart();
    return;
  }
  workers.push_back(std::make_unique<Worker>(*this));
}

ConnectionPool::ConnectionPool(PoolSettings settings, bool openNow)
    : shared_(std::make_unique<Shared>(std::move(settings))) {
  if (openNow) Run(PoolCall{}, [](Lease&) {});
}

ConnectionPool::~ConnectionPool() {
  {
    std::lock_guard lock(shared_->mutex);
    shared_->stopping = true;
  }
  shared_->work.notify_all();
  shared_->workers.clear();
}

int ConnectionPool::Size() const {
  return shared_->settings.size;
}

int ConnectionPool::OpenCount() const {
  return shared_->open;
}

void ConnectionPool::Run(const PoolCall& call, const std::function<void(Lease&)>& task) {
  Shared& s = *shared_;
  const qint64 own = EngineGuard::SteadyMs() + s.settings.limits.statementMs;
  Job job;
  job.call = &call;
  job.task = &task;
  job.deadlineMs = call.clientDeadlineMs > 0 ? qMin(own, call.clientDeadlineMs) : own;
  std::unique_lock lock(s.mutex);
  s.waiting.push_back(&job);
  s.Grow();
  s.work.notify_all();
  while (!job.finished.wait_for(lock, std::chrono::milliseconds(50), [&] { return job.done; })) {
    lock.unlock();
    EngineGuard::Stop stop = EngineGuard::Stop::None;
    if (call.cancelled && call.cancelled()) {
      stop = EngineGuard::Stop::Cancelled;
    } else if (EngineGuard::SteadyMs() > job.deadlineMs) {
      stop = EngineGuard::Stop::TimeLimit;
    }
    lock.lock();
    if (stop == EngineGuard::Stop::None || job.done || job.stop != EngineGuard::Stop::None) continue;
    if (!job.worker) {
      s.waiting.erase(std::find(s.waiting.begin(), s.waiting.end(), &job));
      const bool ownerBusy = s.busyOwners.count(call.owner) != 0;
      lock.unlock();
      throw rtl::EDatabaseError(Refusal(stop, ownerBusy, s.settings.size));
    }
    job.stop = stop;
    EngineGuard* running = job.running;
    if (!running) continue;
    // Not under the lock: a cancel reaches the database server and may take a while.
    job.interrupting = true;
    lock.unlock();
    running->Interrupt(stop);
    lock.lock();
    job.interrupting = false;
    s.interrupted.notify_all();
  }
  if (job.failure) std::rethrow_exception(job.failure);
}

}  // namespace brivel::appserver
