/*
 * Groups the failed rows of a log dataset by their masked message. ForEachLogRow walks the rows
 * and hands code, message, time and company to a visitor; SummarizeDataSet feeds them to the
 * builder, while MessagesOfOtherCauses only compares causes. Add accumulates into entries found
 * through a hash of positions, and Finish derives shares and sorted lists, then empties the
 * builder. A position guard surrounds each walk.
 */
#include "module/FailureSummary.h"

#include <QDate>
#include <algorithm>

#include "export/RawFieldAccess.h"
#include "module/FailureCause.h"
#include "platform/db/TDataSet.h"

namespace brivel::failures {
namespace {

constexpr std::int64_t kMsPerDay = 86400000;
constexpr std::int64_t kJulianDayOfEpoch = 2440588;

// Keeps the dataset's position and controls over a walk of its rows. The walk is no user's move:
// the scroll handlers (a notes button's lookup of the record's notes, say) are held off meanwhile.
class PositionGuard final {
 public:
  explicit PositionGuard(TDataSet& dataSet) : dataSet_(dataSet), controls_(dataSet) {
    bookmark_ = dataSet.GetBookmark();
    std::swap(before_, dataSet.BeforeScroll);
    std::swap(after_, dataSet.AfterScroll);
  }
  ~PositionGuard() {
    // The return to the bookmarked row happens while the handlers are still detached, so it does
    // not fire them. The controls guard is a member and is released after this body, once row and
    // handlers are back.
    if (!bookmark_.IsNull() && dataSet_.BookmarkValid(bookmark_)) dataSet_.GotoBookmark(bookmark_);
    dataSet_.BeforeScroll = std::move(before_);
    dataSet_.AfterScroll = std::move(after_);
  }
  PositionGuard(const PositionGuard&) = delete;
  PositionGuard& operator=(const PositionGuard&) = delete;

