/*
 * Holds an apply midway with a row lock. The constructor fetches the seeded rows and turns them
 * into one request of modified records; Start locks the last row on a second connection, then
 * sends the request from another thread. Release rolls the lock back. AddTreeRows must run first
 * with the same count, since the lock targets COD_ARBO = rows.
 */
#include "tests/faults/HeldApply.h"

#include <gtest/gtest.h>

#include <QSqlError>
#include <QSqlQuery>

#include "appserver/core/Database.h"
#include "tests/appserver/Fetch.h"

namespace brivel::appserver::testing {

namespace {

const QString kTree = QStringLiteral("SELECT * FROM GN_ARBOL WHERE COD_EMPR = 1 ORDER BY COD_ARBO");

}  // namespace

void AddTreeRows(const TestDatabase& db, int rows) {
  QString values;
  // The second arg fills both %2, so two rows give (1, 1, 1, 'Nodo 1', 0),(1, 2, 1, 'Nodo 2', 0).
  for (int i = 1; i <= rows; ++i)
    values += QStringLiteral("%1(1, %2, 1, 'Nodo %2', 0)").arg(i == 1 ? "" : ",").arg(i);
  db.Exec(QStringLiteral("INSERT INTO GN_ARBOL (COD_EMPR, COD_ARBO, IDE_ARBO, NOM_ARBO, CAN_NIVE) VALUES ") +
          values);
}

HeldApply::HeldApply(const TestDatabase& db, wire::IAppServer& client, int rows) : db_(db), rows_(rows) {
  const Result tree = Fetch(client, "DtsPTemporal", kTree);
  EXPECT_EQ(tree.rows.size(), size_t(rows));
  std::vector<wire::DeltaRecord> records;
  for (int i = 0; i < int(tree.rows.size()); ++i)
    records.push_back(Modify(tree, i, {{"CAN_NIVE", 1}}, i + 1));
  request_ = MakeApply(tree, "DtsPTemporal", kTree, std::move(records));
}

HeldApply::~HeldApply() {
  // Needed before the members go: a future from std::async waits for its task when destroyed, and
  // that task may still be blocked on the lock.
  Release();
}

bool HeldApply::Start(wire::IAppServer& client) {
  holder_ = OpenConnection(DatabaseUrl::Parse(db_.Url()), 5000);
  {
    QSqlQuery lock(holder_);
    // The row lock lasts only as long as its transaction, so the transaction is opened first.
    if (!holder_.transaction() ||
        !lock.exec(
            QStringLiteral("SELECT CAN_NIVE FROM GN_ARBOL WHERE COD_ARBO = %1 FOR UPDATE").arg(rows_))) {
      ADD_FAILURE() << lock.lastError().text().toStdString();
      return false;
    }
  }
  pending_ = std::async(std::launch::async, [this, &client] { return client.ApplyUpdates(request_); });
  return Eventually([&] {
    return db_.ServerScalar(
                  "SELECT COUNT(*) FROM pg_stat_activity WHERE datname = current_database() AND "
                  "wait_event_type = 'Lock'")
               .toInt() > 0;
  });
}

void HeldApply::Release() {
  // Before Start, holder_ is a default, invalid connection with nothing to roll back.
  if (!holder_.isValid()) return;
  holder_.rollback();
  CloseConnection(holder_);
}

}  // namespace brivel::appserver::testing
