/*
 * Builds SQL text from grid rows and ordering items by plain string work, keeping no state between
 * calls. BuildCriteriaText asks CriterionTerm for each row's term, and CriterionTerm first asks
 * CriterionRefusal and throws when it gets a message, so one refused row stops the whole text
 * instead of being left out. Operator expressions in date rows go to DateExpressionTerm, which
 * parses and rebuilds them. The other terms are put together here from the row's type and the way
 * its value begins.
 */
#include "qbe/CriteriaText.h"

#include <QDate>

#include "qbe/DateCriterion.h"
#include "rtl/DateTimeFormat.h"
#include "rtl/Exceptions.h"
#include "rtl/FormatSettings.h"
#include "rtl/StringUtils.h"

namespace brivel::qbe {

namespace {

// A date row holding an operator expression rather than a date (EXPR goes as written).
bool IsDateExpression(const CriteriaRow& row) {
  // Also true for an empty date row, so callers must deal with empty values first, as
  // CriterionRefusal and CriterionTerm do.
  return row.tipo == QLatin1String("D") && !StartsWithDigit(row.valor) &&
         !rtl::ContainsText(row.valor, QStringLiteral("EXPR"));
}

// Order matters: the first pattern that reads a date wins, so the chosen picture goes before the
// session's.
QStringList DatePatterns(const CriteriaOptions& options) {
  return {options.formatoFecha, options.formatoSesion};
}

}  // namespace

bool IsForbiddenExpression(const QString& valor) {
  if (!rtl::ContainsText(valor, QStringLiteral("EXPR"))) return false;
  static const char* const words[] = {"SELECT", "INSERT", "DELETE", "UPDATE",
                                      "CREATE", "ALTER",  "MODIFY", "DROP"};
  // The words match anywhere in the text, so an expression naming a column such as LAST_UPDATE is
  // refused too.
  for (const char* word : words)
    if (rtl::ContainsText(valor, QString::fromLatin1(word))) return true;
  return false;
}

bool IsDateTemplate(const QString& valor, QChar dateSeparator) {
  const QString upper = valor.toUpper();
  const QString sep(dateSeparator);
  // With "/" as separator, 01/MM/2026 still has an M beside it and counts as unfinished;
  // 01/03/2026 does not.
  for (const QChar letter : {u'Y', u'M', u'D'}) {
    if (upper.contains(sep + letter) || upper.contains(letter + sep)) return true;
  }
  return false;
}

bool StartsWithDigit(const QString& valor) {
  return !valor.isEmpty() && valor.at(0) >= u'0' && valor.at(0) <= u'9';
}

QString TablePrefix(const QString& tabla) {
  if (tabla.trimmed().isEmpty() || tabla == QLatin1String(".")) return {};
  return tabla.contains(u'.') ? tabla : tabla + u'.';
}

QString ColumnReference(const QString& prefix, const QString& campo) {
  return campo.contains(u'.') ? campo : prefix + campo;
}

QString CriterionRefusal(const CriteriaRow& row, const CriteriaOptions& options) {
  const QString& v = row.valor;
  // Without this early exit the untouched template would be reported as an incomplete date.
  if (v.isEmpty() || rtl::SameText(v, options.formatoSesion)) return {};
  QString motivo;
  if (IsForbiddenExpression(v))
    motivo = QStringLiteral(
        "una expresión no puede llevar palabras de sentencias (SELECT, INSERT, DELETE, "
        "UPDATE, CREATE, ALTER, MODIFY, DROP)");
  else if (row.tipo == QLatin1String("D") && IsDateTemplate(v, options.dateSeparator))
    motivo = QStringLiteral("la fecha está incompleta");
  else if (IsDateExpression(row))
    motivo = DateExpressionTerm(row.campo, v, row.fechaHora, DatePatterns(options)).motivo;
  else if (row.tipo == QLatin1String("S") && v.contains(u'\'') &&
           !rtl::ContainsText(v, QStringLiteral("EXPR")))
    motivo =
        QStringLiteral("un texto no puede llevar comillas; una lista o una condición se escribe en EXPR( )");
  if (motivo.isEmpty()) return {};
  // The three-argument arg fills the places in one pass, so a "%2" typed in the criterion stays as
  // it is.
  return QStringLiteral("El criterio \"%1\" del campo %2 no se puede usar: %3.").arg(v, row.campo, motivo);
}

QString CriterionTerm(const CriteriaRow& row, const CriteriaOptions& options) {
  const QString& v = row.valor;
  // A date expression is parsed twice: here with the bare field for the verdict, further down with
  // the qualified column for the text.
  if (const QString refusal = CriterionRefusal(row, options); !refusal.isEmpty())
    throw rtl::Exception(refusal);
  if (v.isEmpty() || rtl::SameText(v, options.formatoSesion)) return {};

  // EXPR( ... ): what the user wrote inside, with its parentheses, and no column.
  if (v.contains(QLatin1String("expr")) || v.contains(QLatin1String("EXPR"))) return v.mid(4);
  const QString column = ColumnReference(TablePrefix(options.tabla), row.campo);
  if (row.tipo == QLatin1String("S")) {
    if (v.contains(QLatin1String("NULL"))) return u'(' + column + u' ' + v + u')';
    return u'(' + column + QStringLiteral(" like ") + u'\'' + v + u'\'' + u')';
  }
  if (IsDateExpression(row)) return DateExpressionTerm(column, v, row.fechaHora, DatePatterns(options)).term;
  if (StartsWithDigit(v)) {
    QDate day;
    if (row.tipo == QLatin1String("D") && row.fechaHora && ReadDay(v, options.formatoSesion, day)) {
      // The stored values carry times: the day is the half-open range up to the next one.
      return u'(' + column + QStringLiteral(" >= ") + IsoDay(day) + QStringLiteral(" AND ") + column +
             QStringLiteral(" < ") + IsoDay(day.addDays(1)) + u')';
    }
    // Reached by date-only columns and by values ReadDay does not take, such as a day followed by
    // a time.
    if (row.tipo == QLatin1String("D"))
      return u'(' + column + QStringLiteral(" = ") + rtl::QuotedStr(v) + u')';
    return u'(' + column + u'=' + v + u')';
  }
  // The value brings its own operator: "> 5" on column E.TOTAL gives (E.TOTAL > 5).
  return u'(' + column + u' ' + v + u')';
}

QString BuildCriteriaText(const std::vector<CriteriaRow>& rows, const QStringList& orden,
                          const CriteriaOptions& options) {
  QString text;
  bool emitted = false;
  for (const CriteriaRow& row : rows) {
    const QString term = CriterionTerm(row, options);
    if (term.isEmpty()) continue;
    // The test is on terms written, not on rows: when the first row is empty, the second row's
    // term still opens the WHERE.
    if (options.clauswhere && !emitted) {
      text += QStringLiteral(" where ") + u' ' + term;
    } else {
      text += QStringLiteral(" and ") + term;
    }
    emitted = true;
  }

  const QString prefix = TablePrefix(options.tabla);
  QStringList items;
  // The cut removes the space and the mark, 6 characters for " - ASC" and 7 for " - DESC":
  // "NOM_EMPL - ASC" has 14, so the first 8 remain. An item with neither mark adds nothing.
  for (const QString& item : orden) {
    if (item.contains(QLatin1String("- ASC")))
      items << ColumnReference(prefix, item.left(item.size() - 6)) + QStringLiteral(" ASC");
    else if (item.contains(QLatin1String("- DESC")))
      items << ColumnReference(prefix, item.left(item.size() - 7)) + QStringLiteral(" DESC");
  }
  if (!items.isEmpty()) text += QStringLiteral(" order by ") + items.join(u',');
  return text;
}

}  // namespace brivel::qbe
