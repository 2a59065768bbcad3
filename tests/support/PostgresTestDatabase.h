#pragma once
// A database of its own for one PostgreSQL test fixture, on the cluster that make test starts
// (BRIVEL_PG_URL).

#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include "appserver/core/Database.h"
#include "rtl/Exceptions.h"

namespace brivel::testing {

// Creates a new empty database on the cluster and returns its URL. Throws rtl::EDatabaseError when
// BRIVEL_PG_URL is not set or the database cannot be created.
inline QString NewPostgresTestDatabase() {
  const QString base = qEnvironmentVariable("BRIVEL_PG_URL");
  if (base.isEmpty()) {
    throw rtl::EDatabaseError(
        QStringLiteral("BRIVEL_PG_URL no está definido: la prueba pg necesita el clúster de make test"));
  }
  const QString name = QStringLiteral("t_") + QUuid::createUuid().toString(QUuid::Id128).left(16);
  QSqlDatabase db = appserver::OpenConnection(appserver::DatabaseUrl::Parse(base), 5000);
  bool ok = false;
  QString reason;
  {
    QSqlQuery q(db);
    ok = q.exec(QStringLiteral("CREATE DATABASE ") + name);
    reason = q.lastError().text();
  }
  appserver::CloseConnection(db);
  if (!ok) throw rtl::EDatabaseError(QStringLiteral("No se pudo crear la base de prueba: ") + reason);
  return base.left(base.lastIndexOf(u'/') + 1) + name;
}

}  // namespace brivel::testing
