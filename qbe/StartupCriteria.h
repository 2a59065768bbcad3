#pragma once
// The criteria text the host passes at load ("AND COD_RETO = 200 AND MEN_RETO = 'X'"), read from
// the tokens the module's start-up made of it, judged once against the main dataset's fields, and
// turned into the conditions the first query appends and the values a new record receives.
//
// Each condition is a column (optionally UPPER(column)), an operator (=, <>, !=, <, >, <=, >=,
// LIKE) and a number or a text (optionally UPPER(...)); conditions are joined by AND. A quoted
// text keeps its blanks and may hold AND; a plain word where a value belongs is a text.

#include <QList>
#include <QString>
#include <QStringList>

class TDataSet;

namespace brivel::qbe {

struct StartupCondition {
  QString column;  // as written, qualified or not
  bool upperColumn = false;
  QString op;     // upper-cased
  QString value;  // the number, or the text without its quotes
  bool text = false;
  bool upperValue = false;
};

class StartupCriteria {
 public:
  StartupCriteria() = default;
  explicit StartupCriteria(const QStringList& tokens);

  // The host passed criteria.
  bool Given() const { return !FTokens.isEmpty(); }
  // Checks the conditions against the data fields of `dataSet`; afterwards Applies() or Refusal().
  void Judge(const TDataSet& dataSet);
  // The criteria were read and name only fields of the dataset judged.
  bool Applies() const { return FApplies; }
  // "Criterio de inicio no válido: ..." when the criteria were given and do not apply.
  const QString& Refusal() const { return FRefusal; }
  const QList<StartupCondition>& Conditions() const { return FConditions; }

  // " AND " + condition for each condition, unqualified columns prefixed with `prefix`; texts are
  // quoted with their quotes doubled.
  QString SqlText(const QString& prefix) const;
  // Writes the value of every equality into the field it names (text fields as text, others as
  // numbers) on the current record.
  void FillRecord(TDataSet& dataSet) const;

 private:
  QStringList FTokens;
  QList<StartupCondition> FConditions;
  bool FRead = false;
  bool FApplies = false;
  QString FRefusal;
};

}  // namespace brivel::qbe
