/*
 * Turns criteria tokens into a list of simple comparisons in two steps: Lex cuts the tokens into
 * lexemes and Parse reads those against a fixed grammar. The constructor runs both once, and a
 * failure in either leaves no condition at all. Judge has to run before Applies() or Refusal() is
 * asked, because FApplies starts false and only Judge sets it. SqlText and FillRecord walk the
 * same condition list, one towards the query and one towards a record.
 */
#include "qbe/StartupCriteria.h"

#include <QRegularExpression>

#include "platform/db/TDataSet.h"
#include "platform/db/TField.h"
#include "rtl/StringUtils.h"

namespace brivel::qbe {

namespace {

enum class Kind { Word, Text, Op, Open, Close };

struct Lexeme {
  Kind kind;
  QString text;
};

bool IsWordChar(QChar c) {
  return c.isLetterOrNumber() || c == u'_' || c == u'.';
}

// The lexemes of the tokens; a quoted text may run over several tokens (they were split at its
// blanks) and a token with blanks is a double-quoted text. False for a character that belongs to
// no lexeme or an unclosed quote.
bool Lex(const QStringList& tokens, QList<Lexeme>& out) {
  QString text;
  bool inText = false;
  for (const QString& token : tokens) {
    if (!inText && token.contains(u' ')) {
      out << Lexeme{Kind::Text, token};
      continue;
    }
    // The split took a blank out between two tokens, so it is put back: 'A B' arrives as 'A and B'
    // and ends as the one text A B.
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
          // A doubled quote inside a text stands for one quote, so 'O''N' yields O'N and both
          // characters are skipped.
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
      } else if (c == u'(' || c == u')') {
        out << Lexeme{c == u'(' ? Kind::Open : Kind::Close, QString(c)};
        ++i;
      } else if (c == u'=' || c == u'<' || c == u'>' || c == u'!') {
        QString op(c);
        // A second character joins only in <=, >=, != and <>. The input == stays two lexemes, and
        // Parse then refuses the second one as a value.
        if (c != u'=' && i + 1 < n && (token.at(i + 1) == u'=' || (c == u'<' && token.at(i + 1) == u'>')))
          op += token.at(++i);
        out << Lexeme{Kind::Op, op};
        // Outside a text, a sign starts a word only right before a digit: -5 is one word, while a
        // lone minus makes Lex fail.
        ++i;
      } else if (IsWordChar(c) || ((c == u'-' || c == u'+') && i + 1 < n && token.at(i + 1).isDigit())) {
        qsizetype j = i + 1;
        while (j < n && IsWordChar(token.at(j))) ++j;
        out << Lexeme{Kind::Word, token.mid(i, j - i)};
        i = j;
      } else {
        return false;
      }
    }
  }
  return !inText;
}

