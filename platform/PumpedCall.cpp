/*
 * Keeps a blocking call from freezing the interface: RunPumped hands the work to a fresh thread
 * and turns the event loop until done is set, then joins and rethrows. Meanwhile OnCallingThread
 * sends tasks back through that same loop and blocks the worker until each has run.
 */
#include "platform/PumpedCall.h"

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

namespace brivel {

namespace {

// Set on a worker of RunPumped: what it hands back goes to the interface thread.
thread_local bool tOnWorker = false;
std::atomic<int> gRunning{0};

bool OnInterfaceThread() {
  const QCoreApplication* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread() && !tOnWorker;
}

void Wake() {
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [] {}, Qt::QueuedConnection);
}

}  // namespace

void RunPumped(const std::function<void()>& work) {
  if (!OnInterfaceThread()) {
    work();
    return;
  }
  std::exception_ptr failure;
  std::atomic<bool> done{false};
  ++gRunning;
  std::thread worker([&] {
    tOnWorker = true;
    try {
      work();
    } catch (...) {
      failure = std::current_exception();
    }
    // done must be set before the wake-up is posted: the loop then wakes and finds it set, even
    // when the post lands between its test and its wait.
    done = true;
    Wake();
  });
  // Each wait ends at the next event: a paint, a timer, a packet handed over, the worker's end.
  while (!done)
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
  worker.join();
  --gRunning;
  if (failure) std::rethrow_exception(failure);
}

int PumpedCallsRunning() {
  return gRunning;
}

void OnCallingThread(const std::function<void()>& task) {
  if (!tOnWorker) {
    task();
    return;
  }
  std::mutex mutex;
  std::condition_variable finished;
  bool ran = false;
  std::exception_ptr failure;
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [&] {
        try {
          task();
        } catch (...) {
          failure = std::current_exception();
        }
        // Flag and notify stay under the lock because mutex and finished live on the waiting
        // worker's stack, and that function cannot return until the lock is released.
        std::lock_guard lock(mutex);
        ran = true;
        finished.notify_one();
      },
      Qt::QueuedConnection);
  std::unique_lock lock(mutex);
  finished.wait(lock, [&] { return ran; });
  if (failure) std::rethrow_exception(failure);
}

}  // namespace brivel
