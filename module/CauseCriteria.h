#pragma once
// The QBE criterion that selects a cause's rows of the log: the cause's LIKE pattern, the messages
// of the cause the pattern misses, less the messages of other causes it catches. It is written as
// an "EXPR( )" criterion of the message column, so the QBE dialog shows it, the saved queries keep
// it and a report prints what it selects.

#include <QSet>
#include <QString>

namespace brivel::failures {

struct CauseStats;

// `text` as an SQL string literal: quotes doubled, and the statement words the QBE guard looks for
// (SELECT, INSERT, ...) cut by a concatenation, so that a message naming one stays a criterion.
QString SqlLiteral(const QString& text);

// "EXPR(((column like 'pattern') OR column IN (...)) AND column NOT IN (...))", the lists only
// when they have members.
QString CauseExpression(const QString& column, const CauseStats& cause, const QSet<QString>& excluded);

}  // namespace brivel::failures
