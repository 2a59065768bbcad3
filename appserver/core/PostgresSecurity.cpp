/*
 * Lays out grants, helper functions and row-level policies so that PostgreSQL itself limits what a
 * session reads and writes. Apply does it in one transaction: first the scope table and its
 * functions, which the policies call, then the grants and policies of each catalog table. A
 * statement has to pass both layers, the column or operation grant and the row policy. The two
 * other entry points only query roles: OwnsSchema tells whether the connection may run Apply,
 * RequireServerRole whether it may serve sessions.
 */
#include "appserver/core/PostgresSecurity.h"

#include <QSqlError>
#include <QSqlQuery>

#include "appserver/core/WritePolicy.h"
#include "rtl/Exceptions.h"

namespace brivel::appserver {

namespace {

const char* const kSession = "brivel_sesion";
const char* const kServer = "brivel_servidor";
// Scalar subqueries: each function runs once per statement, not once per row.
const char* const kCompanies = "COD_EMPR = ANY ((SELECT brivel_empresas())::integer[])";
// NULL outside a scope, and a comparison with NULL is not true, so a rule built on it then matches
// no row.
const char* const kUser = "(SELECT brivel_usuario())";
const char* const kOutsideScope = "(SELECT brivel_libre())";

void Exec(QSqlDatabase& db, const QString& sql) {
  QSqlQuery q(db);
  if (!q.exec(sql)) {
    throw rtl::EDatabaseError(
        QStringLiteral("No se pudo aplicar la seguridad de PostgreSQL: %1").arg(q.lastError().text()));
  }
}

// A query that fails also counts as no, so callers cannot tell an error from a negative answer.
bool Yes(QSqlDatabase& db, const QString& sql) {
  QSqlQuery q(db);
  return q.exec(sql) && q.next() && q.value(0).toBool();
}

// The scope table and the functions that read and write it. Definer functions pin their search
// path, so a session's own objects never stand in for the owner's.
void ScopeObjects(QSqlDatabase& db) {
  // The table comes before the functions because PostgreSQL checks the body of an SQL function
  // when it is created.
  Exec(db, QStringLiteral("CREATE TABLE IF NOT EXISTS brivel_ambito (num_proc integer PRIMARY KEY, "
                          "cod_usua text NOT NULL, emp_ambi integer[] NOT NULL, lla_ambi text NOT NULL)"));
  Exec(db, QStringLiteral("REVOKE ALL ON brivel_ambito FROM PUBLIC, brivel_sesion, brivel_servidor"));
  const QString definer =
      QStringLiteral("SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp AS $$ %1 $$");
  // num_proc is the primary key and the filter is this backend's own process, so the fragment
  // yields at most one row and can stand in a scalar subquery.
  const QString own = QStringLiteral("FROM public.brivel_ambito WHERE num_proc = pg_backend_pid()");
  struct Function {
    const char* signature;
    const char* head;
    QString body;
    const char* callers;
  };
  // The signature serves CREATE, REVOKE and GRANT alike, since PostgreSQL accepts argument names
  // in all three. callers is the one role that gets EXECUTE; a policy's functions run with the
  // rights of the querying role, so brivel_libre goes to the server role and brivel_empresas and
  // brivel_usuario to the session role.
  const Function functions[] = {
      {"brivel_libre()", "RETURNS boolean LANGUAGE sql STABLE",
       QStringLiteral("SELECT NOT EXISTS (SELECT 1 %1)").arg(own), "brivel_servidor"},
      {"brivel_empresas()", "RETURNS integer[] LANGUAGE sql STABLE",
       QStringLiteral("SELECT COALESCE((SELECT emp_ambi %1), '{}')").arg(own), "brivel_sesion"},
      {"brivel_usuario()", "RETURNS text LANGUAGE sql STABLE",
       QStringLiteral("SELECT (SELECT cod_usua %1)").arg(own), "brivel_sesion"},
      // The session's own sealed mail password; NULL for every other user's.
      {"brivel_correo(usuario text)", "RETURNS text LANGUAGE sql STABLE",
       QStringLiteral("SELECT u.PAS_MBOX FROM public.GN_USUAR u WHERE u.COD_USUA = usuario "
                      "AND UPPER(TRIM(u.COD_USUA)) = (SELECT cod_usua %1)")
           .arg(own),
       "brivel_sesion"},
      // Rows of backends that ended (a server that died) go first; a live scope is never replaced.
      {"brivel_entrar(usuario text, empresas integer[], llave text)", "RETURNS void LANGUAGE plpgsql",
       QStringLiteral(
           "BEGIN DELETE FROM public.brivel_ambito a WHERE NOT EXISTS "
           "(SELECT 1 FROM pg_stat_activity s WHERE s.pid = a.num_proc); "
           "IF EXISTS (SELECT 1 %1) THEN "
           "RAISE EXCEPTION 'La conexión ya está en el ámbito de una sesión'; END IF; "
           "INSERT INTO public.brivel_ambito VALUES (pg_backend_pid(), usuario, empresas, llave); END")
           .arg(own),
       "brivel_servidor"},
      {"brivel_salir(llave text)", "RETURNS boolean LANGUAGE plpgsql",
       QStringLiteral("BEGIN DELETE FROM public.brivel_ambito WHERE num_proc = pg_backend_pid() "
                      "AND lla_ambi = llave; RETURN FOUND; END"),
       "brivel_servidor"},
  };
  for (const Function& f : functions) {
    // Replacing keeps the function's identity, so policies from an earlier run that depend on it
    // do not block the change, as they would block a DROP.
    Exec(db, QStringLiteral("CREATE OR REPLACE FUNCTION %1 %2 %3")
                 .arg(QLatin1String(f.signature), QLatin1String(f.head), definer.arg(f.body)));
    // PostgreSQL gives EXECUTE on a new function to PUBLIC, so it is taken away before the single
    // caller is granted.
    Exec(db, QStringLiteral("REVOKE ALL ON FUNCTION %1 FROM PUBLIC").arg(QLatin1String(f.signature)));
    Exec(db, QStringLiteral("GRANT EXECUTE ON FUNCTION %1 TO %2")
                 .arg(QLatin1String(f.signature), QLatin1String(f.callers)));
  }
}

// A note is visible when it has no author, when the session's user wrote it, or when its TIP_ALER
// is 'G'. The outer parentheses matter: RowSecurity joins rules with AND, which binds tighter than
// OR.
QString Visible(const QString& alias) {
  // A note without an author is no one's personal note.
  return QStringLiteral(
             "(COALESCE(UPPER(TRIM(%1.USU_NOTA)), '') IN ('', %2) OR COALESCE(%1.TIP_ALER, '') = 'G')")
      .arg(alias, QLatin1String(kUser));
}

// The subquery on GN_NOTAS is itself subject to that table's policies for the querying role, so a
// file or mail row shows only when its note does.
QString NoteOf(const QString& table) {
  return QStringLiteral(
             "EXISTS (SELECT 1 FROM GN_NOTAS N WHERE TRIM(N.FOR_NOTA) = TRIM(%1.FOR_NOTA) AND N.RMT_NOTA = "
             "%1.RMT_NOTA)")
      .arg(table);
}

// Identifiers and policy expressions cannot be bound as parameters, so the statement is put
// together as text.
void Policy(QSqlDatabase& db, const QString& table, const char* name, const char* role, const char* command,
            const QString& clauses) {
  Exec(db, QStringLiteral("CREATE POLICY %1 ON %2 FOR %3 TO %4 %5")
               .arg(QLatin1String(name), table, QLatin1String(command), QLatin1String(role), clauses));
}

bool IsNoteTable(const QString& table) {
  return table == QLatin1String("GN_NOTAS") || table == QLatin1String("GN_NFILE") ||
         table == QLatin1String("GN_CONOT");
}

// Notes: `seen` (the session's companies and visible notes) for reading; writes also need the
// note's author to be the session's user, for the note itself and for its files and mail rows.
void NotePolicies(QSqlDatabase& db, const TableDef& t, const QString& seen) {
  // Passing "%1" as the first argument leaves that marker in place, so the same template can take
  // either the table name or the alias N below. With N it reads COALESCE(UPPER(TRIM(N.USU_NOTA)),
  // '') = (SELECT brivel_usuario()).
  const QString author =
      QStringLiteral("COALESCE(UPPER(TRIM(%1.USU_NOTA)), '') = %2").arg("%1", QLatin1String(kUser));
  const QString own =
      t.name == QLatin1String("GN_NOTAS")
          ? author.arg(t.name)
          : QStringLiteral(
                "EXISTS (SELECT 1 FROM GN_NOTAS N WHERE TRIM(N.FOR_NOTA) = TRIM(%1.FOR_NOTA) AND "
                "N.RMT_NOTA = %1.RMT_NOTA AND %2)")
                .arg(t.name, author.arg(QStringLiteral("N")));
  // A note without an author passes `seen` but not the author test, so every session may read it,
  // company permitting, and none may change it.
  const QString write = QStringLiteral("(%1) AND %2").arg(seen, own);
  Policy(db, t.name, "brivel_ambito", kSession, "SELECT", QStringLiteral("USING (%1)").arg(seen));
  Policy(db, t.name, "brivel_autor_i", kSession, "INSERT", QStringLiteral("WITH CHECK (%1)").arg(write));
  // USING tests the row as it was and WITH CHECK the row as it will be, so a user can neither take
  // over another's note nor sign one over to someone else.
  Policy(db, t.name, "brivel_autor_u", kSession, "UPDATE",
         QStringLiteral("USING (%1) WITH CHECK (%1)").arg(write));
  Policy(db, t.name, "brivel_autor_d", kSession, "DELETE", QStringLiteral("USING (%1)").arg(write));
}

// PostgreSQL has no CREATE OR REPLACE POLICY, so the old ones are dropped to let Apply run again.
// A policy name added elsewhere in this code must be added to this list too, or the second run
// fails on the existing name.
void DropPolicies(QSqlDatabase& db, const QString& table) {
  for (const char* name : {"brivel_servidor", "brivel_ambito", "brivel_lectura", "brivel_propio",
                           "brivel_autor_i", "brivel_autor_u", "brivel_autor_d"})
    Exec(db, QStringLiteral("DROP POLICY IF EXISTS %1 ON %2").arg(QLatin1String(name), table));
}

// The owner is not subject to the policies (no FORCE); the server's login role has its rights
// only outside every scope; the session role has its own rules on every table.
void RowSecurity(QSqlDatabase& db, const TableDef& t) {
  DropPolicies(db, t.name);
  Policy(db, t.name, "brivel_servidor", kServer, "ALL",
         QStringLiteral("USING (%1) WITH CHECK (%1)").arg(QLatin1String(kOutsideScope)));
  // The rules add up: a company-scoped GN_NOTAS gets the company test AND the visibility test.
  // Each of the three note tables adds at least one rule, so the text handed to NotePolicies is
  // never empty.
  QStringList rules;
  if (t.CompanyScoped()) rules << QLatin1String(kCompanies);
  if (t.name == QLatin1String("GN_NOTAS")) rules << Visible(t.name);
  if (t.name == QLatin1String("GN_NFILE") || t.name == QLatin1String("GN_CONOT")) rules << NoteOf(t.name);
  const QString own = QStringLiteral("UPPER(TRIM(%1)) = %2");
  if (t.name == QLatin1String("GN_USUAR")) {
    // Everyone may read the user rows, limited by the column grants, and update their own. With no
    // policy for INSERT or DELETE, row security refuses new rows and finds none to delete.
    Policy(db, t.name, "brivel_lectura", kSession, "SELECT", QStringLiteral("USING (true)"));
    Policy(db, t.name, "brivel_propio", kSession, "UPDATE",
           QStringLiteral("USING (%1) WITH CHECK (%1)").arg(own.arg("COD_USUA", kUser)));
  } else if (t.name == QLatin1String("GN_LOGBO")) {
    // Log rows can be read by all sessions and added under the session's own user; without UPDATE
    // and DELETE policies they cannot be altered or removed by a session.
    Policy(db, t.name, "brivel_lectura", kSession, "SELECT", QStringLiteral("USING (true)"));
    Policy(db, t.name, "brivel_propio", kSession, "INSERT",
           QStringLiteral("WITH CHECK (%1)").arg(own.arg("LOG_USUA", kUser)));
  } else if (IsNoteTable(t.name)) {
    NotePolicies(db, t, rules.join(QStringLiteral(" AND ")));
  } else {
    // A table with no rule is open to the session role row by row; its grants alone then decide
    // the operations and columns.
    const QString rule = rules.isEmpty() ? QStringLiteral("true") : rules.join(QStringLiteral(" AND "));
    Policy(db, t.name, "brivel_ambito", kSession, "ALL",
           QStringLiteral("USING (%1) WITH CHECK (%1)").arg(rule));
  }
  Exec(db, QStringLiteral("ALTER TABLE %1 NO FORCE ROW LEVEL SECURITY").arg(t.name));
  // From here on, a command that no policy covers for a role touches no rows, whatever its grants
  // say.
  Exec(db, QStringLiteral("ALTER TABLE %1 ENABLE ROW LEVEL SECURITY").arg(t.name));
}

QString Columns(const TableDef& t, bool readable) {
  QStringList list;
  for (const ColumnDef& c : t.columns) {
    const Protection p = t.ProtectionOf(c.name);
    // For reading, only unprotected columns are listed. For writing, owner secrets join them, so a
    // session can store its own secret yet never select it. Hidden columns are in neither list.
    if (p == Protection::None || (!readable && p == Protection::OwnerSecret)) list << c.name;
  }
  return list.join(QStringLiteral(", "));
}

// The session role's rights per operation, as the write policy gives them; secret columns are
// never readable (the own mail password goes through brivel_correo), hashes never writable.
void Grants(QSqlDatabase& db, const TableDef& t, const WritePolicy& policy) {
  // Starting from nothing makes a repeated run exact: revoking on the table also revokes earlier
  // column grants, so a column that has since become protected loses its old SELECT.
  Exec(db, QStringLiteral("REVOKE ALL ON %1 FROM %2, %3")
               .arg(t.name, QLatin1String(kSession), QLatin1String(kServer)));
  Exec(
      db,
      QStringLiteral("GRANT SELECT, INSERT, UPDATE, DELETE ON %1 TO %2").arg(t.name, QLatin1String(kServer)));
  auto grant = [&](const char* what, const QString& columns) {
    Exec(db, QStringLiteral("GRANT %1 %2 ON %3 TO %4")
                 .arg(QLatin1String(what), columns.isEmpty() ? QString() : '(' + columns + ')', t.name,
                      QLatin1String(kSession)));
  };
  grant("SELECT", Columns(t, true));
  const bool insert = policy.AnyInsert(t.name), modify = policy.AnyModify(t.name);
  const bool remove = policy.AnyDelete(t.name);
  // Group statements write through the same rules, so they need nothing more.
  if (insert) grant("INSERT", Columns(t, false));
  if (modify) grant("UPDATE", Columns(t, false));
  // DELETE has no per-column form in PostgreSQL, hence the empty list. A Directory table gets no
  // DELETE even where the write policy has one.
  if (remove && !t.Directory()) grant("DELETE", QString());
}

}  // namespace

void PostgresSecurity::Apply(QSqlDatabase& db, const Catalog& catalog) {
  // Checked before the transaction starts, because the GRANT and POLICY statements below name both
  // roles and would fail with a less helpful message.
  if (!Yes(db, QStringLiteral("SELECT COUNT(*) = 2 FROM pg_roles WHERE rolname IN ('brivel_sesion', "
                              "'brivel_servidor')"))) {
    throw rtl::EDatabaseError(QStringLiteral(
        "Faltan los roles brivel_servidor y brivel_sesion en PostgreSQL: créelos como indica el README"));
  }
  if (!db.transaction())
    throw rtl::EDatabaseError(QStringLiteral("No se pudo aplicar la seguridad de PostgreSQL"));
  // PostgreSQL's DDL is transactional: dropped policies and revoked grants come into force
  // together with their replacements at the commit, and any failure, the commit's included,
  // restores the previous state.
  try {
    ScopeObjects(db);
    // GN_MIGRA is handled by name: the server role may only read it and the session role gets
    // nothing. It has to exist by now, or Apply fails.
    Exec(db, QStringLiteral("REVOKE ALL ON GN_MIGRA FROM PUBLIC, brivel_sesion, brivel_servidor"));
    Exec(db, QStringLiteral("GRANT SELECT ON GN_MIGRA TO brivel_servidor"));
    const WritePolicy& policy = WritePolicy::Standard();
    for (const TableDef& t : catalog.Tables()) {
      Grants(db, t, policy);
      RowSecurity(db, t);
    }
    if (!db.commit()) throw rtl::EDatabaseError(db.lastError().text());
  } catch (...) {
    db.rollback();
    throw;
  }
}

bool PostgresSecurity::OwnsSchema(QSqlDatabase& db) {
  // When gn_migra exists, holding its owner's rights decides alone, so a role that may merely
  // create tables in public still gets false. Only without the table does the CREATE right count.
  // The name is in lower case because PostgreSQL folds unquoted names.
  return Yes(db, QStringLiteral("SELECT COALESCE((SELECT pg_has_role(relowner, 'USAGE') FROM pg_class "
                                "WHERE relname = 'gn_migra' AND relnamespace = 'public'::regnamespace), "
                                "has_schema_privilege('public', 'CREATE'))"));
}

void PostgresSecurity::RequireServerRole(QSqlDatabase& db) {
  QSqlQuery q(db);
  // One row with four answers: 0, the current role is a superuser; 1, it is a member of both roles
  // but does not inherit brivel_sesion; 2, brivel_sesion is exempt from row security; 3, the
  // current role holds the rights of the tables' owner.
  if (!q.exec(QStringLiteral(
          "SELECT r.rolsuper, pg_has_role('brivel_servidor', 'MEMBER') AND "
          "pg_has_role('brivel_sesion', 'MEMBER') AND NOT pg_has_role('brivel_sesion', 'USAGE'), "
          "(SELECT rolsuper OR rolbypassrls FROM pg_roles WHERE rolname = 'brivel_sesion'), "
          "COALESCE((SELECT pg_has_role(relowner, 'USAGE') FROM pg_class WHERE relname = 'gn_migra' "
          "AND relnamespace = 'public'::regnamespace), false) "
          "FROM pg_roles r WHERE r.rolname = current_user")) ||
      !q.next()) {
    throw rtl::EDatabaseError(
        QStringLiteral("No se pudieron leer los roles de PostgreSQL: %1").arg(q.lastError().text()));
  }
  const QString user = db.userName();
  // Tested first because pg_has_role is true of every role for a superuser, which would otherwise
  // be reported as the owner.
  if (q.value(0).toBool())
    throw rtl::EDatabaseError(
        QStringLiteral("El servidor no puede conectarse a PostgreSQL como el superusuario %1").arg(user));
  if (q.value(3).toBool())
    throw rtl::EDatabaseError(QStringLiteral("El servidor no puede conectarse a PostgreSQL como %1, dueño de "
                                             "las tablas: use el rol del servidor")
                                  .arg(user));
  // Membership in brivel_sesion is needed for SET ROLE. Inheriting from it would also bring its
  // grants and policies to the login role without any switch.
  if (!q.value(1).toBool())
    throw rtl::EDatabaseError(
        QStringLiteral("El rol %1 de PostgreSQL debe ser miembro de brivel_servidor y poder tomar "
                       "brivel_sesion sin heredar sus derechos (NOINHERIT)")
            .arg(user));
  // NULL is tested on its own because toBool would turn it into false and let it pass.
  if (q.value(2).isNull() || q.value(2).toBool())
    throw rtl::EDatabaseError(
        QStringLiteral("El rol brivel_sesion de PostgreSQL falta o salta la seguridad por filas"));
}

}  // namespace brivel::appserver
