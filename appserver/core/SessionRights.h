#pragma once
// What the administrator decides about a user, read again by the user's open sessions whenever
// the user's change counter (GN_CUSUA, bumped by every administration command that changes the
// user's state, password or grants) has moved since they last read it.

#include <QByteArray>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <map>

namespace brivel::appserver {

struct UserRights {
  bool found = false;
  bool active = false;
  QByteArray passwordTag;            // digest of the stored hash: tells that the password changed
  QList<int> companies;              // granted, in order
  std::map<int, QString> typeTexts;  // per company: the type letter and the nine permission letters
};

namespace SessionRights {

// The user's change counter, 0 before the first change. `table`: the counter table's name as
// the connection must name it (SQLite: "main.GN_CUSUA"). Throws rtl::EDatabaseError.
qint64 ChangeCount(QSqlDatabase& db, const QString& table, const QString& user);
// The state and grants of the user `user` (its code as stored), read with the server's own rights. Throws
// rtl::EDatabaseError.
UserRights Read(QSqlDatabase& db, const QString& user);
// Counts one change of the user, inside the caller's transaction. Throws rtl::EDatabaseError.
void Bump(QSqlDatabase& db, const QString& user);

}  // namespace SessionRights

}  // namespace brivel::appserver
