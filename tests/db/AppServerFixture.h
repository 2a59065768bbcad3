#pragma once
// The real provider core on a temporary SQLite file (or, with BRIVEL_TEST_ENGINE=pg, on a new
// database of the PostgreSQL cluster at BRIVEL_PG_URL), reached through a connection whose
// transport hands out in-process sessions.

#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>
#include <memory>

#include "appserver/core/Database.h"
#include "appserver/core/LocalAppServer.h"
#include "appserver/core/ServerCore.h"
#include "platform/db/TDCOMConnection.h"
#include "rtl/Exceptions.h"
#include "tests/support/PostgresTestDatabase.h"

namespace brivel::testing {

class AppServerFixture {
 public:
  AppServerFixture() {
    settings_.databaseUrl = qgetenv("BRIVEL_TEST_ENGINE") == "pg"
                                ? NewPostgresTestDatabase()
                                : QStringLiteral("sqlite:") + dir_.filePath(QStringLiteral("brivel.db"));
    settings_.keyFile = dir_.filePath(QStringLiteral("brivel.key"));
    settings_.log = [](const QString&) {};
    settings_.createDatabase = true;  // a new database in the test's folder
    core_ = std::make_unique<appserver::ServerCore>(settings_);
  }

  appserver::ServerCore& Core() { return *core_; }
  QString Dir() const { return dir_.path(); }

  // Gives a connection in-process sessions of this server.
  void Attach(TDCOMConnection& connection) {
    connection.Connector = [this](const TConnectTarget&) -> std::unique_ptr<wire::IAppServer> {
      return appserver::LocalAppServer::Trusted(*core_);
    };
  }

 private:

  QTemporaryDir dir_;
  appserver::ServerSettings settings_;
  std::unique_ptr<appserver::ServerCore> core_;
};

}  // namespace brivel::testing