 private:
  TDataSet& dataSet_;
  TDisableControlsGuard controls_;
  TBookmark bookmark_;
  TDataSetNotifyEvent before_;
  TDataSetNotifyEvent after_;
};

}  // namespace

void FailureSummaryBuilder::Add(int code, QStringView message, std::int64_t ms, int company) {
  ++summary_.rows;
  if (code == 0) return;
  ++summary_.failures;
  NormalizeCauseInto(message, cause_);
  int at;
  const auto found = index_.constFind(cause_);
  if (found == index_.cend()) {
    at = static_cast<int>(entries_.size());
    // The index holds positions rather than pointers because growing the vector may move its
    // entries.
    index_.insert(cause_, at);
    Entry& e = entries_.emplace_back();
    e.stats.cause = cause_;
    e.stats.pattern = CausePattern(cause_);
    e.stats.firstMs = ms;
    e.stats.lastMs = ms;
  } else {
    at = found.value();
  }
  Entry& e = entries_[static_cast<std::size_t>(at)];
  CauseStats& s = e.stats;
  ++s.count;
  e.codes.insert(code);
  e.companies.insert(company);
  // The pattern comes from trimmed text but is tested against the raw message. " Error 5" has the
  // cause "Error <n>" and the pattern "Error %", which its leading blank defeats, so the message
  // is kept by its full text.
  if (!LikeMatches(s.pattern, message)) s.unmatched.insert(message.toString());
  // Rows without a time count as failures but reach no month, so the monthly counts can add up to
  // less than the total.
  if (ms != 0) {
    if (s.firstMs == 0 || ms < s.firstMs) s.firstMs = ms;
    if (ms > s.lastMs) s.lastMs = ms;
    // Rounds down for times before 1970 as well: -1 ms gives day -1, where plain division would
    // give 0.
    const std::int64_t day = ms >= 0 ? ms / kMsPerDay : (ms - kMsPerDay + 1) / kMsPerDay;
    // Consecutive rows of the same day reuse the month already worked out and skip the date
    // conversion.
    if (day != lastDay_) {
      lastDay_ = static_cast<int>(day);
      const QDate date = QDate::fromJulianDay(day + kJulianDayOfEpoch);
      lastMonth_ = date.year() * 100 + date.month();
    }
    ++s.perMonth[lastMonth_];
    ++summary_.perMonth[lastMonth_];
  }
}

FailureSummary FailureSummaryBuilder::Finish() {
  FailureSummary result = std::move(summary_);
  result.causes.reserve(entries_.size());
  for (Entry& e : entries_) {
    CauseStats s = std::move(e.stats);
    s.codes = e.codes.values();
    std::sort(s.codes.begin(), s.codes.end());
    s.companies = e.companies.values();
    std::sort(s.companies.begin(), s.companies.end());
    // The cast comes before the division, so 3 of 12 failures give 0.25 instead of an integer 0.
    s.share = result.failures > 0 ? static_cast<double>(s.count) / result.failures : 0;
    result.causes.push_back(std::move(s));
  }
  std::sort(result.causes.begin(), result.causes.end(), [](const CauseStats& a, const CauseStats& b) {
    // Causes are unique, so the tie-break gives a fixed order whatever order the rows came in.
    return a.count != b.count ? a.count > b.count : a.cause < b.cause;
  });
  entries_.clear();
  index_.clear();
  // A moved-from summary keeps its integer counters; without this reset a reused builder would
  // start from the old totals.
  summary_ = FailureSummary();
  return result;
}

template <class Visit>
void ForEachLogRow(TDataSet& dataSet, Visit visit) {
  if (!dataSet.Active() || dataSet.IsEmpty()) return;
  // The columns are looked up once, before the walk, and not again for each stored row.
  const RawFieldAccess code(dataSet, *dataSet.FieldByName(QStringLiteral("COD_RETO")));
  const RawFieldAccess message(dataSet, *dataSet.FieldByName(QStringLiteral("MEN_RETO")));
  const RawFieldAccess company(dataSet, *dataSet.FieldByName(QStringLiteral("COD_EMPR")));
  const RawFieldAccess transaction(dataSet, *dataSet.FieldByName(QStringLiteral("FEC_TRAN")));
  const RawFieldAccess audit(dataSet, *dataSet.FieldByName(QStringLiteral("ACT_HORA")));
  const PositionGuard guard(dataSet);
  QString text;
  auto time = [](const RawFieldAccess& field) -> std::int64_t {
    if (!field.Available() || field.IsNull()) return 0;
    std::int64_t day = 0, ms = 0;
    field.DayAndMs(day, ms);
    return day * kMsPerDay + ms;
  };
  for (dataSet.First(); !dataSet.Eof(); dataSet.Next()) {
    if (!code.Available()) {
      // A row being edited has no stored values: read it through the fields.
      text = dataSet.FieldByName(QStringLiteral("MEN_RETO"))->AsString();
      // Such a row passes time 0: it counts for its cause but not for a first, last or monthly
      // figure.
      visit(dataSet.FieldByName(QStringLiteral("COD_RETO"))->AsInteger(), QStringView(text), std::int64_t(0),
            dataSet.FieldByName(QStringLiteral("COD_EMPR"))->AsInteger());
      continue;
    }
    if (message.IsNull())
      text.resize(0);
    else
      message.Text(text);
    std::int64_t ms = time(transaction);
    // The audit time stands in when the transaction time is null, unavailable or zero.
    if (ms == 0) ms = time(audit);
    // A null return code becomes 0, so the row counts as read and not as failed.
    visit(code.IsNull() ? 0 : static_cast<int>(code.Int()), QStringView(text), ms,
          company.IsNull() ? 0 : static_cast<int>(company.Int()));
  }
}

FailureSummary SummarizeDataSet(TDataSet& dataSet) {
  FailureSummaryBuilder builder;
  ForEachLogRow(dataSet, [&builder](int code, QStringView message, std::int64_t ms, int company) {
    builder.Add(code, message, ms, company);
  });
  return builder.Finish();
}

QSet<QString> MessagesOfOtherCauses(TDataSet& dataSet, const QString& cause) {
  QSet<QString> others;
  QString normalised;
  ForEachLogRow(dataSet, [&](int code, QStringView message, std::int64_t, int) {
    if (code == 0) return;
    NormalizeCauseInto(message, normalised);
    // Causes are compared in masked form but the raw message is collected, since the caller
    // excludes rows by their actual text.
    if (normalised != cause) others.insert(message.toString());
  });
  return others;
}

}  // namespace brivel::failures
