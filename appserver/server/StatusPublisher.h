#pragma once
// Keeps the server's status file (admin/ServerStatusFile) current: written at start, every few
// seconds while the server runs, and removed when it stops.

#include <QString>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace brivel::appserver {

class StatusPublisher final {
 public:
  // `sessions` is asked from the publisher's own thread. An empty path publishes nothing.
  StatusPublisher(QString path, std::function<int()> sessions, std::function<void(const QString&)> log);
  ~StatusPublisher();

  static constexpr int kIntervalSeconds = 5;

 private:
  void Run();
  void Publish();

  QString path_;
  std::function<int()> sessions_;
  std::function<void(const QString&)> log_;
  bool warned_ = false;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace brivel::appserver
