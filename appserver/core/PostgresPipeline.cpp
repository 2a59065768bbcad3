/*
 * Queues statements on one libpq connection and collects their outcomes together. Send only counts
 * what it has queued; Sync uses that count to know how many results to read, then reads on to the
 * synchronisation mark so the connection is ready for the next batch.
 */
#include "appserver/core/PostgresPipeline.h"

#include <libpq-fe.h>

#include "appserver/core/PostgresParams.h"
#include "rtl/Exceptions.h"

namespace brivel::appserver {

namespace {

[[noreturn]] void Fail(pg_conn* conn) {
  throw rtl::EDatabaseError(QStringLiteral("Error al aplicar los cambios: %1")
                                .arg(QString::fromUtf8(PQerrorMessage(conn)).trimmed()));
}

// The same words the QtSql driver gives, so that the server's explanations read them alike.
QString Reason(const PGresult* r) {
  return QString::fromUtf8(PQresultErrorMessage(r)) +
         QStringLiteral("(%1)").arg(QString::fromLatin1(PQresultErrorField(r, PG_DIAG_SQLSTATE)));
}

}  // namespace

PostgresPipeline::PostgresPipeline(pg_conn* conn) : conn_(conn) {
  if (!PQenterPipelineMode(conn_)) Fail(conn_);
}

// Leaving pipeline mode fails while results are pending, so statements still queued are
// synchronised first. Their outcomes are dropped, and errors are swallowed because a destructor
// must not throw.
PostgresPipeline::~PostgresPipeline() {
  if (queued_ > 0) {
    try {
      Sync();
    } catch (...) {
    }
  }
  PQexitPipelineMode(conn_);
}

void PostgresPipeline::Send(const QString& sql, const std::vector<QVariant>& values) {
  const PostgresParams params(values);
  const QByteArray text = PostgresParams::Numbered(sql);
  if (!PQsendQueryParams(conn_, text.constData(), params.Count(), params.Types(), params.Values(),
                         params.Lengths(), params.Formats(), 0)) {
    Fail(conn_);
  }
  // Counted only once libpq has accepted the statement, or Sync would wait for a result that never
  // comes.
  ++queued_;
}

std::vector<PostgresPipeline::Outcome> PostgresPipeline::Sync() {
  if (!PQpipelineSync(conn_)) Fail(conn_);
  std::vector<Outcome> outcomes;
  outcomes.reserve(static_cast<size_t>(queued_));
  const int expected = queued_;
  // Reset before reading, so if reading throws, the destructor does not synchronise the same batch
  // again.
  queued_ = 0;
  // Each statement ends with a null result; the synchronisation has its own result.
  while (static_cast<int>(outcomes.size()) < expected) {
    PGresult* r = PQgetResult(conn_);
    if (!r) {
      // A null normally just separates two statements, but a broken connection also gives nulls,
      // and without this test the loop would never end.
      if (PQstatus(conn_) != CONNECTION_OK) Fail(conn_);
      continue;
    }
    Outcome o;
    switch (PQresultStatus(r)) {
      case PGRES_COMMAND_OK:
      case PGRES_TUPLES_OK:
        o.ran = o.ok = true;
        // A command without a row count gives an empty text, which becomes 0.
        o.affected = QByteArray(PQcmdTuples(r)).toLongLong();
        break;
      // Both flags stay false. If the second of three statements fails, the outcomes are ok,
      // failed with a reason, and not run.
      case PGRES_PIPELINE_ABORTED:
        break;
      default:
        o.ran = true;
        o.reason = Reason(r);
        break;
    }
    PQclear(r);
    outcomes.push_back(o);
  }
  for (;;) {
    PGresult* r = PQgetResult(conn_);
    if (!r) {
      if (PQstatus(conn_) != CONNECTION_OK) Fail(conn_);
      continue;
    }
    const bool synced = PQresultStatus(r) == PGRES_PIPELINE_SYNC;
    PQclear(r);
    if (synced) break;
  }
  return outcomes;
}

}  // namespace brivel::appserver
