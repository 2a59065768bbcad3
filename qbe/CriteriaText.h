#pragma once
// The criteria text of the QBE dialog: grid rows and ordering items turned into the text that the
// QBE button appends to the base SQL. Kept apart from the widgets so that every rule can be checked
// on its own.

#include <QChar>
#include <QString>
#include <QStringList>
#include <vector>

namespace brivel::qbe {

struct CriteriaRow {
  QString campo;           // column, possibly qualified
  QString tipo;            // "S", "D" or "I"
  QString valor;           // the criterion as typed
  bool fechaHora = false;  // a date-time column: a date alone stands for the whole day
};

struct CriteriaOptions {
  bool clauswhere = false;  // the first criterion opens the WHERE clause
  QString tabla;            // main-table prefix, with or without its point
  QString formatoSesion;    // the date template shown in untouched date rows, and how dates are typed
  QString formatoFecha;     // the pattern picked dates are written in, when another one was chosen
  QChar dateSeparator = u'/';
};

// True for an EXPR criterion that holds a statement word (SELECT, INSERT, DELETE ...).
bool IsForbiddenExpression(const QString& valor);
// True when the text still holds a pattern letter (Y, M, D) next to the date separator.
bool IsDateTemplate(const QString& valor, QChar dateSeparator);
// True when the text starts with one of the digits 0-9.
bool StartsWithDigit(const QString& valor);
// The prefix put before unqualified columns: "" for a blank or "." table, else the table with one point.
QString TablePrefix(const QString& tabla);
// prefix + campo, unless campo is already qualified.
QString ColumnReference(const QString& prefix, const QString& campo);

// Why the row's criterion cannot be used (a statement word in an expression, an incomplete date,
// a date expression of another form than DateCriterion.h reads, a quote in a plain text), as the
// message the user sees; empty when it can, or when it is none.
QString CriterionRefusal(const CriteriaRow& row, const CriteriaOptions& options);
// The term one row contributes, or an empty text when the row holds no criterion (empty, or the
// untouched date template). Throws rtl::Exception with CriterionRefusal's text rather than drop one.
QString CriterionTerm(const CriteriaRow& row, const CriteriaOptions& options);
// All terms joined with their connectors, then the " order by " part of `orden` (items "COL - ASC"
// or "COL - DESC").
QString BuildCriteriaText(const std::vector<CriteriaRow>& rows, const QStringList& orden,
                          const CriteriaOptions& options);

}  // namespace brivel::qbe
