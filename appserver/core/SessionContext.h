#pragma once
// What the readers and writers of one session work with.

#include <QSqlDatabase>
#include <functional>

#include "appserver/core/Catalog.h"
#include "appserver/core/Secrets.h"
#include "appserver/core/SqlText.h"
#include "appserver/core/WritePolicy.h"

namespace brivel::appserver {

struct SessionContext {
  QSqlDatabase db;
  Engine engine = Engine::Sqlite;
  const Catalog* catalog = nullptr;
  const SecretBox* secrets = nullptr;
  ReadScope scope;
  class EngineGuard* guard = nullptr;  // the engine's judge of this session's statements
  Permissions permissions;             // letters of the session's company
  const WriteRule* rule = nullptr;     // write rule of the apply in progress
  QString provider;
  qint64 maxResultBytes = 0;  // 0: no limit
  qint64 maxValueBytes = 0;   // one text or binary value read; 0: no limit
  bool driverReads = false;   // PostgreSQL reads through the QtSql driver (tests compare the paths)
  // Called with the text and parameter names of every statement run for the client.
  std::function<void(const QString& sql, const QStringList& params)> logStatement;
};

}  // namespace brivel::appserver
