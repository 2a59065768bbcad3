#pragma once
// Bounds the cost of logging in: a few password checks at a time (argon2id takes memory; the
// rest wait their turn) and, after a number of failures for a user or from a peer, a delay that
// doubles with every further failure, during which that user or peer is refused unchecked.
// Thread-safe.

#include <QString>
#include <condition_variable>
#include <map>
#include <mutex>

namespace brivel::appserver {

struct LoginLimits {
  int concurrentChecks = 4;
  int failuresBeforeDelay = 5;
  int firstDelayMs = 1000;
  int maxDelayMs = 5 * 60 * 1000;
};

class LoginGuard final {
 public:
  explicit LoginGuard(LoginLimits limits) : limits_(limits) {}

  // The Spanish refusal while the user or the peer must wait, else empty.
  QString Refusal(const QString& user, const QString& peer);
  void Failed(const QString& user, const QString& peer);
  void Succeeded(const QString& user, const QString& peer);

  // Holds one of the password-check places for its lifetime.
  class Check final {
   public:
    explicit Check(LoginGuard& guard) : guard_(guard) { guard_.Take(guard_.checking_); }
    ~Check() { guard_.Give(guard_.checking_); }
    Check(const Check&) = delete;
    Check& operator=(const Check&) = delete;

   private:
    LoginGuard& guard_;
  };

  // Holds one of as many login places as there are check places, taken before a login takes a
  // database connection: logins waiting their turn wait here, holding none.
  class Turn final {
   public:
    explicit Turn(LoginGuard& guard) : guard_(guard) { guard_.Take(guard_.entered_); }
    ~Turn() { guard_.Give(guard_.entered_); }
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;

   private:
    LoginGuard& guard_;
  };

 private:
  struct Failures {
    int count = 0;
    qint64 lastMs = 0;
  };
  qint64 WaitMs(const Failures& f, qint64 now) const;
  void Take(int& places);
  void Give(int& places);

  LoginLimits limits_;
  std::mutex mutex_;
  std::condition_variable freed_;
  int checking_ = 0;
  int entered_ = 0;
  std::map<QString, Failures> failures_;  // "U:" + user, "P:" + peer
};

}  // namespace brivel::appserver
