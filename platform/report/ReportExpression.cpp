/*
 * Turns memo texts with bracketed expressions into parsed segments and evaluates them against a
 * report. ReportExpression::compile cuts the text into literal runs and bracketed sources, and a
 * recursive-descent Parser makes a tree of ExpressionNode from each source. CompiledText walks
 * these trees: validate() checks their names against what the report offers, evaluate() computes
 * the values and joins them with the literals. Parsing looks up no data set, variable or function,
 * so a text that compiles can still fail validate().
 */
#include "platform/report/ReportExpression.h"

#include <algorithm>
#include <cmath>

#include "platform/report/ReportDataSet.h"
#include "platform/report/ReportModel.h"
#include "rtl/DateTimeFormat.h"
#include "rtl/NumberFormat.h"

namespace brivel::report {

// The kind decides which members count: Field uses text and field, Negate has one child, Binary
// two, and Call one per argument in source order. Parentheses leave no node.
struct ExpressionNode {
  enum class Kind { Number, Text, Field, System, Variable, Call, Negate, Binary };
  Kind kind = Kind::Number;
  double number = 0;
  QString text;   // text literal, data-set name, system name, variable or function name
  QString field;  // field name of a field reference
  QChar op;
  int height = 1;  // levels of the tree below and including this node
  std::vector<std::unique_ptr<ExpressionNode>> children;
};

struct CompiledText::Segment {
  QString literal;
  std::unique_ptr<ExpressionNode> expression;  // null for a literal run
  QString source;
};

namespace {

// Compared without case. evaluateNode() tests for the first three and takes what is left as TIME,
// so a name added here needs its own branch there.
const QStringList kSystemNames = {QStringLiteral("PAGE#"), QStringLiteral("LINE#"), QStringLiteral("DATE"),
                                  QStringLiteral("TIME")};

using Node = ExpressionNode;
using NodePtr = std::unique_ptr<ExpressionNode>;

// Parsing, checking and evaluating recurse over the tree; a stored design is outside data, so its
// nesting is bounded well below what the stack holds.
constexpr int kMaxNesting = 100;

[[noreturn]] void syntaxError(const QString& source, const QString& why) {
  // A message box has no room for a whole runaway expression.
  constexpr qsizetype kShown = 80;
  const QString shown = source.size() > kShown ? source.left(kShown) + QStringLiteral("…") : source;
  // The two-argument arg() fills both places in one pass, so a "%2" inside the expression text is
  // printed as it stands.
  throw EReportError(QStringLiteral("Expresión inválida en el reporte: [%1] (%2).").arg(shown, why));
}

// From loosest to tightest binding: sum, product, unary, primary; parentheses and call arguments
// start again at sum. Each level takes its operands from the next, so 2+3*4 groups as 2+(3*4) and
// gives 14.
class Parser {
 public:
  explicit Parser(const QString& source) : s_(source) {}

  NodePtr parse() {
    NodePtr node = sum();
    skipBlanks();
    if (pos_ < s_.size()) fail(QStringLiteral("texto inesperado \"%1\"").arg(s_.mid(pos_)));
    return node;
  }

