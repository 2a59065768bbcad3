#pragma once
// The interface-log screen as a host shows it: libKGnLgpav.so opened with dlopen and loaded through
// KOpLoadDllW, its connection answered by the provider core on a temporary SQLite file (through
// the connection's default connector, which lives in the shared data-access library), the
// desktop scripted, and brivel-docsim serving a folder of documents on a free loopback port.

#include <gtest/gtest.h>

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QWidget>
#include <memory>

#include "appserver/core/ServerCore.h"
#include "platform/ScriptedDesktopServices.h"
#include "platform/WindowHandles.h"
#include "platform/db/TDCOMConnection.h"

class TClientDataSet;
class QAbstractItemModel;
class QTableWidget;

struct LoadTexts {
  QString protocol = QStringLiteral("DCOM");
  QString session = QStringLiteral("1");
  QString server;
  QString user;
  QString password;
  QString userType;
  QString criteria;
  QString versionAndDate = QStringLiteral("1.0.0;2026-12-01");
};

class ScreenFixture : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;
  void TearDown() override;

  // Adds a user with a grant per company (type letter and nine permission letters).
  void AddUser(const QString& code, const QString& password, const QString& type, const QString& permissions,
               const QList<int>& companies);
  // One log row; a document row also goes to the stand-in's folder with `content`.
  void AddLogRow(int company, int sequence, const QString& fileName, const QByteArray& content);
  void SetServiceAddress(int company, const QString& url);
  void Sql(const QString& statement, const QVariantList& values = {});
  // Rows of GN_LGPAV that `where` selects, read from the database file by a query of its own.
  int CountLog(const QString& where);

  // The screen shown to DIANA (type D, both companies) on company 1, whose integration service is
  // at `serviceUrl` (empty: the stand-in).
  // DIANA (type D, every right but the group ones, companies 1 and 2), added, and her login texts.
  LoadTexts Diana(const QString& criteria = QString());
  void ShowAs(const QString& serviceUrl);
  // Loads the module and shows the screen (its start-up runs on the first showing).
  QWidget* Show(const LoadTexts& texts);
  template <class T = QWidget>
  T* Child(const char* name) const {
    return screen_ ? screen_->findChild<T*>(QString::fromLatin1(name)) : nullptr;
  }
  bool Shown(const char* name) const;
  // The screen's log dataset (in the data module).
  TClientDataSet* LogDataSet() const;
  // Runs a query of the log as the user's QBE would.
  void QueryLog(const QString& where);
  QAbstractItemModel* GridModel() const;
  void SelectCompany(const QString& code);
  // Unloads the module as the host does when it closes.
  void Unload();
  void Pump();
  // With BRIVEL_SCREENSHOTS set, `w` goes to a PNG there.
  static void Picture(QWidget* w, const char* name);
  // Double-clicks the first cell of `row` of a window's table, as the user drills down.
  static void DoubleClickRow(QTableWidget* table, int row);

  // Where the screen's connection went, and the late-bound calls it made (method, first argument
  // texts), in order.
  std::vector<TConnectTarget> targets_;
  std::vector<std::pair<QString, QStringList>> calls_;

  QString DocsimUrl() const { return docsimUrl_; }
  // The user's private folder of fetched documents in this run.
  QString DocumentFolder() const { return Path(QStringLiteral("run/Brivel/Documentos")); }
  QString DeadUrl() const;

  // A fresh folder per SetUp, so a test may start over within itself.
  QString Path(const QString& name) const { return work_ + u'/' + name; }
  QTemporaryDir dir_;
  QString work_;
  int runs_ = 0;
  std::unique_ptr<brivel::appserver::ServerCore> core_;
  std::unique_ptr<brivel::ScopedDesktopServices<brivel::ScriptedDesktopServices>> desktop_;
  QWidget* screen_ = nullptr;
  QString docRoot_;
  QString docsimUrl_;
  std::unique_ptr<QProcess> docsim_;
  static inline void* library_ = nullptr;
};
