/*
 * Keeps failure counts per user and per peer in one map and turns them into a wait before the next
 * attempt. Failed raises both counts, Refusal answers with the longer of the two waits, and
 * Succeeded drops both, so a login asks Refusal first and reports its outcome afterwards. Take and
 * Give count the places held by Check and Turn, under the same mutex as the map.
 */
#include "appserver/core/LoginGuard.h"

#include <QDateTime>

namespace brivel::appserver {

namespace {

QString UserKey(const QString& user) {
  return QStringLiteral("U:") + user.trimmed().toUpper();
}
QString PeerKey(const QString& peer) {
  return QStringLiteral("P:") + peer;
}

}  // namespace

// With the default limits the fifth failure gives 1000 ms, the eighth 1000 << 3 = 8000 ms, and the
// fourteenth would give 512000 ms but is cut to 300000. The wait runs from the last failure.
qint64 LoginGuard::WaitMs(const Failures& f, qint64 now) const {
  if (f.count < limits_.failuresBeforeDelay) return 0;
  // The cap keeps the shift within 64 bits however high the count climbs.
  const int doublings = qMin(f.count - limits_.failuresBeforeDelay, 20);
  const qint64 delay =
      qMin<qint64>(static_cast<qint64>(limits_.firstDelayMs) << doublings, limits_.maxDelayMs);
  return qMax<qint64>(0, f.lastMs + delay - now);
}

QString LoginGuard::Refusal(const QString& user, const QString& peer) {
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  std::lock_guard lock(mutex_);
  qint64 wait = 0;
  for (const QString& key : {UserKey(user), PeerKey(peer)}) {
    const auto it = failures_.find(key);
    if (it != failures_.end()) wait = qMax(wait, WaitMs(it->second, now));
  }
  if (wait <= 0) return QString();
  // Rounded up, so a wait of 1 ms reads as 1 s and never as 0.
  return QStringLiteral("Demasiados intentos fallidos de inicio de sesión; intente de nuevo en %1 s")
      .arg((wait + 999) / 1000);
}

void LoginGuard::Failed(const QString& user, const QString& peer) {
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  std::lock_guard lock(mutex_);
  for (const QString& key : {UserKey(user), PeerKey(peer)}) {
    Failures& f = failures_[key];
    ++f.count;
    f.lastMs = now;
  }
  // Forget peers and users quiet for a day, so the table cannot grow without end.
  if (failures_.size() > 10000) {
    for (auto it = failures_.begin(); it != failures_.end();) {
      it = now - it->second.lastMs > 24LL * 3600 * 1000 ? failures_.erase(it) : std::next(it);
    }
  }
}

void LoginGuard::Succeeded(const QString& user, const QString& peer) {
  std::lock_guard lock(mutex_);
  failures_.erase(UserKey(user));
  failures_.erase(PeerKey(peer));
}

void LoginGuard::Take(int& places) {
  std::unique_lock lock(mutex_);
  // At least one place exists even with a limit of zero, which would otherwise block every login
  // for good.
  freed_.wait(lock, [&] { return places < qMax(1, limits_.concurrentChecks); });
  ++places;
}

void LoginGuard::Give(int& places) {
  {
    std::lock_guard lock(mutex_);
    --places;
  }
  freed_.notify_all();  // waiters of both kinds share the condition
}

}  // namespace brivel::appserver
