#pragma once
// What the PostgreSQL engine enforces for every session: the role brivel_sesion (no login, no
// BYPASSRLS) with rights on the unprotected columns only and the writes the write policy allows,
// and row-level security (FORCE) on every company-scoped table, the notes and their files and
// mail rows, the users (own row writable) and the audit log (own rows added), keyed on the
// session settings brivel.empresas and brivel.usuario. Client SQL cannot change those settings:
// set_config is not executable by PUBLIC and SET/RESET never pass the text checks.

#include <QSqlDatabase>

#include "appserver/core/Catalog.h"

namespace brivel::appserver {

class PostgresSecurity final {
 public:
  // Idempotent; run at every start on a connection that owns the tables. Throws
  // rtl::EDatabaseError.
  static void Apply(QSqlDatabase& db, const Catalog& catalog);
};

}  // namespace brivel::appserver
