/*
 * Reads the host's criteria tokens into conditions and turns them back into SQL text and record
 * values. The constructor cuts the tokens into lexemes with Lex and hands them to Parser, which
 * fills two lists: the conditions, and the pieces that keep their order, connectors and
 * parentheses and point into the conditions by index. Judge then checks the conditions against the
 * dataset's fields and settles how their values are quoted; until it has succeeded SqlText gives
 * an empty string. The first problem found on the way is kept as a reason and ends up in the
 * refusal text.
 */
#include "qbe/StartupCriteria.h"

#include <QRegularExpression>

#include "platform/db/TDataSet.h"
#include "platform/db/TField.h"
#include "rtl/StringUtils.h"

namespace brivel::qbe {

namespace {

enum class Kind { Word, Text, Op, Open, Close, Comma };

struct Lexeme {
  Kind kind;
  QString text;
};

// The dot belongs to a word so that R.COD_RETO and 12.5 stay one lexeme. Letters outside ASCII
// pass here, but IsColumn refuses them in a column name.
bool IsWordChar(QChar c) {
  return c.isLetterOrNumber() || c == u'_' || c == u'.';
}

// The lexemes of the tokens; a quoted text may run over several tokens (they were split at its
// blanks) and a token with blanks is a double-quoted text. The reason for a character that belongs
// to no lexeme or an unclosed quote; empty when every token was read.
QString Lex(const QStringList& tokens, QList<Lexeme>& out) {
  QString text;
  bool inText = false;
  for (const QString& token : tokens) {
    if (!inText && token.contains(u' ')) {
      out << Lexeme{Kind::Text, token};
      continue;
    }
    // Puts back the blank at which the text was split: the tokens 'JUAN and PEREZ' give the text
    // JUAN PEREZ.
    if (inText) text += u' ';
    const qsizetype n = token.size();
    qsizetype i = 0;
    while (i < n) {
      const QChar c = token.at(i);
      if (inText) {
        if (c != u'\'') {
          text += c;
          ++i;
        } else if (i + 1 < n && token.at(i + 1) == u'\'') {
          // A doubled quote stands for one quote inside the text: 'O''HARA' gives O'HARA.
          text += c;
          i += 2;
        } else {
          out << Lexeme{Kind::Text, text};
          text.clear();
          inText = false;
          ++i;
        }
      } else if (c == u'\'') {
        inText = true;
        ++i;
      } else if (c == u'(' || c == u')' || c == u',') {
        out << Lexeme{c == u'(' ? Kind::Open : c == u')' ? Kind::Close : Kind::Comma, QString(c)};
        ++i;
      } else if (c == u'=' || c == u'<' || c == u'>' || c == u'!') {
        QString op(c);
        // Joins <=, >=, != and <> into one lexeme. A lone ! also gets through here and is refused
        // later by IsOperator.
        if (c != u'=' && i + 1 < n && (token.at(i + 1) == u'=' || (c == u'<' && token.at(i + 1) == u'>')))
          op += token.at(++i);
        out << Lexeme{Kind::Op, op};
        // A sign starts a word when a digit follows it, so -5 is one lexeme while a loose minus is
        // refused below.
        ++i;
      } else if (IsWordChar(c) || ((c == u'-' || c == u'+') && i + 1 < n && token.at(i + 1).isDigit())) {
        qsizetype j = i + 1;
        while (j < n && IsWordChar(token.at(j))) ++j;
        out << Lexeme{Kind::Word, token.mid(i, j - i)};
        i = j;
      } else {
        return QStringLiteral("el carácter «%1» no está permitido").arg(c);
      }
    }
  }
  return inText ? QStringLiteral("falta cerrar una comilla") : QString();
}

bool IsColumn(const QString& text) {
  static const QRegularExpression column(
      QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*(\\.[A-Za-z_][A-Za-z0-9_]*)?$"));
  return column.match(text).hasMatch();
}

// Digits with an optional sign and decimals: -12.5 and +3 pass; .5, 5. and 1e3 do not. Literal
// writes unquoted values as they stand, so it depends on this check having been made.
bool IsNumber(const QString& text) {
  static const QRegularExpression number(QStringLiteral("^[-+]?[0-9]+(\\.[0-9]+)?$"));
  return number.match(text).hasMatch();
}

bool IsOperator(const QString& op) {
  static const QStringList ops{"=", "<>", "!=", "<", ">", "<=", ">="};
  return ops.contains(op);
}

// Without a dot lastIndexOf gives -1 and mid(0) keeps the whole name; R.COD_RETO gives COD_RETO.
QString FieldName(const QString& column) {
  return column.mid(column.lastIndexOf(u'.') + 1);
}

// A type not listed here, dates included, makes Judge write the value as a text literal.
bool IsNumericField(TFieldType type) {
  switch (type) {
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftWord:
    case TFieldType::ftLargeint:
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
      return true;
    default:
      return false;
  }
}

bool IsTextField(TFieldType type) {
  return type == TFieldType::ftString || type == TFieldType::ftFixedChar ||
         type == TFieldType::ftWideString || type == TFieldType::ftMemo;
}

using Piece = StartupCriteria::Piece;

// Recursive descent over the lexemes: expression := term {(AND|OR) term}; term := [NOT] ("(" expression
// ")" | condition). Each step either advances or sets the reason and stops.
class Parser {
 public:
  Parser(const QList<Lexeme>& lx, QList<StartupCondition>& conditions, std::vector<Piece>& pieces)
      : lx_(lx), conditions_(conditions), pieces_(pieces) {}

  // The reason the lexemes are no expression; empty when they are one. `topLevelOr` tells whether an
  // OR joins terms outside every parenthesis.
  QString Read(bool& topLevelOr) {
    // The host's text may begin with the AND that joins it to the query; SqlText writes its own,
    // so this one is dropped.
    if (Word("AND")) ++k_;
    Expression(0);
    // Expression returns at the first lexeme that is no connector, so a leftover such as a stray
    // closing parenthesis has to be caught here.
    if (motivo_.isEmpty() && k_ < lx_.size()) Fail(QStringLiteral("sobra «%1»").arg(lx_[k_].text));
    topLevelOr = topLevelOr_;
    return motivo_;
  }

 private:
  // Matches plain words only: a quoted 'AND' is a Text lexeme and is not taken for a connector.
  bool Word(const char* w) const {
    return k_ < lx_.size() && lx_[k_].kind == Kind::Word &&
           lx_[k_].text.compare(QLatin1String(w), Qt::CaseInsensitive) == 0;
  }
  bool Is(Kind kind) const { return k_ < lx_.size() && lx_[k_].kind == kind; }
  QString Here() const {
    return k_ < lx_.size() ? QStringLiteral("«%1»").arg(lx_[k_].text) : QStringLiteral("el final");
  }
  // Keeps the first reason, since later ones merely follow from it. Returning false lets a caller
  // fail and leave in one statement.
  bool Fail(const QString& motivo) {
    if (motivo_.isEmpty()) motivo_ = motivo;
    return false;
  }
  bool Expect(Kind kind, const char* what) {
    if (Is(kind)) return ++k_, true;
    return Fail(QStringLiteral("se esperaba %1 en lugar de %2").arg(QString::fromUtf8(what), Here()));
  }
  // Takes UPPER and its parenthesis together or takes nothing, so a column named UPPER can still
  // be read. The caller must consume the closing parenthesis.
  bool UpperOpen() {
    if (!Word("UPPER") || k_ + 1 >= lx_.size() || lx_[k_ + 1].kind != Kind::Open) return false;
    k_ += 2;
    return true;
  }

  // Connectors are recorded in the order read, without grouping by precedence; the database
  // applies its own rules to the rebuilt text.
  bool Expression(int depth) {
    if (!Term(depth)) return false;
    while (Word("AND") || Word("OR")) {
      const bool o = Word("OR");
      if (o && depth == 0) topLevelOr_ = true;
      pieces_.push_back({o ? Piece::Or : Piece::And});
      ++k_;
      if (!Term(depth)) return false;
    }
    return true;
  }

  bool Term(int depth) {
    bool negated = false;
    if (Word("NOT")) {
      pieces_.push_back({Piece::Not});
      negated = true;
      ++k_;
    }
    if (Is(Kind::Open)) {
      ++k_;
      pieces_.push_back({Piece::Open});
      if (!Expression(depth + 1) || !Expect(Kind::Close, "«)»")) return false;
      pieces_.push_back({Piece::Close});
      return true;
    }
    // A condition under a NOT or inside parentheses does not count as top level, so FillRecord
    // takes no value from it.
    return Condition(depth == 0 && !negated);
  }

  bool Value(StartupValue& v) {
    v.upper = UpperOpen();
    if (Is(Kind::Text)) {
      v.quoted = true;
    } else if (Is(Kind::Word) && !Word("AND") && !Word("OR")) {
      v.quoted = !IsNumber(lx_[k_].text);
    } else {
      return Fail(QStringLiteral("se esperaba un valor en lugar de %1").arg(Here()));
    }
    v.text = lx_[k_++].text;
    return !v.upper || Expect(Kind::Close, "«)»");
  }

  // With a count of two, the AND between the values is consumed here, before Expression could take
  // it for a connector. In F BETWEEN 1 AND 5 AND G = 2 this method reads the first AND and
  // Expression the second.
  bool Values(StartupCondition& c, int count) {
    for (int i = 0; i < count; ++i) {
      StartupValue v;
      if (!Value(v)) return false;
      c.values << v;
      if (i + 1 < count && !(Word("AND") ? (++k_, true) : Fail(QStringLiteral("se esperaba AND en BETWEEN"))))
        return false;
    }
    return true;
  }

  bool Condition(bool topLevel) {
    StartupCondition c;
    c.topLevel = topLevel;
    c.upperColumn = UpperOpen();
    if (!Is(Kind::Word) || !IsColumn(lx_[k_].text))
      return Fail(QStringLiteral("se esperaba un campo en lugar de %1").arg(Here()));
    c.column = lx_[k_++].text;
    if (c.upperColumn && !Expect(Kind::Close, "«)»")) return false;
    if (Is(Kind::Op) && IsOperator(lx_[k_].text)) {
      const QString op = lx_[k_++].text;
      // One spelling of inequality is stored, so the rebuilt SQL has <> for both forms.
      c.op = op == QLatin1String("!=") ? QStringLiteral("<>") : op;
      if (!Values(c, 1)) return false;
    } else if (Word("IS")) {
      ++k_;
      c.op = QStringLiteral("IS NULL");
      if (Word("NOT")) c.negated = (++k_, true);
      if (!Word("NULL")) return Fail(QStringLiteral("se esperaba NULL después de IS"));
      ++k_;
    } else {
      if (Word("NOT")) c.negated = (++k_, true);
      if (Word("LIKE")) {
        c.op = QStringLiteral("LIKE");
        ++k_;
        if (!Values(c, 1)) return false;
      } else if (Word("BETWEEN")) {
        c.op = QStringLiteral("BETWEEN");
        ++k_;
        if (!Values(c, 2)) return false;
      } else if (Word("IN")) {
        c.op = QStringLiteral("IN");
        ++k_;
        if (!Expect(Kind::Open, "«(»")) return false;
        do {
          if (!Values(c, 1)) return false;
        } while (Is(Kind::Comma) && (++k_, true));
        if (!Expect(Kind::Close, "«)»")) return false;
      } else {
        return Fail(
            QStringLiteral("se esperaba un operador después de %1 en lugar de %2").arg(c.column, Here()));
      }
    }
    // The index is taken before the condition is appended, so it names the entry added on the next
    // line.
    pieces_.push_back({Piece::Condition, static_cast<int>(conditions_.size())});
    conditions_ << c;
    return true;
  }

  const QList<Lexeme>& lx_;
  QList<StartupCondition>& conditions_;
  std::vector<Piece>& pieces_;
  qsizetype k_ = 0;
  bool topLevelOr_ = false;
  QString motivo_;
};

QString Literal(const StartupValue& v) {
  const QString literal = v.quoted ? rtl::QuotedStr(v.text) : v.text;
  return v.upper ? QStringLiteral("UPPER(%1)").arg(literal) : literal;
}

// The prefix goes inside UPPER and is skipped for a qualified column. With the prefix "R.", a
// negated IN on COD with 1 and 2 gives R.COD NOT IN (1, 2).
QString Rebuilt(const StartupCondition& c, const QString& prefix) {
  const QString qualified = c.column.contains(u'.') ? c.column : prefix + c.column;
  const QString column = c.upperColumn ? QStringLiteral("UPPER(%1)").arg(qualified) : qualified;
  const QString no = c.negated ? QStringLiteral("NOT ") : QString();
  if (c.op == QLatin1String("IS NULL"))
    return column + (c.negated ? QStringLiteral(" IS NOT NULL") : QStringLiteral(" IS NULL"));
  if (c.op == QLatin1String("BETWEEN"))
    return column + u' ' + no + QStringLiteral("BETWEEN ") + Literal(c.values[0]) + QStringLiteral(" AND ") +
           Literal(c.values[1]);
  if (c.op == QLatin1String("IN")) {
    QStringList items;
    for (const StartupValue& v : c.values) items << Literal(v);
    return column + u' ' + no + QStringLiteral("IN (") + items.join(QStringLiteral(", ")) + u')';
  }
  return column + u' ' + no + c.op + u' ' + Literal(c.values[0]);
}

}  // namespace

StartupCriteria::StartupCriteria(const QStringList& tokens) : FTokens(tokens) {
  // Empty tokens carry nothing, so a list made up of them alone counts as no criteria given.
  FTokens.removeAll(QString());
  if (FTokens.isEmpty()) return;
  QList<Lexeme> lexemes;
  FMotivo = Lex(FTokens, lexemes);
  if (FMotivo.isEmpty()) FMotivo = Parser(lexemes, FConditions, FPieces).Read(FTopLevelOr);
  // A failed parse may leave half an expression behind; both lists are emptied together because
  // the pieces index the conditions.
  if (!FMotivo.isEmpty()) {
    FConditions.clear();
    FPieces.clear();
  }
}

void StartupCriteria::Judge(const TDataSet& dataSet) {
  QString motivo = FMotivo;
  for (StartupCondition& c : FConditions) {
    if (!motivo.isEmpty()) break;
    const TField* field = dataSet.FindField(FieldName(c.column));
    // Calculated and lookup fields exist in the dataset but not as columns of the query, so a
    // condition on them is refused.
    if (!field || field->FieldKind() != TFieldKind::fkData) {
      motivo = QStringLiteral("el campo %1 no está en la consulta").arg(c.column);
      break;
    }
    // Each value becomes a literal of its field's type: a number for a numeric field, a text for
    // any other (and for LIKE, which compares texts).
    const bool numero = IsNumericField(field->DataType()) && c.op != QLatin1String("LIKE");
    for (StartupValue& v : c.values) {
      if (numero && !IsNumber(v.text)) {
        motivo = QStringLiteral("el valor '%1' no es un número para el campo %2").arg(v.text, c.column);
        break;
      }
      // The field's type overrides how the host wrote the value: '200' becomes 200 on an integer
      // field, and 200 becomes '200' on a string field.
      v.quoted = !numero;
    }
  }
  FApplies = Given() && motivo.isEmpty();
  FRefusal = Given() && !FApplies
                 ? QStringLiteral("Criterio de inicio no válido: %1 (%2)").arg(FTokens.join(u' '), motivo)
                 : QString();
}

QString StartupCriteria::SqlText(const QString& prefix) const {
  QString text;
  if (!FApplies) return text;
  for (const Piece& p : FPieces) {
    switch (p.kind) {
      case Piece::Condition:
        text += Rebuilt(FConditions[p.condition], prefix);
        break;
      case Piece::And:
        text += QStringLiteral(" AND ");
        break;
      case Piece::Or:
        text += QStringLiteral(" OR ");
        break;
      case Piece::Not:
        text += QStringLiteral("NOT ");
        break;
      case Piece::Open:
        text += u'(';
        break;
      case Piece::Close:
        text += u')';
        break;
    }
  }
  if (text.isEmpty()) return text;
  // The parentheses keep a top-level OR from escaping the query's own conditions: without them X
  // AND A = 1 OR B = 2 would also return rows where X is false.
  return FTopLevelOr ? QStringLiteral(" AND (") + text + u')' : QStringLiteral(" AND ") + text;
}

void StartupCriteria::FillRecord(TDataSet& dataSet) const {
  // With an OR at the top no single equality has to hold, so none can supply a value for the new
  // record.
  if (FTopLevelOr) return;
  for (const StartupCondition& c : FConditions) {
    // An equality joined by AND fixes the field to one value; a range, a list or a pattern does
    // not.
    if (c.op != QLatin1String("=") || !c.topLevel || c.negated) continue;
    TField* field = dataSet.FindField(FieldName(c.column));
    if (!field) continue;
    const StartupValue& v = c.values.front();
    if (v.quoted || IsTextField(field->DataType()))
      field->SetAsString(v.text);
    else
      field->SetAsFloat(v.text.toDouble());
  }
}

}  // namespace brivel::qbe
