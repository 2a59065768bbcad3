#pragma once
// A database of its own for one PostgreSQL test fixture, on the cluster that make test starts:
// created by the cluster's superuser (BRIVEL_PG_ADMIN_URL) for the tables' owner
// (BRIVEL_PG_OWNER_URL), migrated and secured by the owner, and served by the server's login
// role (BRIVEL_PG_URL), as an operator sets it up.

#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <functional>

#include "appserver/core/Database.h"
#include "appserver/core/PostgresSecurity.h"
#include "appserver/core/Schema.h"
#include "rtl/Exceptions.h"

namespace brivel::testing {

// `url` (any role's, on the test cluster) for the role of the URL in `variable`.
inline QString PostgresUrlAs(const QString& url, const char* variable) {
  const QString role = qEnvironmentVariable(variable);
  const int from = role.indexOf(QLatin1String("://")) + 3;
  const QString user = role.mid(from, role.indexOf(u'@') - from);
  const int userFrom = url.indexOf(QLatin1String("://")) + 3;
  return url.left(userFrom) + user + url.mid(url.indexOf(u'@'));
}

// The same database, connected as the tables' owner.
inline QString PostgresOwnerUrl(const QString& url) {
  return PostgresUrlAs(url, "BRIVEL_PG_OWNER_URL");
}

// Creates, migrates and secures a new database and returns the server's URL of it (`base`: a
// server URL of the cluster, default BRIVEL_PG_URL; `migrate` false: left empty, for its owner to
// create the schema). Throws rtl::EDatabaseError when the cluster's variables are not set or the
// database cannot be made.
inline QString NewPostgresTestDatabase(QString base = {}, bool migrate = true) {
  if (base.isEmpty()) base = qEnvironmentVariable("BRIVEL_PG_URL");
  const QString admin = qEnvironmentVariable("BRIVEL_PG_ADMIN_URL");
  if (base.isEmpty() || admin.isEmpty() || qEnvironmentVariable("BRIVEL_PG_OWNER_URL").isEmpty()) {
    throw rtl::EDatabaseError(
        QStringLiteral("BRIVEL_PG_URL, BRIVEL_PG_OWNER_URL o BRIVEL_PG_ADMIN_URL no está definido: la prueba "
                       "pg necesita el clúster de make test"));
  }
  const QString name = QStringLiteral("t_") + QUuid::createUuid().toString(QUuid::Id128).left(16);
  const QString url = base.left(base.lastIndexOf(u'/') + 1) + name;
  auto run = [](const QString& at, const std::function<void(QSqlDatabase&)>& work) {
    QSqlDatabase db = appserver::OpenConnection(appserver::DatabaseUrl::Parse(at), 5000);
    try {
      work(db);
    } catch (...) {
      appserver::CloseConnection(db);
      throw;
    }
    appserver::CloseConnection(db);
  };
  run(admin, [&](QSqlDatabase& db) {
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("CREATE DATABASE %1 OWNER brivel_dueno").arg(name)))
      throw rtl::EDatabaseError(QStringLiteral("No se pudo crear la base de prueba: ") +
                                q.lastError().text());
  });
  if (!migrate) return url;
  run(PostgresOwnerUrl(url), [](QSqlDatabase& db) {
    appserver::Schema::Migrate(db, appserver::Engine::Postgres);
    appserver::PostgresSecurity::Apply(db, appserver::Catalog::Current());
  });
  return url;
}

}  // namespace brivel::testing
