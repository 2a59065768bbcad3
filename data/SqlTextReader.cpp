/*
 * Splits a SELECT statement into its clauses with a small scanner, not a full parser. The text is
 * first cleaned of comments without changing its length, then cut into top-level tokens, and
 * Reader looks for clause keywords among those tokens. Each part is a slice of the cleaned text
 * from its first token to its last. SelectItemExpression applies the same two steps to a single
 * select item.
 */
#include "data/SqlTextReader.h"

#include <vector>

namespace brivel {

namespace {

// Index just past the literal or quoted name that starts at `i` ('...' and "..." double their
// quote to hold one; [...] does not). An unclosed one runs to the end.
qsizetype SkipQuoted(const QString& s, qsizetype i) {
  const QChar open = s.at(i);
  const QChar close = open == u'[' ? QChar(u']') : open;
  for (++i; i < s.size(); ++i) {
    if (s.at(i) != close) continue;
    // A doubled quote stands for one quote inside the text, so both are stepped over: in 'it''s'
    // the scan passes the pair and ends after the last quote.
    if (close != u']' && i + 1 < s.size() && s.at(i + 1) == close) {
      ++i;
      continue;
    }
    return i + 1;
  }
  return s.size();
}

bool IsQuote(QChar c) {
  return c == u'\'' || c == u'"' || c == u'[';
}

// The text with every comment, tab, line break and other blank-like character outside literals
// turned into a blank. It keeps the original's length, so positions match.
QString Cleaned(const QString& sql) {
  QString out = sql;
  const qsizetype n = sql.size();
  qsizetype i = 0;
  while (i < n) {
    const QChar c = sql.at(i);
    if (IsQuote(c)) {
      i = SkipQuoted(sql, i);
    } else if (c == u'-' && i + 1 < n && sql.at(i + 1) == u'-') {
      for (; i < n && sql.at(i) != u'\n'; ++i) out[i] = u' ';
    } else if (c == u'/' && i + 1 < n && sql.at(i + 1) == u'*') {
      const qsizetype close = sql.indexOf(QLatin1String("*/"), i + 2);
      const qsizetype stop = close < 0 ? n : close + 2;
      for (; i < stop; ++i) out[i] = u' ';
    } else {
      if (c.isSpace() || c.isNull()) out[i] = u' ';
      ++i;
    }
  }
  return out;
}

enum class Kind { Word, Quoted, Group, Punct };

struct Token {
  Kind kind;
  qsizetype start;
  qsizetype end;
};

bool IsWordChar(QChar c) {
  // The dot counts as part of a word, so dbo.GN_LGPAV or A.COD_EMPL comes out as a single token.
  return c.isLetterOrNumber() || c == u'_' || c == u'$' || c == u'#' || c == u'@' || c == u'.';
}

// Index just past the parenthesised group that starts at `i`.
qsizetype SkipGroup(const QString& s, qsizetype i) {
  int depth = 0;
  while (i < s.size()) {
    const QChar c = s.at(i);
    // Parentheses inside quotes must not count, or a literal such as ')' would close the group
    // early.
    if (IsQuote(c)) {
      i = SkipQuoted(s, i);
      continue;
    }
    if (c == u'(') ++depth;
    if (c == u')' && --depth == 0) return i + 1;
    ++i;
  }
  return s.size();
}

// The top-level tokens of a cleaned text: a parenthesised group is one token.
std::vector<Token> Tokens(const QString& s) {
  std::vector<Token> tokens;
  qsizetype i = 0;
  while (i < s.size()) {
    const QChar c = s.at(i);
    if (c == u' ') {
      ++i;
      continue;
    }
    const qsizetype start = i;
    Kind kind = Kind::Punct;
    if (IsQuote(c)) {
      kind = Kind::Quoted;
      i = SkipQuoted(s, i);
    } else if (c == u'(') {
      kind = Kind::Group;
      i = SkipGroup(s, i);
    } else if (IsWordChar(c)) {
      kind = Kind::Word;
      while (i < s.size() && IsWordChar(s.at(i))) ++i;
    } else {
      ++i;
    }
    tokens.push_back({kind, start, i});
  }
  return tokens;
}

class Reader {
 public:
  explicit Reader(const QString& sql) : S(Cleaned(sql)), T(Tokens(S)) {}

