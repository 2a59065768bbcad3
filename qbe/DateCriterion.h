#pragma once
// The criterion of a date row when it is an operator expression, read and rebuilt rather than
// passed on as typed: IS [NOT] NULL, a comparison with one date, [NOT] BETWEEN two dates. Each
// date may be quoted or not and is read in the dialog's patterns; it goes out as an ISO literal.
// On a date-time column a day stands for the whole day, so a range covers both of its ends.

#include <QDate>
#include <QString>
#include <QStringList>

namespace brivel::qbe {

struct DateTerm {
  QString term;    // "(column ...)"; empty when refused
  QString motivo;  // why the expression cannot be used; empty when it can
};

// `patterns` are tried in order for each date (classic pictures such as "yyyy-mm-dd").
DateTerm DateExpressionTerm(const QString& column, const QString& expression, bool fechaHora,
                            const QStringList& patterns);

// A date alone, typed in the picture `formato` (its first character that is no picture letter is
// the separator); false for anything else, a time included.
bool ReadDay(const QString& text, const QString& formato, QDate& day);
// The day as a quoted ISO literal: '2026-03-01'.
QString IsoDay(const QDate& day);

}  // namespace brivel::qbe
