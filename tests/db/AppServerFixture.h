#pragma once
// The real provider core on a temporary SQLite file, reached through a connection whose
// transport hands out in-process sessions.

#include <QTemporaryDir>
#include <memory>

#include "appserver/core/LocalAppServer.h"
#include "appserver/core/ServerCore.h"
#include "platform/db/TDCOMConnection.h"

namespace brivel::testing {

class AppServerFixture {
 public:
  AppServerFixture() {
    settings_.databaseUrl = QStringLiteral("sqlite:") + dir_.filePath(QStringLiteral("brivel.db"));
    settings_.keyFile = dir_.filePath(QStringLiteral("brivel.key"));
    settings_.log = [](const QString&) {};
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
