#pragma once
// One client's session: its own database connection on a thread of its own (a connection
// belongs to the thread that opened it), the login, and the companies granted to the user.
// Calls of one session run one at a time, in order.

#include <QDateTime>
#include <QSqlDatabase>
#include <atomic>
#include <functional>
#include <memory>

#include "appserver/core/ServerCore.h"
#include "appserver/core/SessionContext.h"
#include "wire/brivel.pb.h"

namespace brivel::appserver {

class SessionThread;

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

  void GetRecords(const wire::GetRecordsRequest& request,
                  const std::function<void(const wire::RecordPacket&)>& onPacket);
  // The same, handing each packet over (called on the session's thread), so the caller can send
  // one packet while the next is read.
  void StreamRecords(const wire::GetRecordsRequest& request,
                     const std::function<void(std::shared_ptr<const wire::RecordPacket>)>& onPacket);
  wire::ApplyReply ApplyUpdates(const wire::ApplyRequest& request);
  wire::InvokeReply Invoke(const wire::InvokeRequest& request);

  // State for the methods (REQUIRES: running on the session's thread).
  QSqlDatabase& Db() { return db_; }
  SessionContext Context();
  bool LoggedIn() const { return loggedIn_; }
  const QString& User() const { return user_; }
  int Company() const { return company_; }
  const QList<int>& Companies() const { return companies_; }
  void SetLogin(const QString& user, const QList<int>& companies, int company);
  void SetCompany(int company) { company_ = company; }
  void SetClient(const QString& protocol, const QString& computer);
  const QString& Computer() const { return computer_; }

  qint64 IdleMs() const;

 private:
  void RequireLogin(const char* what) const;
  void Touch();
  const TableDef* MainTable(const QString& provider, const QString& commandText, bool forApply);

  ServerCore& core_;
  QString id_;
  bool trusted_;
  QSqlDatabase db_;
  bool loggedIn_ = false;
  QString user_;
  QList<int> companies_;
  int company_ = 0;
  QString protocol_;
  QString computer_;
  std::atomic<qint64> lastUse_;
  std::unique_ptr<SessionThread> thread_;
};

}  // namespace brivel::appserver
