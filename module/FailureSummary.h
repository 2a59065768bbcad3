#pragma once
// The failed transfers of a query grouped by cause (see FailureCause.h): for each cause its count,
// share, return codes, first and last time, companies and count per month, sorted by count. The
// builder takes rows one by one, so the screen can feed it from its dataset without copying.

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringView>
#include <cstdint>
#include <vector>

class TDataSet;

namespace brivel::failures {

struct CauseStats {
  QString cause;
  QString pattern;  // CausePattern(cause)
  int count = 0;
  double share = 0;          // count / all failures, 0..1
  QList<int> codes;          // distinct return codes, ascending
  std::int64_t firstMs = 0;  // civil milliseconds since 1970; 0 when no row had a time
  std::int64_t lastMs = 0;
  QList<int> companies;     // ascending
  QMap<int, int> perMonth;  // year * 100 + month -> count
  QSet<QString> unmatched;  // messages of the cause that its pattern does not match
};

struct FailureSummary {
  std::vector<CauseStats> causes;  // by count, descending; ties by cause
  int rows = 0;                    // rows read
  int failures = 0;                // rows with a return code other than 0
  QMap<int, int> perMonth;         // all failures per month
};

class FailureSummaryBuilder final {
 public:
  // One log row; rows with code 0 only count as read. `ms` is 0 when the row has no time.
  void Add(int code, QStringView message, std::int64_t ms, int company);
  FailureSummary Finish();

 private:
  struct Entry {
    CauseStats stats;
    QSet<int> codes;
    QSet<int> companies;
  };
  std::vector<Entry> entries_;
  QHash<QString, int> index_;
  QString cause_;  // reused buffer
  FailureSummary summary_;
  int lastDay_ = INT32_MIN;
  int lastMonth_ = 0;
};

// The summary of a log dataset (COD_RETO, MEN_RETO, COD_EMPR and FEC_TRAN, else ACT_HORA, per row),
// read straight from its rows; the current record is kept.
FailureSummary SummarizeDataSet(TDataSet& dataSet);

// The distinct messages of the failed rows of `dataSet` whose cause is not `cause`.
QSet<QString> MessagesOfOtherCauses(TDataSet& dataSet, const QString& cause);

}  // namespace brivel::failures
