#pragma once
// What the PostgreSQL engine enforces, without a superuser. Three roles:
// - the owner of the tables (any name): migrations, administration and init-demo run as it, and
//   Apply, run by it, lays out everything below;
// - brivel_servidor (NOINHERIT): the server logs in as it (or as a member of it), neither
//   superuser nor owner; it has the server's own rights only while its connection is outside
//   every session scope, and none of brivel_sesion's;
// - brivel_sesion (NOLOGIN, NOBYPASSRLS, granted to brivel_servidor): a session's statements run
//   under it, with SELECT on the unprotected columns only and the writes WritePolicy allows, per
//   operation.
// Row-level security keys every table on the scope of the connection (PostgresScope): a row of
// the owner's table brivel_ambito for pg_backend_pid(), which neither role can read or write but
// through the owner's functions, so no SET or set_config of a session changes what it sees.

#include <QSqlDatabase>

#include "appserver/core/Catalog.h"

namespace brivel::appserver {

class PostgresSecurity final {
 public:
  // Idempotent; run after every migration on a connection of the tables' owner. Throws
  // rtl::EDatabaseError (also when the roles brivel_servidor and brivel_sesion do not exist).
  static void Apply(QSqlDatabase& db, const Catalog& catalog);
  // True when the connection's role owns the tables, or may create them in an empty database.
  static bool OwnsSchema(QSqlDatabase& db);
  // Throws rtl::EDatabaseError unless the connection's role is fit to serve sessions: neither
  // superuser nor owner, a member of brivel_servidor, and brivel_sesion without BYPASSRLS.
  static void RequireServerRole(QSqlDatabase& db);
};

}  // namespace brivel::appserver
