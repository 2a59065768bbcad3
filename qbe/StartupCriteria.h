#pragma once
// The criteria text the host passes at load ("AND COD_RETO = 200 AND MEN_RETO = 'X'"), read from
// the tokens the module's start-up made of it, judged once against the main dataset's fields, and
// rebuilt into the conditions the first query appends and the values a new record receives.
//
// A condition is a column (optionally UPPER(column)) with a comparison (=, <>, !=, <, >, <=, >=),
// [NOT] LIKE, IS [NOT] NULL, [NOT] IN (values) or [NOT] BETWEEN value AND value; values are numbers
// or texts (optionally UPPER(...)). Conditions are joined by AND and OR, may be negated with NOT
// and grouped in parentheses. A quoted text keeps its blanks and may hold AND; a plain word where a
// value belongs is a text. Nothing of the host's text goes into the SQL as written: the rebuilt text
// has the recognised words, the column names and each value as a literal of its field's type.

#include <QList>
#include <QString>
#include <QStringList>
#include <vector>

class TDataSet;

namespace brivel::qbe {

struct StartupValue {
  QString text;         // the number, or the text without its quotes
  bool quoted = false;  // written as a text literal
  bool upper = false;   // UPPER(value)
};

struct StartupCondition {
  QString column;  // as written, qualified or not
  bool upperColumn = false;
  QString op;            // "=", "<>", "<", ">", "<=", ">=", "LIKE", "IS NULL", "IN", "BETWEEN"
  bool negated = false;  // NOT LIKE, IS NOT NULL, NOT IN, NOT BETWEEN
  QList<StartupValue> values;
  bool topLevel = false;  // joined to the query by AND alone: a new record may take its value
};

class StartupCriteria {
 public:
  StartupCriteria() = default;
  explicit StartupCriteria(const QStringList& tokens);

  // The host passed criteria.
  bool Given() const { return !FTokens.isEmpty(); }
  // Checks the conditions against the data fields of `dataSet` and types each value after its
  // field; afterwards Applies() or Refusal().
  void Judge(const TDataSet& dataSet);
  // The criteria were read and name only fields of the dataset judged.
  bool Applies() const { return FApplies; }
  // "Criterio de inicio no válido: <criteria> (<reason>)" when the criteria were given and do not apply.
  const QString& Refusal() const { return FRefusal; }
  const QList<StartupCondition>& Conditions() const { return FConditions; }

  // " AND " + the rebuilt conditions (in parentheses when an OR joins them at the top), unqualified
  // columns prefixed with `prefix`; texts are quoted with their quotes doubled. Empty unless Applies().
  QString SqlText(const QString& prefix) const;
  // Writes the value of every top-level equality into the field it names (text fields as text,
  // others as numbers) on the current record.
  void FillRecord(TDataSet& dataSet) const;

  // A piece of the rebuilt expression: a condition, a connector or a parenthesis.
  struct Piece {
    enum Kind { Condition, And, Or, Not, Open, Close } kind;
    int condition = -1;
  };

 private:
  QStringList FTokens;
  QList<StartupCondition> FConditions;
  std::vector<Piece> FPieces;
  bool FTopLevelOr = false;
  QString FMotivo;  // why the text could not be read; empty when it was
  bool FApplies = false;
  QString FRefusal;
};

}  // namespace brivel::qbe
