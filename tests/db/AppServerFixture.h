#pragma once
// The real provider core on a temporary SQLite file (or, with BRIVEL_TEST_ENGINE=pg, on a new
// database of the PostgreSQL cluster at BRIVEL_PG_URL), reached through a connection whose
// transport hands out in-process sessions.

#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>
#include <functional>
#include <memory>

#include "appserver/core/Database.h"
#include "appserver/core/LocalAppServer.h"
#include "appserver/core/ServerCore.h"
#include "platform/db/TClientDataSet.h"
#include "platform/db/TDCOMConnection.h"
#include "rtl/Exceptions.h"
#include "tests/support/PostgresTestDatabase.h"

namespace brivel::testing {

class AppServerFixture {
 public:
  // `adjust` changes the settings before the server starts.
  explicit AppServerFixture(const std::function<void(appserver::ServerSettings&)>& adjust = {}) {
    settings_.databaseUrl = qgetenv("BRIVEL_TEST_ENGINE") == "pg"
                                ? NewPostgresTestDatabase()
                                : QStringLiteral("sqlite:") + dir_.filePath(QStringLiteral("brivel.db"));
    settings_.keyFile = dir_.filePath(QStringLiteral("brivel.key"));
    settings_.log = [](const QString&) {};
    settings_.createDatabase = true;  // a new database in the test's folder
    if (adjust) adjust(settings_);
    core_ = std::make_unique<appserver::ServerCore>(settings_);
  }

  appserver::ServerCore& Core() { return *core_; }
  QString Dir() const { return dir_.path(); }

  // Gives a connection in-process sessions of this server.
  // `wrap`, when given, stands between the connection and each session (to watch the calls).
  using Wrapper = std::function<std::unique_ptr<wire::IAppServer>(std::unique_ptr<wire::IAppServer>)>;
  void Attach(TDCOMConnection& connection, Wrapper wrap = {}) {
    connection.Connector = [this, wrap](const TConnectTarget&) -> std::unique_ptr<wire::IAppServer> {
      auto session = appserver::LocalAppServer::Trusted(*core_);
      return wrap ? wrap(std::move(session)) : std::move(session);
    };
  }

 private:
  QTemporaryDir dir_;
  appserver::ServerSettings settings_;
  std::unique_ptr<appserver::ServerCore> core_;
};

inline void FillWebService(TClientDataSet& ds, int company, const QString& type, const QString& url) {
  ds.FieldByName(QStringLiteral("ACT_USUA"))->SetAsString(QStringLiteral("PRUEBA"));
  ds.FieldByName(QStringLiteral("ACT_ESTA"))->SetAsString(QStringLiteral("A"));
  ds.FieldByName(QStringLiteral("COD_EMPR"))->SetAsInteger(company);
  ds.FieldByName(QStringLiteral("TIP_SERV"))->SetAsString(type);
  ds.FieldByName(QStringLiteral("WES_URLU"))->SetAsString(url);
}

// Three web-service rows through the connection: (1,A,url1) (1,B,url2) (2,A,url3).
inline void SeedWebServices(TDCOMConnection& connection) {
  TClientDataSet ds;
  ds.SetName(QStringLiteral("CdsWebse"));
  ds.SetRemoteServer(&connection);
  ds.SetProviderName(QStringLiteral("SPrvdrGnWebse"));
  ds.SetCommandText(QStringLiteral("SELECT * FROM GN_WEBSE ORDER BY COD_EMPR, TIP_SERV"));
  ds.Open();
  const struct {
    int company;
    const char* type;
    const char* url;
  } rows[] = {{1, "A", "url1"}, {1, "B", "url2"}, {2, "A", "url3"}};
  for (const auto& r : rows) {
    ds.Append();
    FillWebService(ds, r.company, QString::fromLatin1(r.type), QString::fromLatin1(r.url));
    ds.Post();
  }
  if (ds.ChangeCount() != 3 || ds.ApplyUpdates(-1) != 0 || ds.ChangeCount() != 0)
    throw rtl::EDatabaseError(QStringLiteral("the web-service rows were not written"));
}

}  // namespace brivel::testing
