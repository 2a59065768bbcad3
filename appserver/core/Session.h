#pragma once
// One client's session: the login and the companies granted to the user. Its calls run on
// connections of a ConnectionPool (the server's shared one on PostgreSQL, one of its own on
// SQLite), one at a time, in order. Each call of a logged-in session first follows what the
// administrator changed about its user since the last one: a disabled user, a changed password
// or no company left ends the session; changed grants change its scope.

#include <QDateTime>
#include <QSqlDatabase>
#include <atomic>
#include <functional>
#include <map>
#include <memory>

#include "appserver/core/ServerCore.h"
#include "appserver/core/SessionContext.h"
#include "wire/PacketEncoder.h"
#include "wire/brivel.pb.h"

namespace brivel::appserver {

class ConnectionPool;
class EngineGuard;
class Lease;
struct WriteRule;

// What the caller knows of a call's life: whether the client gave up, and its deadline.
struct CallControl {
  std::function<bool()> cancelled;  // empty: never
  qint64 deadlineMs = 0;            // steady milliseconds; 0: none
};

class Session final {
 public:
  // trusted: in-process use without the login gate, every company visible (tests of the client
  // dataset). Throws rtl::EDatabaseError when the database cannot be opened.
  Session(ServerCore& core, QString id, bool trusted = false);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  const QString& Id() const { return id_; }
  ServerCore& Core() { return core_; }

  // Each call ends at the statement time limit or the client's deadline, whichever comes first,
  // or when the client gives up; the running statement is stopped then.
  void GetRecords(const wire::GetRecordsRequest& request,
                  const std::function<void(const wire::RecordPacket&)>& onPacket);
  // The same with each packet's encoded bytes, valid during the callback.
  void GetRecordBytes(const wire::GetRecordsRequest& request,
                      const std::function<void(std::string_view)>& onPacket);
  // The same, handing each packet's bytes over (called on the call's connection thread), so the
  // caller can send one packet while the next is read.
  void StreamRecords(const wire::GetRecordsRequest& request,
                     const std::function<void(wire::PacketBytes)>& onPacket, const CallControl& control = {});
  wire::ApplyReply ApplyUpdates(const wire::ApplyRequest& request, const CallControl& control = {});
  wire::InvokeReply Invoke(const wire::InvokeRequest& request, const CallControl& control = {});

  // State for the methods (REQUIRES: inside one of the session's calls).
  QSqlDatabase& Db();
  SessionContext Context();
  bool LoggedIn() const { return loggedIn_; }
  const QString& User() const { return user_; }
  int Company() const { return company_; }
  const QList<int>& Companies() const { return companies_; }
  // typeTexts: per company, the type letter and permission letters of the grant.
  void SetLogin(const QString& user, const QList<int>& companies, int company,
                const std::map<int, QString>& typeTexts);
  // Back to not logged in, with the server's own rights on the connection.
  void Logout();
  EngineGuard& Guard();
  const QString& Peer() const { return peer_; }
  void SetPeer(const QString& peer) { peer_ = peer; }
  void SetCompany(int company) { company_ = company; }
  void SetClient(const QString& protocol, const QString& computer);
  const QString& Computer() const { return computer_; }

  qint64 IdleMs() const;
  // True once the session ended for its user's rights; the server forgets it.
  bool Ended() const { return ended_; }

 private:
  void RequireLogin(const char* what) const;
  void Touch();
  const TableDef* MainTable(const QString& provider, const QString& commandText, bool forApply);
  const WriteRule* RuleFor(const QString& provider, const TableDef& table) const;
  // answered: set once part of the answer left, so a broken connection is not retried.
  void RunCall(const CallControl& control, const std::function<void()>& task,
               const std::atomic<bool>* answered = nullptr);
  ReadScope LoginScope() const;
  // A new scope for the session, in force at once when inside a call.
  void ChangeScope(bool scoped);
  // Throws rtl::EDatabaseError when the session ended (REQUIRES: inside a call).
  void FollowRights();
  [[noreturn]] void End(const QString& why);

  ServerCore& core_;
  QString id_;
  bool trusted_;
  bool loggedIn_ = false;
  QString user_;
  QList<int> companies_;
  int company_ = 0;
  std::map<int, QString> typeTexts_;
  QString peer_ = QStringLiteral("local");
  QString protocol_;
  QString computer_;
  std::atomic<qint64> lastUse_;
  std::unique_ptr<ConnectionPool> ownConnection_;  // SQLite
  ConnectionPool* connections_ = nullptr;
  Lease* lease_ = nullptr;  // the connection of the call running
  quint64 scopeToken_ = 0;  // 0: the server's own rights
  qint64 changeCount_ = 0;  // the user's change counter when its rights were last read
  QByteArray passwordTag_;  // the stored password's digest at login
  std::atomic<bool> ended_{false};
};

}  // namespace brivel::appserver
