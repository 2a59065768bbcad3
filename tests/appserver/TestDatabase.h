#pragma once
// A fresh server database for a test: SQLite in a temporary folder, or the PostgreSQL cluster
// of BRIVEL_PG_URL (a new database per fixture) when the test runs under the pg label.

#include <QTemporaryDir>
#include <functional>
#include <memory>

#include "appserver/core/LocalAppServer.h"
#include "appserver/core/ServerCore.h"

namespace brivel::appserver::testing {

struct TestDatabase {
  // Two companies (1 and 2), users ANA (type C, company 1 only, mail password "buzon-ana"),
  // LUIS (type D, both companies), AUDI (type A, company 2); every password is "clave-" + code.
  // Three log rows: company 1 sequences 1 and 2, company 2 sequence 3.
  // adjust: changes the server settings (limits) before the server starts.
  explicit TestDatabase(bool seed = true, const std::function<void(ServerSettings&)>& adjust = {});
  ~TestDatabase();

  std::unique_ptr<LocalAppServer> Login(const QString& user) const;
  // The server's URL (PostgreSQL: its login role, neither superuser nor owner).
  QString Url() const { return url; }
  // The tables' owner's URL, for administration (PostgreSQL; SQLite: the same file).
  QString OwnerUrl() const;
  QString Dir() const { return dir.path(); }
  // Runs SQL on a connection of the test's own as the owner, bypassing the server's checks.
  void Exec(const QString& sql) const;
  QVariant Scalar(const QString& sql) const;
  // As the server's login role, which sees what its own backends are doing (pg_stat_activity).
  QVariant ServerScalar(const QString& sql) const;

  QTemporaryDir dir;
  QString url;
  std::unique_ptr<ServerCore> core;
};

// True when the tests of this binary run against PostgreSQL (BRIVEL_TEST_ENGINE=pg).
bool UsingPostgres();

}  // namespace brivel::appserver::testing
