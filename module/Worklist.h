#pragma once
// "Pendientes": the failed transfers whose file identifier has no later successful transfer, that
// is the documents still not filed, grouped by cause (see FailureCause.h). The query runs on the
// server over the whole log in the session's scope; the grouping is done here, as the cause is.

#include <QList>
#include <QString>
#include <cstdint>
#include <utility>
#include <vector>

namespace brivel::worklist {

// One pending failure as the query returns it.
struct PendingRow {
  int company = 0;
  int sequence = 0;  // RMT_LOGE
  QString guid;
  QString message;
  std::int64_t ms = 0;  // ACT_HORA, civil milliseconds since 1970
};

struct PendingCause {
  QString cause;
  int documents = 0;                // distinct identifiers
  int attempts = 0;                 // failed transfers
  std::int64_t oldestMs = 0;        // the oldest pending failure
  std::int64_t lastMs = 0;          // the last attempt
  QList<std::pair<int, int>> rows;  // (company, sequence), ascending
};

// The query: company, sequence, identifier, message and time of each failure (COD_RETO <> 0) with
// an identifier and no transfer of it with code 0 at a later time. `company` 0: every company of
// the session. Rows without an identifier are left out: no later success can be told for them.
QString PendingQuery(int company);

// `rows` by cause, by documents descending, ties by cause.
std::vector<PendingCause> GroupPending(const std::vector<PendingRow>& rows);

// The QBE criterion of the sequence column that selects exactly a cause's rows:
// "EXPR((company = 1 AND sequence IN (...)) OR ...)", as the key is the company and the sequence.
QString RowsExpression(const QString& companyColumn, const QString& sequenceColumn,
                       const QList<std::pair<int, int>>& rows);

}  // namespace brivel::worklist
