#pragma once
// A session's scope on one PostgreSQL connection of the server's login role (see
// PostgresSecurity). EnterScope records the user and companies for the connection's backend in
// the owner's table brivel_ambito and switches to the role brivel_sesion; LeaveScope switches
// back and removes the record. The record, not any setting, is what the row-level security
// policies read, and only the key EnterScope returned removes it: a session that changed its own
// role back still sees nothing, and cannot enter another scope.
//
// Usage per call on a pooled connection:
//   const QByteArray key = EnterScope(db, user, companies);
//   ... the session's statements ...
//   LeaveScope(db, key);

#include <QByteArray>
#include <QList>
#include <QSqlDatabase>
#include <QString>

namespace brivel::appserver {

// REQUIRES: `db` is outside every scope. Returns the key LeaveScope needs. Throws
// rtl::EDatabaseError (nothing in force then).
QByteArray EnterScope(QSqlDatabase& db, const QString& user, const QList<int>& companies);
// Returns `db` to the server's own rights. Throws rtl::EDatabaseError when the scope could not be
// removed; the connection then stays scoped and must be closed.
void LeaveScope(QSqlDatabase& db, const QByteArray& key);

}  // namespace brivel::appserver
