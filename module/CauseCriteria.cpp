/*
 * Builds, as text, the SQL condition that picks a cause's messages. CauseExpression joins the
 * parts; the message texts in them pass through SqlLiteral, while the column name is inserted as
 * it stands.
 */
#include "module/CauseCriteria.h"

#include <QStringList>
#include <algorithm>

#include "module/FailureSummary.h"

namespace brivel::failures {
namespace {

QString LiteralList(const QSet<QString>& texts) {
  // A QSet has no fixed order; sorting gives the same criterion text for the same messages.
  QStringList sorted(texts.begin(), texts.end());
  std::sort(sorted.begin(), sorted.end());
  QStringList literals;
  for (const QString& t : sorted) literals << SqlLiteral(t);
  return u'(' + literals.join(u',') + u')';
}

}  // namespace

QString SqlLiteral(const QString& text) {
  static const char* const kWords[] = {"SELECT", "INSERT", "DELETE", "UPDATE",
                                       "CREATE", "ALTER",  "MODIFY", "DROP"};
  QString body = text;
  // Quotes are doubled before the cuts, whose own quotes must stay single: SELECT becomes 'S' ||
  // 'ELECT'.
  body.replace(u'\'', QStringLiteral("''"));
  for (const char* word : kWords) {
    const QString w = QString::fromLatin1(word);
    for (qsizetype at = body.indexOf(w, 0, Qt::CaseInsensitive); at >= 0;
         at = body.indexOf(w, at + 1, Qt::CaseInsensitive))
      body.insert(at + 1, QStringLiteral("' || '"));
  }
  return u'\'' + body + u'\'';
}

QString CauseExpression(const QString& column, const CauseStats& cause, const QSet<QString>& excluded) {
  QString term = u'(' + column + QStringLiteral(" like ") + SqlLiteral(cause.pattern) + u')';
  // The outer brackets keep the later AND from binding to the IN alone.
  if (!cause.unmatched.isEmpty())
    term = u'(' + term + QStringLiteral(" OR ") + column + QStringLiteral(" IN ") +
           LiteralList(cause.unmatched) + u')';
  if (!excluded.isEmpty())
    term += QStringLiteral(" AND ") + column + QStringLiteral(" NOT IN ") + LiteralList(excluded);
  return QStringLiteral("EXPR(") + term + u')';
}

}  // namespace brivel::failures