  SqlText Read() {
    SqlText r;
    if (T.empty() || !Is(0, "SELECT")) return r;
    r.isSelect = true;
    size_t k = 1;
    if (Is(k, "DISTINCT")) {
      r.distinct = true;
      ++k;
    } else if (Is(k, "ALL")) {
      ++k;
    }
    // Has to run before the lines below: it fills clauses and stop, which bound the select list
    // and every clause.
    FindClauses(k, r.compound);
    // In "SELECT A, B FROM T" the tokens are SELECT, A, comma, B, FROM, T; the list runs from
    // token 1 up to token 4, and Split yields [1, 2) and [3, 4).
    const size_t listEnd = clauses.empty() ? Stop() : clauses.front().keyword;
    for (const auto& [first, last] : Split(k, listEnd)) r.selectItems << Text(first, last);
    for (size_t c = 0; c < clauses.size(); ++c) {
      const size_t end = c + 1 < clauses.size() ? clauses[c + 1].keyword : Stop();
      // A keyword with nothing after it has content equal to end, and Text must not be called on
      // an empty range.
      const QString text = end > clauses[c].content ? Text(clauses[c].content, end) : QString();
      switch (clauses[c].id) {
        case From:
          r.from = text;
          ReadTables(clauses[c].content, end, r.tables);
          break;
        case Where:
          r.where = text;
          r.hasWhere = true;
          break;
        case GroupBy:
          r.groupBy = text;
          break;
        case Having:
          r.having = text;
          break;
        case OrderBy:
          r.orderBy = text;
          break;
      }
    }
    if (!r.tables.isEmpty()) {
      r.mainTable = r.tables.front().name;
      r.alias = r.tables.front().alias;
    }
    r.severalTables = r.tables.size() > 1;
    return r;
  }

 private:
  enum ClauseId { From, Where, GroupBy, Having, OrderBy };
  struct Clause {
    ClauseId id;
    size_t keyword;  // token index of the keyword
    size_t content;  // token index of the clause's first token
  };

  // The bounds check lets callers test k + 1 at the end of the text. Only Word tokens match, so a
  // column written [FROM] is not taken for the keyword.
  bool Is(size_t k, const char* word) const {
    return k < T.size() && T[k].kind == Kind::Word &&
           QStringView(S)
                   .mid(T[k].start, T[k].end - T[k].start)
                   .compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
  }
  bool IsPunct(size_t k, QChar c) const {
    return k < T.size() && T[k].kind == Kind::Punct && S.at(T[k].start) == c;
  }
  QString Text(size_t first, size_t end) const {
    return S.mid(T[first].start, T[end - 1].end - T[first].start).trimmed();
  }
  QString Word(size_t k) const { return S.mid(T[k].start, T[k].end - T[k].start); }
  size_t Stop() const { return stop; }

  // The clauses of the top-level SELECT in the order they appear, each once; a set operator ends it.
  void FindClauses(size_t k, bool& compound) {
    stop = T.size();
    bool seen[5] = {};
    auto add = [&](ClauseId id, size_t keyword, size_t content) {
      if (seen[id]) return;
      seen[id] = true;
      clauses.push_back({id, keyword, content});
    };
    for (; k < T.size(); ++k) {
      if (Is(k, "UNION") || Is(k, "INTERSECT") || Is(k, "EXCEPT")) {
        // Tokens from here on belong to the next SELECT, so "SELECT A FROM T UNION SELECT B FROM U
        // ORDER BY 1" gives an empty orderBy.
        compound = true;
        stop = k;
        return;
      }
      if (Is(k, "FROM"))
        add(From, k, k + 1);
      else if (Is(k, "WHERE"))
        add(Where, k, k + 1);
      else if (Is(k, "HAVING"))
        add(Having, k, k + 1);
      else if (Is(k, "GROUP") && Is(k + 1, "BY"))
        add(GroupBy, k, k + 2);
      else if (Is(k, "ORDER") && Is(k + 1, "BY"))
        add(OrderBy, k, k + 2);
    }
  }

  // Token ranges between the top-level commas of [first, end).
  std::vector<std::pair<size_t, size_t>> Split(size_t first, size_t end) const {
    std::vector<std::pair<size_t, size_t>> items;
    size_t start = first;
    // The pass with k equal to end closes the last item as a comma would, without reading a token
    // there. Empty items are dropped.
    for (size_t k = first; k <= end; ++k) {
      if (k < end && !IsPunct(k, u',')) continue;
      if (k > start) items.emplace_back(start, k);
      start = k + 1;
    }
    return items;
  }