 private:
  [[noreturn]] void fail(const QString& why) { syntaxError(s_, why); }
  void skipBlanks() {
    while (pos_ < s_.size() && s_[pos_].isSpace()) ++pos_;
  }
  bool take(QChar c) {
    skipBlanks();
    if (pos_ < s_.size() && s_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  NodePtr binary(QChar op, NodePtr left, NodePtr right) {
    auto node = std::make_unique<Node>();
    node->kind = Node::Kind::Binary;
    node->op = op;
    node->children.push_back(std::move(left));
    node->children.push_back(std::move(right));
    return measured(std::move(node));
  }
  // Fails once the tree under `node` is deeper than kMaxNesting.
  NodePtr measured(NodePtr node) {
    // A long chain gets deep without parser recursion: 1+1+... with 100 terms makes a tree of
    // height 100 and passes, one more term fails.
    for (const NodePtr& child : node->children) node->height = std::max(node->height, child->height + 1);
    if (node->height > kMaxNesting) tooDeep();
    return node;
  }
  [[noreturn]] void tooDeep() { fail(QStringLiteral("anida más de %1 niveles").arg(kMaxNesting)); }
  // Counts one level of the parser's own recursion for as long as it lives.
  struct Level {
    explicit Level(Parser& parser) : p(parser) {
      if (++p.nesting_ > kMaxNesting) p.tooDeep();
    }
    ~Level() { --p.nesting_; }
    Parser& p;
  };

  // Loops instead of recursing on the right, so equal operators group from the left: 10-4-3 is
  // (10-4)-3 = 3, not 9.
  NodePtr sum() {
    NodePtr left = product();
    for (;;) {
      if (take('+'))
        left = binary('+', std::move(left), product());
      else if (take('-'))
        left = binary('-', std::move(left), product());
      else
        return left;
    }
  }
  NodePtr product() {
    NodePtr left = unary();
    for (;;) {
      if (take('*'))
        left = binary('*', std::move(left), unary());
      else if (take('/'))
        left = binary('/', std::move(left), unary());
      else
        return left;
    }
  }
  NodePtr unary() {
    // Parentheses, call arguments and minus signs all recurse through here, so one counter covers
    // them. measured() would not notice parentheses, which add no node: 99 pairs around a number
    // reach level 100 and pass, 100 pairs fail.
    const Level level(*this);
    if (take('-')) {
      auto node = std::make_unique<Node>();
      node->kind = Node::Kind::Negate;
      node->children.push_back(unary());
      return measured(std::move(node));
    }
    return primary();
  }

  // Starts after the opening quote and consumes the closing one. A doubled quote stands for one
  // quote character, so 'it''s' gives it's.
  QString quoted(QChar quote) {
    QString text;
    for (;;) {
      if (pos_ >= s_.size()) fail(QStringLiteral("falta cerrar el texto"));
      const QChar c = s_[pos_++];
      if (c == quote) {
        if (pos_ < s_.size() && s_[pos_] == quote) {
          text += quote;
          ++pos_;
          continue;
        }
        return text;
      }
      text += c;
    }
  }

  NodePtr primary() {
    skipBlanks();
    if (pos_ >= s_.size()) fail(QStringLiteral("falta un operando"));
    auto node = std::make_unique<Node>();
    const QChar c = s_[pos_];
    if (c == '(') {
      ++pos_;
      NodePtr inner = sum();
      if (!take(')')) fail(QStringLiteral("falta \")\""));
      return inner;
    }
    if (c == '\'') {
      ++pos_;
      node->kind = Node::Kind::Text;
      node->text = quoted('\'');
      return node;
    }
    if (c.isDigit()) {
      const qsizetype start = pos_;
      while (pos_ < s_.size() && (s_[pos_].isDigit() || s_[pos_] == '.')) ++pos_;
      bool ok = false;
      node->kind = Node::Kind::Number;
      node->number = s_.mid(start, pos_ - start).toDouble(&ok);
      if (!ok) fail(QStringLiteral("número inválido"));
      return node;
    }
    if (!(c.isLetter() || c == '_')) fail(QStringLiteral("carácter inesperado \"%1\"").arg(c));
    const qsizetype start = pos_;
    while (pos_ < s_.size() && (s_[pos_].isLetterOrNumber() || s_[pos_] == '_')) ++pos_;
    if (pos_ < s_.size() && s_[pos_] == '#') ++pos_;
    node->text = s_.mid(start, pos_ - start);
    // What follows decides what the name is: a dot makes it a data set, a parenthesis a function.
    // Only a name with neither is compared with the system names, which win over a variable of the
    // same name.
    if (take('.')) {
      if (!take('"')) fail(QStringLiteral("el nombre del campo va entre comillas dobles"));
      node->kind = Node::Kind::Field;
      node->field = quoted('"');
      if (node->field.isEmpty()) fail(QStringLiteral("falta el nombre del campo"));
      return node;
    }
    if (take('(')) {
      node->kind = Node::Kind::Call;
      if (!take(')')) {
        // Each comma demands another argument: f(1,2) has two, and f(1,) fails.
        do node->children.push_back(sum());
        while (take(','));
        if (!take(')')) fail(QStringLiteral("falta \")\""));
      }
      return measured(std::move(node));
    }
    node->kind =
        kSystemNames.contains(node->text, Qt::CaseInsensitive) ? Node::Kind::System : Node::Kind::Variable;
    return node;
  }

  // Only a reference, so the source string must outlive the parser.
  const QString& s_;
  qsizetype pos_ = 0;
  int nesting_ = 0;
};

[[noreturn]] void refuse(const QString& what) {
  throw EReportError(QStringLiteral("El diseño del reporte nombra %1, que el reporte no ofrece.").arg(what));
}

const ReportVariable* findVariable(const Report& report, const QString& name) {
  for (const ReportVariable& v : report.variables)
    if (v.name.compare(name, Qt::CaseInsensitive) == 0) return &v;
  return nullptr;
}

QVariant askVariable(const Report& report, const QString& name) {
  QVariant value;
  if (report.onGetValue) report.onGetValue(name, value);
  return value;
}

// Checks a node before its children, left to right, and stops at the first refusal. A variable the
// report does not declare is looked up by calling the get-value handler, so that handler must be
// ready to answer before validate() runs.
void validateNode(const Node& node, const Report& report) {
  switch (node.kind) {
    case Node::Kind::Field: {
      const ReportDataSet* set = report.dataSet(node.text);
      if (!set) refuse(QStringLiteral("el conjunto de datos \"%1\"").arg(node.text));
      if (!set->hasField(node.field))
        refuse(QStringLiteral("el campo \"%1\" de \"%2\"").arg(node.field, node.text));
      break;
    }
    case Node::Kind::Variable:
      if (!findVariable(report, node.text) && !askVariable(report, node.text).isValid())
        refuse(QStringLiteral("la variable \"%1\"").arg(node.text));
      break;
    case Node::Kind::Call: {
      const UserFunction* f = report.findFunction(node.text);
      if (!f || (!f->call && !report.onUserFunction))
        refuse(QStringLiteral("la función \"%1\"").arg(node.text));
      break;
    }
    default:
      break;
  }
  for (const auto& child : node.children) validateNode(*child, report);
}

bool isText(const QVariant& v) {
  return v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QChar;
}

QVariant evaluateNode(const Node& node, const EvaluationContext& context) {
  const Report& report = *context.report;
  switch (node.kind) {
    case Node::Kind::Number:
      return node.number;
    case Node::Kind::Text:
      return node.text;
    case Node::Kind::Field: {
      const ReportDataSet* set = report.dataSet(node.text);
      // Past the last row the field is an invalid variant, which counts as 0 in arithmetic and
      // prints as empty text.
      return set && !set->eof() ? set->value(node.field) : QVariant();
    }
    case Node::Kind::System: {
      const QString name = node.text.toUpper();
      if (name == QLatin1String("PAGE#")) return context.page;
      if (name == QLatin1String("LINE#")) return context.line;
      if (name == QLatin1String("DATE")) return context.started.date();
      return context.started.time();
    }
    case Node::Kind::Variable: {
      // The handler goes first and the declared value is only the fallback. That fallback is a
      // text, so + joins it instead of adding, while a default of "5" times 2 still gives 10.
      QVariant value = askVariable(report, node.text);
      if (value.isValid()) return value;
      const ReportVariable* declared = findVariable(report, node.text);
      return declared ? QVariant(declared->value) : QVariant();
    }
    case Node::Kind::Call: {
      QVariantList args;
      for (const auto& child : node.children) args.append(evaluateNode(*child, context));
      const UserFunction* f = report.findFunction(node.text);
      if (f && f->call) return f->call(args);
      if (f && report.onUserFunction) return report.onUserFunction(f->name, args);
      refuse(QStringLiteral("la función \"%1\"").arg(node.text));
    }
    case Node::Kind::Negate:
      return -evaluateNode(*node.children[0], context).toDouble();
    case Node::Kind::Binary: {
      const QVariant l = evaluateNode(*node.children[0], context);
      const QVariant r = evaluateNode(*node.children[1], context);
      // One text operand is enough to turn + into joining: '12' + '3' gives 123. The other
      // operators convert both sides to numbers, so '12' - '3' gives 9, and text that is no number
      // counts as 0.
      if (node.op == '+' && (isText(l) || isText(r)))
        return ReportExpression::toText(l, report) + ReportExpression::toText(r, report);
      const double a = l.toDouble(), b = r.toDouble();
      if (node.op == '+') return a + b;
      if (node.op == '-') return a - b;
      if (node.op == '*') return a * b;
      if (b == 0) throw EReportError(QStringLiteral("División por cero en el reporte."));
      return a / b;
    }
  }
  return {};
}

}  // namespace

// Defaulted here and not in the header because destroying or moving the segments needs the full
// Segment and ExpressionNode types, defined above.
CompiledText::CompiledText() = default;
CompiledText::~CompiledText() = default;
CompiledText::CompiledText(CompiledText&&) noexcept = default;
CompiledText& CompiledText::operator=(CompiledText&&) noexcept = default;

bool CompiledText::isLiteral() const {
  return std::none_of(segments_.begin(), segments_.end(),
                      [](const Segment& s) { return bool(s.expression); });
}

void CompiledText::validate(const Report& report) const {
  for (const Segment& s : segments_)
    if (s.expression) validateNode(*s.expression, report);
}

QString CompiledText::evaluate(const EvaluationContext& context) const {
  QString out;
  for (const Segment& s : segments_) {
    if (!s.expression) {
      out += s.literal;
      continue;
    }
    const Node& node = *s.expression;
    // Taken only when the field is the whole expression, with or without parentheses. As part of a
    // larger one it goes through value() and toText() instead.
    if (node.kind == Node::Kind::Field) {
      // A field alone prints as the data set displays it.
      const ReportDataSet* set = context.report->dataSet(node.text);
      if (set && !set->eof()) out += set->displayText(node.field);
    } else {
      out += ReportExpression::toText(evaluateNode(node, context), *context.report);
    }
  }
  return out;
}

// "Total [PAGE#] de" becomes a literal, an expression and a literal. Outside an expression a "["
// opens one, while a "]" is plain text.
CompiledText ReportExpression::compile(const QString& text) {
  CompiledText compiled;
  QString literal;
  qsizetype i = 0;
  while (i < text.size()) {
    if (text[i] != '[') {
      literal += text[i++];
      continue;
    }
    // Find the closing bracket outside quotes.
    qsizetype j = i + 1;
    QChar quote;
    int depth = 1;
    for (; j < text.size(); ++j) {
      const QChar c = text[j];
      // Brackets inside quotes do not count, so a field named "A]B" stays whole. A doubled quote
      // closes and reopens at once, which leaves the scan inside the quotes.
      if (!quote.isNull()) {
        if (c == quote) quote = QChar();
      } else if (c == '\'' || c == '"') {
        quote = c;
      } else if (c == '[') {
        ++depth;
      } else if (c == ']' && --depth == 0) {
        break;
      }
    }
    if (j >= text.size()) syntaxError(text.mid(i + 1), QStringLiteral("falta \"]\""));
    const QString source = text.mid(i + 1, j - i - 1);
    if (source.trimmed().isEmpty()) syntaxError(source, QStringLiteral("expresión vacía"));
    if (!literal.isEmpty()) compiled.segments_.push_back({std::move(literal), nullptr, {}});
    // A moved-from string has unspecified content, so it is emptied before the next run is
    // collected.
    literal.clear();
    compiled.segments_.push_back({{}, Parser(source).parse(), source});
    i = j + 1;
  }
  if (!literal.isEmpty()) compiled.segments_.push_back({std::move(literal), nullptr, {}});
  return compiled;
}

// Page and line numbers are ints and take the default branch, while arithmetic yields doubles, so
// PAGE#+1 goes through FloatToStr().
QString ReportExpression::toText(const QVariant& value, const Report& report) {
  if (value.isNull() || !value.isValid()) return {};
  switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
      return rtl::FloatToStr(value.toDouble());
    case QMetaType::QDate:
      return report.dateFormat.isEmpty()
                 ? rtl::DateToStr(value.toDate())
                 : rtl::FormatDateTime(report.dateFormat, value.toDate().startOfDay());
    case QMetaType::QTime:
      // The formatter is given a full date and time, so the bare time is set on a fixed day.
      return report.timeFormat.isEmpty()
                 ? rtl::TimeToStr(value.toTime())
                 : rtl::FormatDateTime(report.timeFormat, QDateTime(QDate(1899, 12, 30), value.toTime()));
    case QMetaType::QDateTime:
      return rtl::DateTimeToStr(value.toDateTime());
    default:
      return value.toString();
  }
}

}  // namespace brivel::report
