/*
 * Builds the worklist in three independent steps: the query text for the server, the grouping of
 * the rows it returned, and the grid criterion that picks one group's rows again. Grouping sorts
 * each group's rows by company and sequence, and the criterion needs that order to give each
 * company a single term.
 */
#include "module/Worklist.h"

#include <QHash>
#include <QSet>
#include <QStringList>
#include <algorithm>

#include "module/FailureCause.h"

namespace brivel::worklist {

QString PendingQuery(int company) {
  // The program's own text: the company is a number it chose, never the user's text.
  const QString scope = company == 0 ? QString() : QStringLiteral("f.COD_EMPR = %1 AND ").arg(company);
  // With company 3 the condition starts "f.COD_EMPR = 3 AND f.COD_RETO <> 0"; with 0 the scope is
  // empty and it starts at "f.COD_RETO".
  return QStringLiteral(
             "SELECT f.COD_EMPR, f.RMT_LOGE, f.ADJ_GUID, f.MEN_RETO, f.ACT_HORA FROM GN_LGPAV f "
             "WHERE %1f.COD_RETO <> 0 AND f.ADJ_GUID IS NOT NULL AND f.ADJ_GUID <> '' AND NOT EXISTS "
             "(SELECT 1 FROM GN_LGPAV s WHERE s.ADJ_GUID = f.ADJ_GUID AND s.COD_RETO = 0 "
             "AND s.ACT_HORA > f.ACT_HORA)")
      .arg(scope);
}

std::vector<PendingCause> GroupPending(const std::vector<PendingRow>& rows) {
  std::vector<PendingCause> causes;
  std::vector<QSet<QString>> guids;
  QHash<QString, std::size_t> index;
  QString cause;
  for (const PendingRow& row : rows) {
    failures::NormalizeCauseInto(row.message, cause);
    auto it = index.find(cause);
    if (it == index.end()) {
      // The size before the push is the new cause's slot, in `causes` and `guids` alike.
      it = index.insert(cause, causes.size());
      causes.push_back({cause, 0, 0, row.ms, row.ms, {}});
      guids.emplace_back();
    }
    PendingCause& c = causes[*it];
    guids[*it].insert(row.guid);
    ++c.attempts;
    c.oldestMs = std::min(c.oldestMs, row.ms);
    c.lastMs = std::max(c.lastMs, row.ms);
    c.rows.append({row.company, row.sequence});
  }
  for (std::size_t i = 0; i < causes.size(); ++i) {
    causes[i].documents = static_cast<int>(guids[i].size());
    // Pair order puts a company's rows side by side, as RowsExpression needs.
    std::sort(causes[i].rows.begin(), causes[i].rows.end());
  }
  // Must come after the counts: sorting moves the causes but not their `guids`.
  std::sort(causes.begin(), causes.end(), [](const PendingCause& a, const PendingCause& b) {
    return a.documents != b.documents ? a.documents > b.documents : a.cause < b.cause;
  });
  return causes;
}

QString RowsExpression(const QString& companyColumn, const QString& sequenceColumn,
                       const QList<std::pair<int, int>>& rows) {
  QStringList terms;
  for (qsizetype i = 0; i < rows.size();) {
    const int company = rows[i].first;
    QStringList sequences;
    // Rows (1,4), (1,9), (2,3) give one term for company 1 with "4,9" and one for company 2 with
    // "3".
    for (; i < rows.size() && rows[i].first == company; ++i) sequences << QString::number(rows[i].second);
    terms << QStringLiteral("(%1 = %2 AND %3 IN (%4))")
                 .arg(companyColumn)
                 .arg(company)
                 .arg(sequenceColumn, sequences.join(u','));
  }
  // An empty list must select nothing, so the criterion becomes "EXPR(1 = 0)".
  if (terms.isEmpty()) terms << QStringLiteral("1 = 0");
  return QStringLiteral("EXPR(") + terms.join(QStringLiteral(" OR ")) + u')';
}

}  // namespace brivel::worklist
