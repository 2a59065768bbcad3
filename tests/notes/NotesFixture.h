#pragma once
// The notes window against the real provider core on a temporary SQLite file, reached through a
// connection whose sessions log in as a chosen user, with the scripted desktop services and an
// install root and registry of the test's own.

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QUuid>
#include <functional>
#include <map>
#include <memory>

#include "appserver/core/LocalAppServer.h"
#include "appserver/core/ServerCore.h"
#include "controls/UKNavegador.h"
#include "data/USClientDataSet.h"
#include "data/USDCOMConnection.h"
#include "notes/UNotas.h"
#include "platform/Application.h"
#include "platform/ScriptedDesktopServices.h"

namespace brivel::testing {

class NotesFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    qputenv("BRIVEL_ROOT", root_.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", root_.filePath(QStringLiteral("config")).toUtf8());
    settings_.databaseUrl = QStringLiteral("sqlite:") + dir_.filePath(QStringLiteral("brivel.db"));
    settings_.keyFile = dir_.filePath(QStringLiteral("brivel.key"));
    settings_.log = [](const QString&) {};
    settings_.createDatabase = true;  // a new database in the test's folder
    core_ = std::make_unique<appserver::ServerCore>(settings_);
    core_->AddCompany(1, QStringLiteral("Empresa Uno"), QStringLiteral("EMP"), 9001, {}, true);
    AddUser(QStringLiteral("ANA"), QStringLiteral("Ana Ruiz"), QStringLiteral("ana@empresa.es"),
            QStringLiteral("buzon-ana"));
    AddUser(QStringLiteral("LUIS"), QStringLiteral("Luis Gil"), QStringLiteral("luis@empresa.es"),
            QStringLiteral("buzon-luis"));
    AddUser(QStringLiteral("PEDRO"), QStringLiteral("Pedro Sanz"), QString(), QString());
    ConnectAs(QStringLiteral("ANA"));
    dbName_ = QUuid::createUuid().toString();
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), dbName_);
    db.setDatabaseName(dir_.filePath(QStringLiteral("brivel.db")));
    ASSERT_TRUE(db.open());
  }

  void TearDown() override {
    connection.SetConnected(false);
    { QSqlDatabase::database(dbName_).close(); }
    QSqlDatabase::removeDatabase(dbName_);
  }

  void AddUser(const QString& code, const QString& name, const QString& mailbox,
               const QString& mailPassword) {
    core_->AddUser(code, name, QStringLiteral("clave-") + code, QStringLiteral("C"), mailbox, mailPassword);
    core_->GrantCompany(code, 1, QStringLiteral("C"), QStringLiteral("SSSSSSSSS"));
  }

  // Later sessions of the connection log in as `user`.
  void ConnectAs(const QString& user) {
    connection.SetConnected(false);
    connection.Connector = [this, user](const TConnectTarget&) -> std::unique_ptr<wire::IAppServer> {
      auto session = std::make_unique<appserver::LocalAppServer>(*core_);
      session->Login(user, QStringLiteral("clave-") + user, 1);
      return session;
    };
  }

  // Direct SQL on the database file, for seeding and checking what the server stored.
  void Exec(const QString& sql, const QVariantList& binds = {}) {
    QSqlQuery q(QSqlDatabase::database(dbName_));
    ASSERT_TRUE(q.prepare(sql)) << q.lastError().text().toStdString();
    for (const QVariant& v : binds) q.addBindValue(v);
    ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
  }
  std::vector<QVariantList> Rows(const QString& sql, const QVariantList& binds = {}) {
    QSqlQuery q(QSqlDatabase::database(dbName_));
    std::vector<QVariantList> rows;
    if (!q.prepare(sql)) {
      ADD_FAILURE() << q.lastError().text().toStdString();
      return rows;
    }
    for (const QVariant& v : binds) q.addBindValue(v);
    if (!q.exec()) {
      ADD_FAILURE() << q.lastError().text().toStdString();
      return rows;
    }
    while (q.next()) {
      QVariantList row;
      for (int c = 0; c < q.record().count(); ++c) row << q.value(c);
      rows.push_back(row);
    }
    return rows;
  }
  // A note stored directly: screen, number, author, type ("G"/"U"), field and key (empty: none).
  void SeedNote(const QString& form, int number, const QString& author, const QString& type,
                const QString& subject, const QString& field = QString(), const QString& key = QString()) {
    Exec(QStringLiteral(
             "INSERT INTO GN_NOTAS (FOR_NOTA, RMT_NOTA, USU_NOTA, USU_ALTE, TIP_ALER, TEM_NOTA, "
             "ALE_NOTA, CAM_NOTA, CON_CAMP, ACT_USUA, ACT_ESTA) VALUES (?, ?, ?, ?, ?, ?, 'N', ?, ?, ?, "
             "'A')"),
         {form, number, author, author, type, subject, field.isEmpty() ? QVariant() : QVariant(field),
          key.isEmpty() ? QVariant() : QVariant(key), author});
  }
  void SeedFile(const QString& form, int number, const QString& path, const QString& description) {
    Exec(QStringLiteral("INSERT INTO GN_NFILE (FOR_NOTA, RMT_NOTA, RUT_FILE, DES_FILE, ACT_USUA, ACT_ESTA) "
                        "VALUES (?, ?, ?, ?, 'ANA', 'A')"),
         {form, number, path, description});
  }

  // Runs `script` on the notes window while an entry point shows it; the window then closes.
  void WhileShown(std::function<void(TFrmNotas&)> script) {
    desktop->QueueModal([script = std::move(script)](QWidget& form) {
      script(static_cast<TFrmNotas&>(form));
      return mrOk;
    });
  }

  template <class T>
  static T* Child(QWidget& form, const char* name) {
    T* child = form.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
  }
  // Key presses carrying each character, as a keyboard with any layout sends them.
  static void Type(QWidget* widget, const QString& text) {
    for (QChar ch : text) {
      QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
      QApplication::sendEvent(widget, &press);
      QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
      QApplication::sendEvent(widget, &release);
    }
  }
  // A click on a button of the notes navigator; what it raises is shown, as the toolkit does.
  static void Press(TFrmNotas& form, TNavigateBtn button) {
    Application().Run([&] { form.findChild<TKNavegador*>(QStringLiteral("DBNNotas"))->BtnClick(button); });
  }

  QTemporaryDir dir_;
  QTemporaryDir root_;
  appserver::ServerSettings settings_;
  std::unique_ptr<appserver::ServerCore> core_;
  QString dbName_;
  SDCOMConnection connection;
  ScopedDesktopServices<ScriptedDesktopServices> desktop;
};

}  // namespace brivel::testing
