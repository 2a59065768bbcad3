#pragma once
// What the readers and writers of one session work with.

#include <QSqlDatabase>
#include <functional>

#include "appserver/core/Catalog.h"
#include "appserver/core/Secrets.h"
#include "appserver/core/SqlText.h"

namespace brivel::appserver {

struct SessionContext {
  QSqlDatabase db;
  Engine engine = Engine::Sqlite;
  const Catalog* catalog = nullptr;
  const SecretBox* secrets = nullptr;
  ReadScope scope;
  // Called with the text and parameter names of every statement run for the client.
  std::function<void(const QString& sql, const QStringList& params)> logStatement;
};

}  // namespace brivel::appserver