bool IsColumn(const QString& text) {
  static const QRegularExpression column(
      QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*(\\.[A-Za-z_][A-Za-z0-9_]*)?$"));
  return column.match(text).hasMatch();
}

bool IsNumber(const QString& text) {
  static const QRegularExpression number(QStringLiteral("^[-+]?[0-9]+(\\.[0-9]+)?$"));
  return number.match(text).hasMatch();
}

bool IsOperator(const QString& op) {
  static const QStringList ops{"=", "<>", "!=", "<", ">", "<=", ">="};
  return ops.contains(op);
}

// Without a dot lastIndexOf gives -1, so mid(0) returns the whole name; for T.COD it gives 1 and
// the result is COD.
QString FieldName(const QString& column) {
  return column.mid(column.lastIndexOf(u'.') + 1);
}

bool IsTextField(TFieldType type) {
  return type == TFieldType::ftString || type == TFieldType::ftFixedChar ||
         type == TFieldType::ftWideString || type == TFieldType::ftMemo;
}

// The conditions of the lexemes, or false when they are not conditions joined by AND.
bool Parse(const QList<Lexeme>& lx, QList<StartupCondition>& conditions) {
  const qsizetype n = lx.size();
  qsizetype k = 0;
  auto word = [&](const char* w) {
    return k < n && lx[k].kind == Kind::Word &&
           lx[k].text.compare(QLatin1String(w), Qt::CaseInsensitive) == 0;
  };
  auto is = [&](Kind kind) { return k < n && lx[k].kind == kind; };
  // Consumes UPPER and its bracket together or nothing at all, so a plain column of that name
  // still reads as a column. The caller has to match the closing bracket.
  auto upperOpen = [&] {
    if (!word("UPPER") || k + 1 >= n || lx[k + 1].kind != Kind::Open) return false;
    k += 2;
    return true;
  };
  // A leading AND is optional, but a trailing one fails: the loop comes round with k == n and
  // finds no column.
  if (word("AND")) ++k;
  while (true) {
    StartupCondition c;
    c.upperColumn = upperOpen();
    if (!is(Kind::Word) || !IsColumn(lx[k].text)) return false;
    c.column = lx[k++].text;
    if (c.upperColumn && !is(Kind::Close)) return false;
    if (c.upperColumn) ++k;
    if (is(Kind::Op) && IsOperator(lx[k].text))
      c.op = lx[k].text;
    else if (word("LIKE"))
      c.op = QStringLiteral("LIKE");
    else
      return false;
    ++k;
    c.upperValue = upperOpen();
    if (is(Kind::Text)) {
      c.text = true;
    } else if (is(Kind::Word)) {
      // A word that is no plain decimal counts as text, so SqlText quotes X but leaves 200 bare.
      c.text = !IsNumber(lx[k].text);
    } else {
      return false;
    }
    c.value = lx[k++].text;
    if (c.upperValue && !is(Kind::Close)) return false;
    if (c.upperValue) ++k;
    conditions << c;
    if (k == n) return true;
    if (!word("AND")) return false;
    ++k;
  }
}

}  // namespace

StartupCriteria::StartupCriteria(const QStringList& tokens) : FTokens(tokens) {
  FTokens.removeAll(QString());
  QList<Lexeme> lexemes;
  FRead = !FTokens.isEmpty() && Lex(FTokens, lexemes) && Parse(lexemes, FConditions);
  // Parse may have appended conditions before it met the error, so those are dropped.
  if (!FRead) FConditions.clear();
}

void StartupCriteria::Judge(const TDataSet& dataSet) {
  FApplies = FRead;
  for (const StartupCondition& c : FConditions) {
    const TField* field = dataSet.FindField(FieldName(c.column));
    // One missing or non-data field refuses the whole criteria, and the null test has to precede
    // FieldKind().
    FApplies = FApplies && field && field->FieldKind() == TFieldKind::fkData;
  }
  FRefusal = Given() && !FApplies ? QStringLiteral("Criterio de inicio no válido: %1").arg(FTokens.join(u' '))
                                  : QString();
}

QString StartupCriteria::SqlText(const QString& prefix) const {
  QString sql;
  for (const StartupCondition& c : FConditions) {
    const QString column = c.column.contains(u'.') ? c.column : prefix + c.column;
    const QString value = c.text ? rtl::QuotedStr(c.value) : c.value;
    sql += QStringLiteral(" AND ") + (c.upperColumn ? QStringLiteral("UPPER(%1)").arg(column) : column) +
           u' ' + c.op + u' ' + (c.upperValue ? QStringLiteral("UPPER(%1)").arg(value) : value);
  }
  return sql;
}

void StartupCriteria::FillRecord(TDataSet& dataSet) const {
  for (const StartupCondition& c : FConditions) {
    // Only an equality names a single value that a field could take.
    if (c.op != QLatin1String("=")) continue;
    TField* field = dataSet.FindField(FieldName(c.column));
    if (!field) continue;
    // The field's type decides too: 007 reads as a number, but a string field must receive it with
    // its zeros.
    if (c.text || IsTextField(field->DataType()))
      field->SetAsString(c.value);
    else
      field->SetAsFloat(c.value.toDouble());
  }
}

}  // namespace brivel::qbe
