/*
 * Turns the text of a group statement into its parts by walking a token list once, left to right.
 * GroupStatement::Read hands the text to a Reader, which takes the verb, the table, the
 * assignments of an UPDATE and then the condition. Each step leaves at_ on the first token it did
 * not use, so the order of the calls is the grammar. A form that does not fit throws, so the
 * caller gets a complete statement or none. KeySelect later joins the table, its primary key and
 * the condition into the query that chooses the rows.
 */
#include "appserver/core/GroupStatement.h"

#include <QSet>

#include "appserver/core/SqlText.h"
#include "appserver/core/WritePolicy.h"
#include "rtl/Exceptions.h"

namespace brivel::appserver {

namespace {

[[noreturn]] void Refuse(const QString& message) {
  throw rtl::EDatabaseError(message);
}

// Words that would end the WHERE clause of the row choice and change what it chooses.
const QSet<QString>& NotInCondition() {
  static const QSet<QString> words = {"ORDER",     "GROUP",  "HAVING", "LIMIT", "OFFSET",    "UNION",
                                      "INTERSECT", "EXCEPT", "WINDOW", "FETCH", "RETURNING", "FROM",
                                      "WHERE",     "SET",    "FOR",    "INTO"};
  return words;
}

QString EngineText(const SqlToken& t) {
  // The token keeps a parameter's name without its colon, which must come back for the engine to
  // bind it.
  return t.kind == SqlToken::Param ? QLatin1Char(':') + t.text : t.text;
}

QString Unquote(const QString& literal) {
  // Expects the quotes still at both ends: 'a''b' has 6 characters, the middle 4 are a''b, and the
  // result is a'b.
  return literal.mid(1, literal.size() - 2).replace(QLatin1String("''"), QLatin1String("'"));
}

class Reader {
 public:
  Reader(const QString& text, const Catalog& catalog) : tokens_(TokenizeSql(text)), catalog_(catalog) {}

  GroupStatement Read() {
    while (!tokens_.empty() && tokens_.back().IsSymbol(";")) tokens_.pop_back();
    // Trailing semicolons are already dropped, so a text of nothing but ";" also counts as empty.
    if (tokens_.empty()) Refuse(QStringLiteral("La sentencia SQL está vacía."));
    for (const SqlToken& t : tokens_) {
      // A semicolon still present here has something after it, that is, a second statement.
      if (t.IsSymbol(";")) Refuse(QStringLiteral("Solo se permite una sentencia por solicitud."));
    }
    GroupStatement out;
    out.remove = tokens_[0].Is("DELETE");
    if (!out.remove && !tokens_[0].Is("UPDATE"))
      Refuse(QStringLiteral("El método EjecutarSQL solo admite una sentencia UPDATE o DELETE."));
    at_ = 1;
    // FROM is skipped only after DELETE; in an UPDATE it would be taken as the table's name and
    // refused.
    if (out.remove && Peek().Is("FROM")) ++at_;
    out.table = Target();
    if (!out.remove) Assignments(out);
    Condition(out);
    return out;
  }

 private:
  // The token `ahead` places on from the current one (0: the current one).
  const SqlToken& Peek(int ahead = 0) const {
    // Reading past the end gives this blank token, so looking ahead, as Peek(1) does, needs no
    // range check of its own.
    static const SqlToken end;
    const size_t i = static_cast<size_t>(at_ + ahead);
    return i < tokens_.size() ? tokens_[i] : end;
  }
  bool AtEnd() const { return static_cast<size_t>(at_) >= tokens_.size(); }
  // Callers test AtEnd first; past the end, at() throws std::out_of_range instead of a Spanish
  // refusal.
  const SqlToken& Next() { return tokens_.at(static_cast<size_t>(at_++)); }

  [[noreturn]] void Unexpected() const {
    // Running out of tokens means WHERE was never reached: "DELETE FROM T" gets this message,
    // while "DELETE FROM T X WHERE ..." is refused naming X, so a table alias is not accepted.
    if (AtEnd()) Refuse(QStringLiteral("La sentencia en grupo debe llevar una condición (WHERE ...)."));
    Refuse(QStringLiteral("Forma no admitida en la sentencia en grupo: %1.").arg(Peek().text));
  }

  const TableDef* Target() {
    if (AtEnd() || Peek().kind != SqlToken::Word)
      Refuse(QStringLiteral("Sentencia incompleta: falta la tabla."));
    const SqlToken& name = Next();
    const TableDef* table = catalog_.Table(name.upper);
    // A dot after a known table is refused too, so a qualified name cannot pass on its first part.
    if (!table || (!AtEnd() && Peek().IsSymbol(".")))
      Refuse(QStringLiteral("Tabla no permitida: %1.").arg(name.text));
    if (!WritePolicy::GroupTarget(*table))
      Refuse(QStringLiteral("La tabla %1 no se puede modificar con esta operación.").arg(table->name));
    return table;
  }

