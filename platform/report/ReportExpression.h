#pragma once
// Expressions in memo texts. A memo text is literal text with expressions in square brackets:
//   [QryGnEmpre."NOM_EMPR"]   a field of a report data set, by user name
//   [PAGE#] [LINE#] [DATE] [TIME]
//   [gStCodUsua]              a variable, answered by the report's get-value handler
//   [ValorEscrito(QryDatos."VAL_TOTA")]   a registered user function
// with number and 'text' literals, parentheses and + - * /. There is no script: anything a design
// names must be one of the above, and validate() refuses the rest.

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <memory>
#include <vector>

namespace brivel::report {

class Report;
struct ExpressionNode;

// What an expression sees while the report is prepared.
struct EvaluationContext {
  const Report* report = nullptr;
  int page = 1;
  int line = 0;  // row number of the master data band, from 1
  QDateTime started;
};

// A memo text split into literal runs and parsed expressions, ready to evaluate many times.
class CompiledText {
 public:
  CompiledText();
  ~CompiledText();
  CompiledText(CompiledText&&) noexcept;
  CompiledText& operator=(CompiledText&&) noexcept;

  // True iff the text holds no expression.
  bool isLiteral() const;
  // Throws EReportError naming the first data set, field, variable or function the report does
  // not provide.
  void validate(const Report& report) const;
  QString evaluate(const EvaluationContext& context) const;

 private:
  friend class ReportExpression;
  struct Segment;
  std::vector<Segment> segments_;
};

class ReportExpression final {
 public:
  // Throws EReportError when an expression of the text does not parse.
  static CompiledText compile(const QString& memoText);
  static void checkSyntax(const QString& memoText) { compile(memoText); }
  // Text of a value as a memo prints it.
  static QString toText(const QVariant& value, const Report& report);
};

}  // namespace brivel::report