  bool IsJoinWord(size_t k) const {
    for (const char* w :
         {"JOIN", "INNER", "LEFT", "RIGHT", "FULL", "OUTER", "CROSS", "NATURAL", "ON", "USING"})
      if (Is(k, w)) return true;
    return false;
  }

  // One table per comma-separated item and per JOIN: its first token names it, an optional AS and
  // a plain word after it give the alias.
  void ReadTables(size_t first, size_t end, QList<SqlTable>& tables) const {
    auto readItem = [&](size_t k, size_t itemEnd) {
      while (k < itemEnd && IsJoinWord(k)) ++k;
      if (k >= itemEnd) return;
      SqlTable table;
      if (T[k].kind != Kind::Group) table.name = Word(k);
      size_t a = k + 1;
      if (Is(a, "AS")) ++a;
      const bool nameLike =
          a < itemEnd && (T[a].kind == Kind::Word || (T[a].kind == Kind::Quoted && S.at(T[a].start) == u'"'));
      // Join words are refused so that "GN_LGPAV LEFT JOIN" does not get LEFT as its alias, and
      // WITH so that a table hint is not read as one.
      if (nameLike && !IsJoinWord(a) && !Is(a, "WITH")) table.alias = Word(a);
      tables << table;
    };
    size_t start = first;
    for (size_t k = first; k <= end; ++k) {
      // A comma and JOIN both end an item. In "GN_LGPAV A LEFT JOIN GN_LOGBO B ON ..." the first
      // item is GN_LGPAV A LEFT, giving alias A; the second starts at GN_LOGBO, gives alias B and
      // ignores the condition.
      if (k < end && !IsPunct(k, u',') && !Is(k, "JOIN")) continue;
      readItem(start, k);
      start = k + 1;
    }
  }

  // S must stay declared before T: members are initialised in declaration order, and T is built
  // from S.
  const QString S;
  const std::vector<Token> T;
  std::vector<Clause> clauses;
  size_t stop = 0;
};

// The name without quotes and schema.
QString BareName(const QString& name) {
  QString bare = name.mid(name.lastIndexOf(u'.') + 1);
  if (bare.size() >= 2 && IsQuote(bare.front())) bare = bare.mid(1, bare.size() - 2);
  return bare;
}

}  // namespace

// Subqueries are passed over, having no name. The first match decides, so a table joined to itself
// gives the alias of its first appearance.
QString SqlText::AliasOf(const QString& table) const {
  for (const SqlTable& t : tables)
    if (!t.name.isEmpty() && BareName(t.name).compare(BareName(table), Qt::CaseInsensitive) == 0)
      return t.alias;
  return {};
}

QString SqlText::Head() const {
  QString head = QStringLiteral("SELECT ") + (distinct ? QStringLiteral("DISTINCT ") : QString()) +
                 selectItems.join(QStringLiteral(", "));
  if (!from.isEmpty()) head += QStringLiteral(" FROM ") + from;
  return head;
}

SqlText ReadSqlText(const QString& sql) {
  return Reader(sql).Read();
}

// Works from the last two tokens alone. For "B.NOM_EMPL AS NOMBRE" the one before last is AS, so
// the text is cut there; "SUM(X) TOTAL" has no AS and is cut at TOTAL.
QString SelectItemExpression(const QString& item) {
  const QString s = Cleaned(item);
  const std::vector<Token> t = Tokens(s);
  if (t.size() < 2) return s.trimmed();
  const Token& last = t.back();
  const Token& before = t[t.size() - 2];
  const QString lastWord = s.mid(last.start, last.end - last.start);
  const bool named = last.kind == Kind::Word || (last.kind == Kind::Quoted && s.at(last.start) == u'"');
  // A final END closes a CASE expression and is not an alias.
  if (!named || lastWord.compare(QLatin1String("END"), Qt::CaseInsensitive) == 0) return s.trimmed();
  const QString beforeWord = s.mid(before.start, before.end - before.start);
  if (before.kind == Kind::Word && beforeWord.compare(QLatin1String("AS"), Qt::CaseInsensitive) == 0)
    return s.left(before.start).trimmed();
  // After an operator the last word is an operand: "A + B" stays whole.
  if (before.kind == Kind::Punct) return s.trimmed();
  return s.left(last.start).trimmed();
}

}  // namespace brivel
