#pragma once
// A real application-server core for the change-log and group-operation tests: a temporary
// SQLite file, or with BRIVEL_TEST_ENGINE=pg a new database of the cluster at BRIVEL_PG_URL.
// Two companies, users logged in through ProgramLogin (never trusted sessions), and SQL of the
// test's own that bypasses the server to seed and read back rows.

#include <gtest/gtest.h>

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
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

class ServerDb {
 public:
  ServerDb() {
    appserver::ServerSettings settings;
    settings.databaseUrl =
        Postgres() ? NewPostgresTestDatabase() : QStringLiteral("sqlite:") + dir_.filePath("brivel.db");
    settings.keyFile = dir_.filePath(QStringLiteral("brivel.key"));
    settings.log = [](const QString&) {};
    settings.createDatabase = true;  // a new database in the test's folder
    core_ = std::make_unique<appserver::ServerCore>(settings);
    core_->AddCompany(0, QStringLiteral("Todas las Empresas"), QStringLiteral("TODAS"), 0, QByteArray(),
                      false);
    core_->AddCompany(1, QStringLiteral("Miravel Andina"), QStringLiteral("MAN"), 900123456, QByteArray(),
                      true);
    core_->AddCompany(2, QStringLiteral("Miravel Caribe"), QStringLiteral("MCA"), 900654321, QByteArray(),
                      false);
  }
  ~ServerDb() {
    if (db_.isValid()) appserver::CloseConnection(db_);
  }

  static bool Postgres() { return qgetenv("BRIVEL_TEST_ENGINE") == "pg"; }
  appserver::ServerCore& Core() { return *core_; }

  // A user of type C with these nine letters in both companies; the password is "clave-" + code.
  void AddUser(const QString& code, const QString& letters, const QString& type = QStringLiteral("C")) {
    core_->AddUser(code, code, QStringLiteral("clave-") + code, type);
    for (int company : {1, 2}) core_->GrantCompany(code, company, type, letters);
  }

  // Sessions of `connection` log in as `user`.
  void Attach(TDCOMConnection& connection, const QString& user) {
    connection.Connector = [this, user](const TConnectTarget&) -> std::unique_ptr<wire::IAppServer> {
      auto server = std::make_unique<appserver::LocalAppServer>(*core_);
      server->Login(user, QStringLiteral("clave-") + user, 1);
      return server;
    };
  }

  void Exec(const QString& sql, const QVariantList& values = {}) {
    QSqlQuery q(Db());
    ASSERT_TRUE(q.prepare(sql)) << q.lastError().text().toStdString();
    for (const QVariant& v : values) q.addBindValue(v);
    ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString() << " " << sql.toStdString();
  }
  // Every row of `sql`, each a list of its values.
  QList<QVariantList> Rows(const QString& sql) {
    QList<QVariantList> out;
    QSqlQuery q(Db());
    if (!q.exec(sql)) {
      ADD_FAILURE() << q.lastError().text().toStdString();
      return out;
    }
    while (q.next()) {
      QVariantList row;
      for (int i = 0; i < q.record().count(); ++i) row << q.value(i);
      out << row;
    }
    return out;
  }
  QVariant Scalar(const QString& sql) {
    const QList<QVariantList> rows = Rows(sql);
    return rows.isEmpty() || rows.first().isEmpty() ? QVariant() : rows.first().first();
  }

  // Three settings rows: company 1 types G and A, company 2 type G.
  void SeedWebse() {
    Exec(QStringLiteral(
        "INSERT INTO GN_WEBSE (ACT_USUA, ACT_ESTA, COD_EMPR, TIP_SERV, WES_URLU, WES_SERV, BDE_PASS) "
        "VALUES ('BRIVEL', 'A', 1, 'G', 'http://uno/g', 'abc', 'secreta1'), "
        "('BRIVEL', 'A', 1, 'A', 'http://uno/a', 'ABC', 'secreta2'), "
        "('BRIVEL', 'A', 2, 'G', 'http://dos/g', 'abc', 'secreta3')"));
  }

 private:
  QSqlDatabase& Db() {
    if (!db_.isValid()) db_ = appserver::OpenConnection(core_->Url(), 5000);
    return db_;
  }

  QTemporaryDir dir_;
  std::unique_ptr<appserver::ServerCore> core_;
  QSqlDatabase db_;
};

}  // namespace brivel::testing
