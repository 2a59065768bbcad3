#pragma once
// Statements sent to PostgreSQL in libpq's pipeline mode: queued without waiting, then sent
// with one synchronisation and their outcomes read in order, so a batch costs one round trip.
// After a statement fails the server skips the rest of the batch (reported as not run) and the
// open transaction is aborted until the caller rolls back to a savepoint.
//
// REQUIRES: the connection is idle (no result pending) and nothing else uses it while the
// pipeline lives.

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <vector>

struct pg_conn;

namespace brivel::appserver {

class PostgresPipeline final {
 public:
  // Throws rtl::EDatabaseError when the connection cannot enter pipeline mode.
  explicit PostgresPipeline(pg_conn* conn);
  ~PostgresPipeline();
  PostgresPipeline(const PostgresPipeline&) = delete;
  PostgresPipeline& operator=(const PostgresPipeline&) = delete;

  // Queues a statement ("?" placeholders) with its values. Throws rtl::EDatabaseError.
  void Send(const QString& sql, const std::vector<QVariant>& values);

  struct Outcome {
    bool ran = false;  // false: skipped after an earlier failure of the batch
    bool ok = false;
    qint64 affected = 0;  // rows the statement changed
    QString reason;       // the server's words when it failed: "message\n(SQLSTATE)"
  };
  // Sends the queued statements and returns their outcomes in order. Throws rtl::EDatabaseError
  // when the connection fails.
  std::vector<Outcome> Sync();

 private:
  pg_conn* conn_;
  int queued_ = 0;
};

}  // namespace brivel::appserver