  void Assignments(GroupStatement& out) {
    if (AtEnd() || !Peek().Is("SET")) Unexpected();
    ++at_;
    QSet<QString> seen;
    for (;;) {
      if (AtEnd() || Peek().kind != SqlToken::Word || Peek(1).IsSymbol(".")) Unexpected();
      const SqlToken& name = Next();
      GroupAssignment a;
      a.column = out.table->Column(name.upper);
      if (!a.column)
        Refuse(QStringLiteral("La columna %1 no existe en la tabla %2.").arg(name.text, out.table->name));
      // In a company-scoped table COD_EMPR says which company owns the row; writing it would move
      // the row to another one.
      const bool company = a.column->name == QLatin1String("COD_EMPR") && out.table->CompanyScoped();
      if (out.table->ProtectionOf(a.column->name) != Protection::None || company)
        Refuse(QStringLiteral("La columna %1 no se puede modificar con esta operación.").arg(name.text));
      // Compares the catalog's name rather than the text, so the same column written in different
      // case is still a repeat.
      if (seen.contains(a.column->name))
        Refuse(QStringLiteral("La columna %1 viene repetida en la sentencia.").arg(a.column->name));
      seen.insert(a.column->name);
      if (AtEnd() || !Peek().IsSymbol("=")) Unexpected();
      ++at_;
      Value(a);
      out.assignments.push_back(a);
      if (AtEnd() || !Peek().IsSymbol(",")) break;
      ++at_;
    }
  }

  // A literal (text, number with its sign, NULL) or a parameter, and nothing more.
  void Value(GroupAssignment& a) {
    const SqlToken& first = AtEnd() ? Peek() : Next();
    if (first.kind == SqlToken::String) {
      a.literal = Unquote(first.text);
    } else if (first.kind == SqlToken::Number) {
      a.literal = first.text;
    } else if ((first.IsSymbol("-") || first.IsSymbol("+")) && Peek().kind == SqlToken::Number) {
      // A minus sign stays in the literal and a plus sign is dropped: "- 5" gives "-5" and "+ 5"
      // gives "5".
      a.literal = (first.text == QLatin1String("-") ? QStringLiteral("-") : QString()) + Next().text;
    } else if (first.Is("NULL")) {
      // A null literal together with an empty parameter is how the writer recognizes NULL.
      a.literal = QVariant();
    } else if (first.kind == SqlToken::Param) {
      a.parameter = Parameter(first);
    } else {
      Refuse(QStringLiteral("El valor de la columna %1 debe ser un literal o un parámetro.")
                 .arg(a.column->name));
    }
    // Whatever follows the value must end it, so "A = 1 + B" stops at the plus sign. Running out
    // of tokens passes here and is refused by Condition for lack of a WHERE.
    if (!AtEnd() && !Peek().IsSymbol(",") && !Peek().Is("WHERE"))
      Refuse(QStringLiteral("El valor de la columna %1 debe ser un literal o un parámetro.")
                 .arg(a.column->name));
  }

  static QString Parameter(const SqlToken& t) {
    if (t.upper != QLatin1String(GroupStatement::kTimeParameter))
      Refuse(QStringLiteral("Parámetro no permitido: %1").arg(t.text));
    return t.upper;
  }

  // The rest after WHERE: a non-empty condition, parentheses balanced, nothing that ends it.
  void Condition(GroupStatement& out) {
    if (AtEnd() || !Peek().Is("WHERE")) Unexpected();
    ++at_;
    if (AtEnd()) Refuse(QStringLiteral("La sentencia en grupo debe llevar una condición (WHERE ...)."));
    QString text;
    int depth = 0;
    bool glue = false;
    for (; !AtEnd(); ++at_) {
      const SqlToken& t = Peek();
      if (t.IsSymbol("(")) ++depth;
      // Leaves the loop with depth at -1 on a parenthesis that closes nothing; the check after the
      // loop then refuses the statement, so the unread rest is never lost silently.
      if (t.IsSymbol(")") && --depth < 0) break;
      // Only words outside parentheses are refused, so a subquery within them keeps its own FROM
      // and WHERE.
      if (depth == 0 && t.kind == SqlToken::Word && NotInCondition().contains(t.upper))
        Refuse(QStringLiteral("La condición de una sentencia en grupo no admite %1.").arg(t.text));
      // Parameter throws for any name but the time's, so reaching the assignment means the
      // condition needs the time.
      if (t.kind == SqlToken::Param) out.conditionUsesTime |= !Parameter(t).isEmpty();
      const bool dot = t.IsSymbol(".");
      // Tokens are joined by one space except around a dot: T, ., A, =, 1 becomes "T.A = 1".
      if (!text.isEmpty() && !dot && !glue) text += QLatin1Char(' ');
      text += EngineText(t);
      glue = dot;
    }
    // Catches both cases: "(A = 1" ends with depth 1 and "A = 1)" with -1.
    if (depth != 0)
      Refuse(QStringLiteral("Los paréntesis de la condición de la sentencia en grupo no están balanceados."));
    out.condition = text;
  }

  std::vector<SqlToken> tokens_;
  const Catalog& catalog_;
  // Index in tokens_ of the next token to read.
  int at_ = 0;
};

}  // namespace

GroupStatement GroupStatement::Read(const QString& text, const Catalog& catalog) {
  return Reader(text, catalog).Read();
}

QString GroupStatement::KeySelect() const {
  // The three values go in through a single arg call, which does not look for markers in the text
  // it inserts; chained calls would replace the %1 of a condition such as A LIKE '%1'. The key
  // columns come out in primaryKey order, on which GroupWriter relies to place them in the delta.
  return QStringLiteral("SELECT %1 FROM %2 WHERE %3")
      .arg(table->primaryKey.join(", "), table->name, condition);
}

bool GroupStatement::UsesTime() const {
  if (conditionUsesTime) return true;
  for (const GroupAssignment& a : assignments) {
    if (!a.parameter.isEmpty()) return true;
  }
  return false;
}

}  // namespace brivel::appserver
