#pragma once
// The administration's changes to the directory and settings tables. Changes to a user's state,
// password or grants count in the user's change counter, which open sessions follow. Every call runs in one
// transaction on a connection of its own: a refused call changes nothing. Failures throw
// rtl::Exception with a Spanish message; no password or secret ever reaches a message.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

#include "appserver/core/ServerCore.h"

namespace brivel::appserver::admin {

struct CompanyRow {
  int code = 0;
  QString name;
  QString initials;
  double nit = 0;
  bool hasLogo = false;
};

struct UserRow {
  QString code;
  QString name;
  QString type;
  bool active = true;
  bool hasPassword = false;
  QString mailbox;
  QStringList grants;  // "COMPANY:TYPE+LETTERS"
};

class AdminStore final {
 public:
  explicit AdminStore(ServerCore& core) : core_(core) {}

  void AddCompany(int code, const QString& name, double nit, const QByteArray& logo);
  QList<CompanyRow> Companies();

  void AddUser(const QString& code, const QString& name, const QString& type);
  QList<UserRow> Users();
  // Disabling ends the user's open sessions at their next call.
  void SetUserActive(const QString& code, bool active);
  void SetPassword(const QString& code, const QString& password);

  // `letters`: the nine permission letters, or the type letter followed by them.
  void Grant(const QString& user, int company, const QString& letters);
  void Revoke(const QString& user, int company);

  void SetMailbox(const QString& user, const QString& address, const QString& password);
  // Re-seals every sealed secret with a new random key written to `newKeyFile` (mode 0600);
  // the file exists only when every secret was re-sealed. Returns how many were.
  int RotateKey(const QString& newKeyFile);

  void SetServiceUrl(int company, const QString& url);

  // Runs `work` in one transaction on a connection of its own.
  void InTransaction(const std::function<void(QSqlDatabase&)>& work);

 private:
  ServerCore& core_;
};

// Validations shared with the log import; each throws rtl::Exception naming what is wrong.
QString CheckedUserCode(const QString& code);
QString CheckedTypeLetter(const QString& type);

}  // namespace brivel::appserver::admin
