#include "appserver/core/PostgresSecurity.h"

#include <QSqlError>
#include <QSqlQuery>

#include "appserver/core/WritePolicy.h"
#include "rtl/Exceptions.h"

namespace brivel::appserver {

namespace {

const char* const kRole = "brivel_sesion";
const char* const kCompanies =
    "COD_EMPR = ANY (string_to_array(NULLIF(current_setting('brivel.empresas', true), ''), ',')::int[])";
const char* const kUser = "current_setting('brivel.usuario', true)";

void Exec(QSqlDatabase& db, const QString& sql) {
  QSqlQuery q(db);
  if (!q.exec(sql)) {
    throw rtl::EDatabaseError(
        QStringLiteral("No se pudo aplicar la seguridad de PostgreSQL: %1").arg(q.lastError().text()));
  }
}

QString Visible(const QString& alias) {
  // A note without an author is no one's personal note.
  return QStringLiteral(
             "(COALESCE(UPPER(TRIM(%1.USU_NOTA)), '') IN ('', %2) OR COALESCE(%1.TIP_ALER, '') = 'G')")
      .arg(alias, QLatin1String(kUser));
}

QString NoteOf(const QString& table) {
  return QStringLiteral(
             "EXISTS (SELECT 1 FROM GN_NOTAS N WHERE TRIM(N.FOR_NOTA) = TRIM(%1.FOR_NOTA) AND N.RMT_NOTA = "
             "%1.RMT_NOTA)")
      .arg(table);
}

void Policy(QSqlDatabase& db, const QString& table, const QString& name, const QString& body) {
  Exec(db, QStringLiteral("DROP POLICY IF EXISTS %1 ON %2").arg(name, table));
  Exec(db, QStringLiteral("CREATE POLICY %1 ON %2 %3").arg(name, table, body));
}

bool IsNoteTable(const QString& table) {
  return table == QLatin1String("GN_NOTAS") || table == QLatin1String("GN_NFILE") ||
         table == QLatin1String("GN_CONOT");
}

// Notes: `seen` (the session's companies and visible notes) for reading; writes also need the
// note's author to be the session's user, for the note itself and for its files and mail rows.
void NotePolicies(QSqlDatabase& db, const TableDef& t, const QString& seen) {
  const QString author =
      QStringLiteral("COALESCE(UPPER(TRIM(%1.USU_NOTA)), '') = %2").arg("%1", QLatin1String(kUser));
  const QString own =
      t.name == QLatin1String("GN_NOTAS")
          ? author.arg(t.name)
          : QStringLiteral(
                "EXISTS (SELECT 1 FROM GN_NOTAS N WHERE TRIM(N.FOR_NOTA) = TRIM(%1.FOR_NOTA) AND "
                "N.RMT_NOTA = %1.RMT_NOTA AND %2)")
                .arg(t.name, author.arg(QStringLiteral("N")));
  const QString write = QStringLiteral("(%1) AND %2").arg(seen, own);
  Policy(db, t.name, QStringLiteral("brivel_ambito"), QStringLiteral("FOR SELECT USING (%1)").arg(seen));
  Policy(db, t.name, QStringLiteral("brivel_autor_i"),
         QStringLiteral("FOR INSERT WITH CHECK (%1)").arg(write));
  Policy(db, t.name, QStringLiteral("brivel_autor_u"),
         QStringLiteral("FOR UPDATE USING (%1) WITH CHECK (%1)").arg(write));
  Policy(db, t.name, QStringLiteral("brivel_autor_d"), QStringLiteral("FOR DELETE USING (%1)").arg(write));
}

void RowSecurity(QSqlDatabase& db, const TableDef& t) {
  QStringList rules;
  if (t.CompanyScoped()) rules << QLatin1String(kCompanies);
  if (t.name == QLatin1String("GN_NOTAS")) rules << Visible(t.name);
  if (t.name == QLatin1String("GN_NFILE") || t.name == QLatin1String("GN_CONOT")) rules << NoteOf(t.name);
  const QString own = QStringLiteral("UPPER(TRIM(%1)) = %2");
  if (t.name == QLatin1String("GN_USUAR")) {
    Policy(db, t.name, QStringLiteral("brivel_lectura"), QStringLiteral("FOR SELECT USING (true)"));
    Policy(db, t.name, QStringLiteral("brivel_propio"),
           QStringLiteral("FOR UPDATE USING (%1) WITH CHECK (%1)").arg(own.arg("COD_USUA", kUser)));
  } else if (t.name == QLatin1String("GN_LOGBO")) {
    Policy(db, t.name, QStringLiteral("brivel_lectura"), QStringLiteral("FOR SELECT USING (true)"));
    Policy(db, t.name, QStringLiteral("brivel_propio"),
           QStringLiteral("FOR INSERT WITH CHECK (%1)").arg(own.arg("LOG_USUA", kUser)));
  } else if (IsNoteTable(t.name)) {
    NotePolicies(db, t, rules.join(QStringLiteral(" AND ")));
  } else if (!rules.isEmpty()) {
    const QString rule = rules.join(QStringLiteral(" AND "));
    Policy(db, t.name, QStringLiteral("brivel_ambito"),
           QStringLiteral("USING (%1) WITH CHECK (%1)").arg(rule));
  } else {
    Exec(db, QStringLiteral("ALTER TABLE %1 NO FORCE ROW LEVEL SECURITY").arg(t.name));
    Exec(db, QStringLiteral("ALTER TABLE %1 DISABLE ROW LEVEL SECURITY").arg(t.name));
    return;
  }
  Exec(db, QStringLiteral("ALTER TABLE %1 ENABLE ROW LEVEL SECURITY").arg(t.name));
  Exec(db, QStringLiteral("ALTER TABLE %1 FORCE ROW LEVEL SECURITY").arg(t.name));
}

void Grants(QSqlDatabase& db, const TableDef& t, const WritePolicy& policy) {
  QStringList visible;
  for (const ColumnDef& c : t.columns) {
    if (t.ProtectionOf(c.name) != Protection::Hidden) visible << c.name;
  }
  const QString columns = visible.join(QStringLiteral(", "));
  Exec(db, QStringLiteral("REVOKE ALL ON %1 FROM %2").arg(t.name, QLatin1String(kRole)));
  Exec(db, QStringLiteral("GRANT SELECT (%1) ON %2 TO %3").arg(columns, t.name, QLatin1String(kRole)));
  if (policy.AnyInsert(t.name))
    Exec(db, QStringLiteral("GRANT INSERT (%1) ON %2 TO %3").arg(columns, t.name, QLatin1String(kRole)));
  if (policy.AnyModifyOrDelete(t.name)) {
    Exec(db, QStringLiteral("GRANT UPDATE (%1) ON %2 TO %3").arg(columns, t.name, QLatin1String(kRole)));
    if (!t.Directory())
      Exec(db, QStringLiteral("GRANT DELETE ON %1 TO %2").arg(t.name, QLatin1String(kRole)));
  }
}

}  // namespace

void PostgresSecurity::Apply(QSqlDatabase& db, const Catalog& catalog) {
  // The role belongs to the cluster: another database's server may be creating it right now.
  Exec(db, QStringLiteral("DO $$ BEGIN "
                          "IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'brivel_sesion') THEN "
                          "CREATE ROLE brivel_sesion NOLOGIN NOINHERIT NOBYPASSRLS; END IF; "
                          "EXCEPTION WHEN duplicate_object OR unique_violation THEN NULL; END $$"));
  Exec(db, QStringLiteral("DO $$ BEGIN "
                          "IF NOT (SELECT rolsuper FROM pg_roles WHERE rolname = current_user) THEN "
                          "EXECUTE 'GRANT brivel_sesion TO ' || quote_ident(current_user); END IF; "
                          "EXCEPTION WHEN OTHERS THEN NULL; END $$"));
  if (!db.transaction())
    throw rtl::EDatabaseError(QStringLiteral("No se pudo aplicar la seguridad de PostgreSQL"));
  try {
    Exec(db,
         QStringLiteral("REVOKE EXECUTE ON FUNCTION pg_catalog.set_config(text, text, boolean) FROM PUBLIC"));
    Exec(db, QStringLiteral("REVOKE ALL ON GN_MIGRA FROM brivel_sesion"));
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

}  // namespace brivel::appserver
