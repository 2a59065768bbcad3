/*
 * Parses a typed date condition against three anchored patterns and writes a new SQL term from the
 * pieces. DateExpressionTerm tries the NULL test, BETWEEN and the comparisons in turn, reading
 * dates through ReadAnyDay and ReadDay. For date-time columns, Range, OutsideRange and Comparison
 * turn whole days into limits at midnight. The dates in a term are printed by IsoDay, not copied
 * from the input. A condition that cannot be used comes back as a message in DateTerm, not as an
 * exception.
 */
#include "qbe/DateCriterion.h"

#include <QRegularExpression>

#include "controls/SessionDateFormat.h"
#include "rtl/DateTimeFormat.h"
#include "rtl/FormatSettings.h"

namespace brivel::qbe {

namespace {

const QString kFormas = QStringLiteral(
    "en una fecha se escribe una fecha, una comparación con una fecha (=, <>, >, >=, <, <=), BETWEEN fecha "
    "AND fecha, IS NULL o IS NOT NULL");

bool ReadAnyDay(QString text, const QStringList& patterns, QDate& day) {
  text = text.trimmed();
  // The length test keeps a lone quote from counting as both the opening and the closing one.
  if (text.size() >= 2 && text.startsWith(u'\'') && text.endsWith(u'\'')) text = text.mid(1, text.size() - 2);
  for (const QString& pattern : patterns)
    if (!pattern.trimmed().isEmpty() && ReadDay(text, pattern, day)) return true;
  return false;
}

// The upper limit is the midnight after the last day: 2026-03-01 to 2026-03-05 ends with <
// '2026-03-06', which keeps a row of the 5th at 23:59.
QString Range(const QString& column, const QDate& first, const QDate& last) {
  return u'(' + column + QStringLiteral(" >= ") + IsoDay(first) + QStringLiteral(" AND ") + column +
         QStringLiteral(" < ") + IsoDay(last.addDays(1)) + u')';
}

// The complement of Range with the same two limits, so a stored time falls in exactly one of them;
// a NULL column matches neither.
QString OutsideRange(const QString& column, const QDate& first, const QDate& last) {
  return u'(' + column + QStringLiteral(" < ") + IsoDay(first) + QStringLiteral(" OR ") + column +
         QStringLiteral(" >= ") + IsoDay(last.addDays(1)) + u')';
}

// Expects "!=" already changed to "<>", because an operator not tested here ends at the last line
// as "<=".
QString Comparison(const QString& column, const QString& op, const QDate& day, bool fechaHora) {
  if (!fechaHora) return u'(' + column + u' ' + op + u' ' + IsoDay(day) + u')';
  if (op == QLatin1String("=")) return Range(column, day, day);
  if (op == QLatin1String("<>")) return OutsideRange(column, day, day);
  // "> 2026-03-01" starts at '2026-03-02'; comparing with the 1st itself would let in that day's
  // rows after midnight.
  if (op == QLatin1String(">")) return u'(' + column + QStringLiteral(" >= ") + IsoDay(day.addDays(1)) + u')';
  if (op == QLatin1String(">=")) return u'(' + column + QStringLiteral(" >= ") + IsoDay(day) + u')';
  if (op == QLatin1String("<")) return u'(' + column + QStringLiteral(" < ") + IsoDay(day) + u')';
  return u'(' + column + QStringLiteral(" < ") + IsoDay(day.addDays(1)) + u')';  // "<="
}

DateTerm Refused(const QString& motivo) {
  return {QString(), motivo};
}

}  // namespace

bool ReadDay(const QString& text, const QString& formato, QDate& day) {
  return rtl::TryStrToDate(text.trimmed(), day, ConFormatoFecha(rtl::ProcessFormatSettings(), formato));
}

QString IsoDay(const QDate& day) {
  return u'\'' + day.toString(QStringLiteral("yyyy-MM-dd")) + u'\'';
}

DateTerm DateExpressionTerm(const QString& column, const QString& expression, bool fechaHora,
                            const QStringList& patterns) {
  static const QRegularExpression nulo(QStringLiteral("^IS\\s+(NOT\\s+)?NULL$"),
                                       QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression entre(
      QStringLiteral("^(NOT\\s+)?BETWEEN\\s+('[^']*'|\\S+)\\s+AND\\s+('[^']*'|\\S+)$"),
      QRegularExpression::CaseInsensitiveOption);
  // Two-character operators come first: with "<" ahead of "<=", the "=" would be taken as part of
  // the date.
  static const QRegularExpression comparacion(QStringLiteral("^(<>|!=|>=|<=|=|>|<)\\s*('[^']*'|\\S+)$"));
  // Runs of spaces and line breaks become single spaces and the ends are trimmed, which the
  // anchored patterns rely on.
  const QString text = expression.simplified();
  if (const auto m = nulo.match(text); m.hasMatch())
    return {
        u'(' + column + (m.capturedLength(1) ? QStringLiteral(" IS NOT NULL)") : QStringLiteral(" IS NULL)")),
        QString()};
  if (const auto m = entre.match(text); m.hasMatch()) {
    QDate first;
    QDate last;
    // Groups 2 and 3 hold the dates; group 1 is the optional NOT.
    for (const auto& [index, day] : {std::pair{2, &first}, std::pair{3, &last}})
      if (!ReadAnyDay(m.captured(index), patterns, *day))
        return Refused(QStringLiteral("la fecha %1 no se lee en el formato %2")
                           .arg(m.captured(index), patterns.value(0)));
    // SQL would accept reversed limits and find no rows, so the user is told instead. Equal days
    // are allowed.
    if (last < first) return Refused(QStringLiteral("la fecha inicial es posterior a la final"));
    const bool fuera = m.capturedLength(1) > 0;
    if (fechaHora) return {fuera ? OutsideRange(column, first, last) : Range(column, first, last), QString()};
    return {u'(' + column + (fuera ? QStringLiteral(" NOT BETWEEN ") : QStringLiteral(" BETWEEN ")) +
                IsoDay(first) + QStringLiteral(" AND ") + IsoDay(last) + u')',
            QString()};
  }
  if (const auto m = comparacion.match(text); m.hasMatch()) {
    QDate day;
    if (!ReadAnyDay(m.captured(2), patterns, day))
      return Refused(
          QStringLiteral("la fecha %1 no se lee en el formato %2").arg(m.captured(2), patterns.value(0)));
    // Both spellings of "not equal" become the one Comparison knows.
    const QString op = m.captured(1) == QLatin1String("!=") ? QStringLiteral("<>") : m.captured(1);
    return {Comparison(column, op, day, fechaHora), QString()};
  }
  return Refused(kFormas);
}

}  // namespace brivel::qbe
