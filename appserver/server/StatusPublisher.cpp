/*
 * Keeps a status file up to date from a background thread and removes it at the end. An empty path
 * turns all of this off, the thread included.
 */
#include "appserver/server/StatusPublisher.h"

#include <unistd.h>

#include <QDateTime>
#include <QFile>

#include "appserver/admin/ServerStatusFile.h"

namespace brivel::appserver {

// The first Publish runs before the thread starts, so the file is tried at once and two calls
// never overlap.
StatusPublisher::StatusPublisher(QString path, std::function<int()> sessions,
                                 std::function<void(const QString&)> log)
    : path_(std::move(path)), sessions_(std::move(sessions)), log_(std::move(log)) {
  if (path_.isEmpty()) return;
  Publish();
  thread_ = std::thread([this] { Run(); });
}

// The thread is joined before the file is removed; otherwise a late Publish could create it again.
StatusPublisher::~StatusPublisher() {
  if (path_.isEmpty()) return;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
  QFile::remove(path_);
}

void StatusPublisher::Run() {
  std::unique_lock lock(mutex_);
  // A timeout gives false and publishes. The lock is released meanwhile, so the destructor can set
  // stopping_ without waiting for the write.
  while (!wake_.wait_for(lock, std::chrono::seconds(kIntervalSeconds), [this] { return stopping_; })) {
    lock.unlock();
    Publish();
    lock.lock();
  }
}

void StatusPublisher::Publish() {
  const admin::ServerStatus status{::getpid(), sessions_(), QDateTime::currentDateTime()};
  const bool written = admin::WriteServerStatus(path_, status);
  if (!written && !warned_)  // said once: the server runs on without it
    log_(QStringLiteral("no se pudo escribir el archivo de estado %1; admin status no verá las sesiones")
             .arg(path_));
  warned_ = warned_ || !written;
}

}  // namespace brivel::appserver
