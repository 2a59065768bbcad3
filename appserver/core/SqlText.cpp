/*
 * Turns a client's SELECT into the text and bindings the engine will run. TokenizeSql cuts the
 * text into tokens and drops comments, then Analyser checks words, calls and parentheses, finds
 * the table names, describes the outer select list and writes everything again from the tokens.
 * The order matters: the select list is resolved through the tables and aliases found before it,
 * and the writing replaces tables at the positions recorded by that search. Refusals of the
 * tokeniser are unconditional, while those of Analyser depend on the scope's textChecks.
 */
#include "appserver/core/SqlText.h"

#include <QSet>

#include "rtl/Exceptions.h"

namespace brivel::appserver {

namespace {

[[noreturn]] void Refuse(const QString& message) {
  throw rtl::EDatabaseError(message);
}

bool IsIdentStart(QChar c) {
  return c.isLetter() || c == '_';
}
bool IsIdentPart(QChar c) {
  return c.isLetterOrNumber() || c == '_';
}

// Matched against word tokens wherever they stand, so a column with one of these names is refused
// too, while the same word inside a string literal is not. WITH being here means no query can
// introduce a table name of its own through a common table expression.
const QSet<QString>& ForbiddenWords() {
  static const QSet<QString> words = {
      "INSERT",  "UPDATE",   "DELETE",  "MERGE",     "UPSERT", "CREATE",    "DROP",        "ALTER",
      "ATTACH",  "DETACH",   "PRAGMA",  "BEGIN",     "COMMIT", "ROLLBACK",  "SAVEPOINT",   "RELEASE",
      "VACUUM",  "REINDEX",  "ANALYZE", "TRUNCATE",  "GRANT",  "REVOKE",    "COPY",        "LOCK",
      "INTO",    "EXECUTE",  "EXEC",    "CALL",      "DO",     "PREPARE",   "DEALLOCATE",  "LISTEN",
      "NOTIFY",  "UNLISTEN", "LOAD",    "RETURNING", "WITH",   "RECURSIVE", "TRANSACTION", "CHECKPOINT",
      "DISCARD", "RESET",    "SHOW",    "EXPLAIN",
  };
  return words;
}

// Words that may stand before "(" without being a function call.
const QSet<QString>& StructuralWords() {
  // LEFT, RIGHT and DATE are also in AllowedFunctions: here they cover joins and types. A word in
  // this list passes the call check and its parenthesis is not treated as a function's.
  static const QSet<QString> words = {
      "IN",        "EXISTS",  "ANY",       "ALL",    "SOME",    "VALUES", "AS",        "ON",        "USING",
      "AND",       "OR",      "NOT",       "FROM",   "SELECT",  "WHERE",  "JOIN",      "WHEN",      "THEN",
      "ELSE",      "CASE",    "BETWEEN",   "LIKE",   "ILIKE",   "IS",     "NULL",      "DISTINCT",  "UNION",
      "INTERSECT", "EXCEPT",  "HAVING",    "BY",     "LIMIT",   "OFFSET", "SET",       "END",       "ESCAPE",
      "GLOB",      "OVER",    "FILTER",    "CAST",   "VARCHAR", "CHAR",   "CHARACTER", "NUMERIC",   "DECIMAL",
      "INTEGER",   "INT",     "SMALLINT",  "BIGINT", "FLOAT",   "DOUBLE", "REAL",      "TIMESTAMP", "DATE",
      "TEXT",      "VARYING", "PRECISION", "LEFT",   "RIGHT",
  };
  return words;
}

// Functions client SQL may call: aggregates, text, number and date helpers of both engines.
const QSet<QString>& AllowedFunctions() {
  static const QSet<QString> words = {
      "COUNT",   "SUM",      "MAX",      "MIN",     "AVG",       "TOTAL",        "UPPER",       "LOWER",
      "TRIM",    "LTRIM",    "RTRIM",    "SUBSTR",  "SUBSTRING", "LENGTH",       "CHAR_LENGTH", "COALESCE",
      "IFNULL",  "NULLIF",   "ROUND",    "ABS",     "REPLACE",   "CONCAT",       "LPAD",        "RPAD",
      "DATE",    "DATETIME", "STRFTIME", "TO_CHAR", "TO_DATE",   "TO_TIMESTAMP", "TO_NUMBER",   "DATE_TRUNC",
      "EXTRACT", "NOW",      "POSITION", "INSTR",   "GREATEST",  "LEAST",        "FLOOR",       "CEIL",
      "CEILING", "MOD",      "SIGN",     "TRUNC",   "LEFT",      "RIGHT",        "JULIANDAY",   "PRINTF",
      "FORMAT",  "STRPOS",
  };
  return words;
}

// Words that end a FROM list.
const QSet<QString>& FromListEnd() {
  // After one of these a comma no longer announces a table: in "FROM T, U ORDER BY A, B" only the
  // first comma does.
  static const QSet<QString> words = {"WHERE",     "GROUP",  "ORDER",  "HAVING", "LIMIT", "UNION",
                                      "INTERSECT", "WINDOW", "OFFSET", "FETCH",  "SET",   "EXCEPT"};
  return words;
}

// Words that cannot be a table alias.
const QSet<QString>& NotAlias() {
  // Tells "FROM T A" (alias A) from "FROM T WHERE ...". A keyword that can follow a table and is
  // absent here would be taken for its alias, and ScopedSource would then leave the rewritten
  // table without a name.
  static const QSet<QString> words = {"WHERE",  "GROUP",     "ORDER", "HAVING", "LIMIT",   "UNION",
                                      "EXCEPT", "INTERSECT", "ON",    "USING",  "JOIN",    "LEFT",
                                      "RIGHT",  "INNER",     "OUTER", "CROSS",  "NATURAL", "FULL",
                                      "WINDOW", "OFFSET",    "FETCH", "SET",    "AS",      "FOR"};
  return words;
}

// A doubled quote stays inside the literal: 'O''Higgins' is one token. A backslash is an ordinary
// character, which is why TokenizeSql refuses the E and U prefixes.
int SkipString(const QString& s, int i) {
  // i at the opening quote; returns the index after the closing one.
  const int n = s.size();
  ++i;
  while (i < n) {
    if (s[i] == '\'') {
      if (i + 1 < n && s[i + 1] == '\'') {
        i += 2;
        continue;
      }
      return i + 1;
    }
    ++i;
  }
  Refuse(QStringLiteral("Literal sin terminar en la sentencia SQL."));
}

// State of one open parenthesis during FindTables; the bottom frame stands for the statement
// itself.
struct Frame {
  bool function = false;  // parentheses of a function call (FROM inside means EXTRACT/SUBSTRING)
  bool fromList = false;
  bool tableGroup = false;  // "(" where a table was expected: "(T)", "(T JOIN U ON ...)"
};

// One table name to be rewritten. `table` is not null once the site is in sites_, as AddSite
// leaves unknown names out, and depth 0 means the outer FROM.
struct TableSite {
  int token = 0;  // index of the table name
  const TableDef* table = nullptr;
  bool hasAlias = false;
  int depth = 0;
};

// Works on one statement and is used once. It holds the catalog and the scope by reference, so
// both must outlive it; PrepareSelect uses it as a temporary within one expression.
class Analyser {
 public:
  Analyser(const QString& sql, const Catalog& catalog, const ReadScope& scope)
      : tokens_(TokenizeSql(sql)), catalog_(catalog), scope_(scope) {}

  PreparedStatement Select() {
    Common();
    // tokens_[0] exists because Common refuses an empty statement whatever the scope says.
    if (!tokens_[0].Is("SELECT")) Check(QStringLiteral("Este proveedor solo admite consultas SELECT."));
    FindTables();
    PreparedStatement out;
    ParseSelectList(out);
    // Tables of subqueries are rewritten as well, but only those of the outer FROM are reported to
    // the caller.
    for (const TableSite& site : sites_) {
      if (site.depth == 0) out.tables.push_back(site.table);
    }
    Emit(out);
    return out;
  }

 private:
  void Common() {
    // A trailing ";" is tolerated; any other ends the single statement the request may carry.
    while (!tokens_.empty() && tokens_.back().IsSymbol(";")) tokens_.pop_back();
    if (tokens_.empty()) Refuse(QStringLiteral("La sentencia SQL está vacía."));
    const int n = static_cast<int>(tokens_.size());
    int depth = 0;
    // Stopping at the first negative depth keeps ")(" from passing as balanced: the count stays at
    // -1 and fails the test below.
    for (const SqlToken& t : tokens_) {
      if (t.IsSymbol("(")) ++depth;
      if (t.IsSymbol(")") && --depth < 0) break;
    }
    if (depth != 0) Check(QStringLiteral("Los paréntesis de la sentencia SQL no están balanceados."));
    for (int i = 0; i < n; ++i) {
      const SqlToken& t = tokens_[i];
      if (t.IsSymbol(";")) Check(QStringLiteral("Solo se permite una sentencia por solicitud."));
      if (t.kind != SqlToken::Word) continue;
      const bool call = i + 1 < n && tokens_[i + 1].IsSymbol("(");
      if (ForbiddenWords().contains(t.upper) && i > 0 && !(t.upper == "REPLACE" && call)) {
        Check(QStringLiteral("Sentencia no permitida: %1.").arg(t.text));
      }
      // A leading UPDATE or DELETE passes here and is turned away by Select, whose message says
      // that only queries are accepted.
      if (i == 0 && ForbiddenWords().contains(t.upper) && t.upper != "UPDATE" && t.upper != "DELETE") {
        Check(QStringLiteral("Sentencia no permitida: %1.").arg(t.text));
      }
      // Any word right before "(" counts as a call, so a function outside both lists is refused
      // wherever it appears, even inside a subquery.
      if (call && !StructuralWords().contains(t.upper) && !AllowedFunctions().contains(t.upper)) {
        Check(QStringLiteral("Función no permitida: %1.").arg(t.text));
      }
    }
  }

  // True for "EXTRACT(" and false for "IN (" or for a parenthesis that follows a symbol. A
  // subquery passed to a function, as in COALESCE((SELECT ...), 0), has its own inner parenthesis
  // and so its FROM is still seen.
  bool IsFunctionParen(int openIndex) const {
    if (openIndex == 0) return false;
    const SqlToken& prev = tokens_[openIndex - 1];
    return prev.kind == SqlToken::Word && !StructuralWords().contains(prev.upper);
  }

  // Walks the tokens once with a stack of frames. FROM, JOIN and a comma within a FROM list set
  // expectTable, and the next word is then taken as a table name.
  void FindTables(int start = 0) {
    std::vector<Frame> frames(1);
    bool expectTable = false;
    const int n = static_cast<int>(tokens_.size());
    for (int i = start; i < n; ++i) {
      const SqlToken& t = tokens_[i];
      if (t.IsSymbol("(")) {
        Frame f;
        f.function = IsFunctionParen(i);
        // A table in parentheses belongs to the FROM list around it.
        f.tableGroup =
            expectTable && i + 1 < n && !tokens_[i + 1].Is("SELECT") && !tokens_[i + 1].Is("VALUES");
        f.fromList = f.tableGroup;
        frames.push_back(f);
        // Inside a group the next word is again a table; in "(SELECT ..." it is not, and the
        // subquery's own FROM will set the flag.
        expectTable = f.tableGroup;
        continue;
      }
      if (t.IsSymbol(")")) {
        if (frames.size() > 1) frames.pop_back();
        continue;
      }
      Frame& frame = frames.back();
      if (expectTable) {
        expectTable = false;
        if (t.kind == SqlToken::Word) {
          // Parentheses that only group tables do not count as nesting: in "FROM ((T))" there are
          // three frames, so the depth starts at 2 and both groups bring it back to 0. Without
          // this T would be missing from the outer tables and its columns would not be resolved.
          int depth = static_cast<int>(frames.size()) - 1;
          for (size_t f = frames.size() - 1; f > 0 && frames[f].tableGroup; --f) --depth;
          AddSite(i, depth);
          continue;
        }
        // A literal, number or parameter cannot name a table.
        if (t.kind != SqlToken::Symbol) Check(QStringLiteral("Tabla no permitida: %1.").arg(t.text));
      }
      // The FROM of EXTRACT(YEAR FROM F) is part of the call's syntax, and its commas separate
      // arguments; neither announces a table.
      if (frame.function) continue;
      if (t.Is("FROM") || t.Is("JOIN")) {
        frame.fromList = true;
        expectTable = true;
      } else if (t.IsSymbol(",") && frame.fromList) {
        expectTable = true;
      } else if (t.kind == SqlToken::Word && FromListEnd().contains(t.upper)) {
        frame.fromList = false;
      }
    }
  }

  // Records the table name at token i, with its alias when one follows. A name outside the
  // catalog, a qualified one such as "S.T" and a call such as "T(...)" are not recorded.
  void AddSite(int i, int depth) {
    const int n = static_cast<int>(tokens_.size());
    const SqlToken& t = tokens_[i];
    TableSite site;
    site.token = i;
    site.depth = depth;
    site.table = catalog_.Table(t.upper);
    const bool qualified = i + 1 < n && (tokens_[i + 1].IsSymbol(".") || tokens_[i + 1].IsSymbol("("));
    if (qualified || !site.table) {
      // Unchecked, the engine judges the name: it is neither rewritten nor described.
      Check(QStringLiteral("Tabla no permitida: %1.").arg(t.text));
      return;
    }
    if (i + 1 < n) {
      const SqlToken& next = tokens_[i + 1];
      // In "T AS A" the alias is two tokens further on, in "T A" it is the next one. hasAlias is
      // kept at any depth because ScopedSource needs it for subqueries too.
      site.hasAlias = next.Is("AS") || (next.kind == SqlToken::Word && !NotAlias().contains(next.upper));
      const QString alias = next.Is("AS") && i + 2 < n ? tokens_[i + 2].upper : next.upper;
      if (site.hasAlias && depth == 0) aliases_.append({alias, site.table});
    }
    // The table's own name is also accepted as a qualifier, so for "FROM T A" both A.COL and T.COL
    // find T.
    if (depth == 0) aliases_.append({t.upper, site.table});
    sites_.push_back(site);
  }

  // The first match wins, so with the same table twice in the FROM its bare name means the first
  // one.
  const TableDef* TableOfAlias(const QString& alias) const {
    for (const auto& [name, table] : aliases_) {
      if (name == alias) return table;
    }
    return nullptr;
  }

  // A qualifier must name an outer table. Without one, the outer tables are tried in FROM order
  // and the first that has the column gives it. On failure the result is null, though `table` may
  // already be set by a known qualifier.
  const ColumnDef* FindColumn(const QString& qualifier, const QString& name, const TableDef** table) const {
    if (!qualifier.isEmpty()) {
      const TableDef* t = TableOfAlias(qualifier);
      *table = t;
      return t ? t->Column(name) : nullptr;
    }
    for (const TableSite& site : sites_) {
      if (site.depth != 0) continue;
      if (const ColumnDef* c = site.table->Column(name)) {
        *table = site.table;
        return c;
      }
    }
    return nullptr;
  }

  // Resolves a column reference "[Q.]COL" spanning tokens [b, e).
  bool ColumnRef(int b, int e, SelectColumn& col) const {
    if (e - b == 1 && tokens_[b].kind == SqlToken::Word) {
      col.column = FindColumn(QString(), tokens_[b].upper, &col.table);
      return col.column != nullptr;
    }
    if (e - b == 3 && tokens_[b].kind == SqlToken::Word && tokens_[b + 1].IsSymbol(".") &&
        tokens_[b + 2].kind == SqlToken::Word) {
      col.column = FindColumn(tokens_[b].upper, tokens_[b + 2].upper, &col.table);
      return col.column != nullptr;
    }
    return false;
  }

  // Describes the select item in tokens [b, e). The alias is taken off first, by shortening e, so
  // that the forms tested afterwards see only the expression. An item that matches none of them
  // keeps just its alias.
  SelectColumn Describe(int b, int e) const {
    SelectColumn col;
    // Alias: "expr AS name" or "expr name".
    if (e - b >= 2 && tokens_[e - 1].kind == SqlToken::Word && !tokens_[e - 2].IsSymbol(".")) {
      if (tokens_[e - 2].Is("AS")) {
        col.alias = tokens_[e - 1].upper;
        e -= 2;
      } else if (e - b >= 2 && !StructuralWords().contains(tokens_[e - 1].upper)) {
        col.alias = tokens_[e - 1].upper;
        e -= 1;
      }
    }
    if (e - b == 1 && tokens_[b].IsSymbol("*")) {
      col.star = true;
      return col;
    }
    if (e - b == 3 && tokens_[b + 1].IsSymbol(".") && tokens_[b + 2].IsSymbol("*")) {
      col.star = true;
      // Null when the qualifier names no outer table.
      col.table = TableOfAlias(tokens_[b].upper);
      return col;
    }
    if (ColumnRef(b, e, col)) {
      // Set here alone: a cast or a function over a column also fills table and column, but its
      // result is not the column itself.
      col.plainColumn = true;
      return col;
    }
    // CAST(inner AS type[(n)]) as the whole expression.
    if (e - b >= 6 && tokens_[b].Is("CAST") && tokens_[b + 1].IsSymbol("(") && tokens_[e - 1].IsSymbol(")")) {
      int as = -1;
      int depth = 0;
      // Only an AS at the level of the outer CAST counts. In CAST(CAST(A AS INT) AS VARCHAR(10))
      // the first AS is at depth 1 and is skipped, so castType is VARCHAR and castSize 10; the
      // inner part is no bare column, so table and column stay null.
      for (int i = b + 2; i < e - 1; ++i) {
        if (tokens_[i].IsSymbol("(")) ++depth;
        if (tokens_[i].IsSymbol(")")) --depth;
        if (depth == 0 && tokens_[i].Is("AS")) as = i;
      }
      if (as > 0 && as + 1 < e - 1) {
        col.castType = tokens_[as + 1].upper;
        if (as + 3 < e - 1 && tokens_[as + 2].IsSymbol("(") && tokens_[as + 3].kind == SqlToken::Number) {
          col.castSize = tokens_[as + 3].text.toInt();
        }
        SelectColumn inner;
        if (ColumnRef(b + 2, as, inner)) {
          col.table = inner.table;
          col.column = inner.column;
        }
      }
      return col;
    }
    // FUNC(...) as the whole expression: aggregates and helpers keep their first column's type.
    if (e - b >= 3 && tokens_[b].kind == SqlToken::Word && tokens_[b + 1].IsSymbol("(") &&
        tokens_[e - 1].IsSymbol(")")) {
      // Holds the name of whatever function is called, so UPPER lands here just as SUM does.
      col.aggregate = tokens_[b].upper;
      int argEnd = b + 2;
      int depth = 0;
      // Ends the first argument at a comma outside nested parentheses: COALESCE(T.A, 0) is
      // described by T.A, while COUNT(*) finds no column.
      while (argEnd < e - 1 && !(depth == 0 && tokens_[argEnd].IsSymbol(","))) {
        if (tokens_[argEnd].IsSymbol("(")) ++depth;
        if (tokens_[argEnd].IsSymbol(")")) --depth;
        ++argEnd;
      }
      int argBegin = b + 2;
      // COUNT(DISTINCT A) is described by A.
      if (argBegin < argEnd && tokens_[argBegin].Is("DISTINCT")) ++argBegin;
      SelectColumn inner;
      if (ColumnRef(argBegin, argEnd, inner)) {
        col.table = inner.table;
        col.column = inner.column;
      }
    }
    return col;
  }

  // Splits the list at commas outside parentheses and stops at the first FROM at that level, so
  // EXTRACT(YEAR FROM F) does not end it. For a UNION only the first SELECT is described.
  void ParseSelectList(PreparedStatement& out) const {
    const int n = static_cast<int>(tokens_.size());
    int i = 1;
    if (i < n && (tokens_[i].Is("DISTINCT") || tokens_[i].Is("ALL"))) ++i;
    int begin = i;
    int depth = 0;
    for (; i < n; ++i) {
      const SqlToken& t = tokens_[i];
      if (t.IsSymbol("(")) ++depth;
      if (t.IsSymbol(")")) --depth;
      if (depth != 0) continue;
      if (t.IsSymbol(",") || t.Is("FROM")) {
        if (i > begin) out.columns.push_back(Describe(begin, i));
        begin = i + 1;
        if (t.Is("FROM")) return;
      }
    }
    // A SELECT without FROM reaches this point with its last item still open.
    if (n > begin) out.columns.push_back(Describe(begin, n));
  }

  // Gives the text that stands in for a table name. For a company-scoped table T without alias or
  // protected columns, and granted companies 1 and 3, it is "(SELECT * FROM T WHERE COD_EMPR IN
  // (1, 3)) T". A table that needs neither filter nor protection keeps its plain name.
  QString ScopedSource(const TableSite& site, std::vector<Binding>& bindings) const {
    const TableDef& table = *site.table;
    if (scope_.engineScoped) return table.name;
    // allCompanies lifts the company filter only; protected columns are still masked.
    const bool scoped = table.CompanyScoped() && !scope_.allCompanies;
    bool protectedColumns = false;
    for (const ColumnDef& c : table.columns)
      protectedColumns |= table.ProtectionOf(c.name) != Protection::None;
    if (!scoped && !protectedColumns) return table.name;
    QString columns = QStringLiteral("*");
    // One protected column is enough to require the full list, since "*" would return its real
    // value.
    if (protectedColumns) {
      QStringList list;
      for (const ColumnDef& c : table.columns) {
        switch (table.ProtectionOf(c.name)) {
          case Protection::None:
            list << c.name;
            break;
          case Protection::Hidden:
            // The column stays in the result as NULL, so queries that name it still run.
            list << QStringLiteral("NULL AS %1").arg(c.name);
            break;
          case Protection::OwnerSecret:
            if (scope_.secretsByFunction) {
              list << QStringLiteral("brivel_correo(COD_USUA) AS %1").arg(c.name);
              break;
            }
            // Rows of other users give NULL, as the CASE has no ELSE.
            list << QStringLiteral("CASE WHEN COD_USUA = ? THEN %1 END AS %1").arg(c.name);
            // Pushed once for each "?" just written. Emit passes its own bindings here while it
            // goes from left to right, so this value lands between the client parameters before
            // and after the table.
            bindings.push_back({QString(), scope_.user});
            break;
        }
      }
      columns = list.join(", ");
    }
    QString where;
    if (scoped) where = QStringLiteral(" WHERE ") + CompanyCondition();
    QString text = QStringLiteral("(SELECT %1 FROM %2%3)").arg(columns, table.name, where);
    // Gives the subquery the name of the table it replaces, so T.COL still resolves. With an alias
    // in the statement, that alias follows as the next tokens and a second name would break the
    // syntax.
    if (!site.hasAlias) text += ' ' + table.name;
    return text;
  }

  QString CompanyCondition() const {
    // A user without companies gets no rows; an empty "IN ()" is not standard SQL.
    if (scope_.companies.isEmpty()) return QStringLiteral("1 = 0");
    QStringList codes;
    // The codes are integers, so they are written into the text and need no placeholder.
    for (int c : scope_.companies) codes << QString::number(c);
    return QStringLiteral("COD_EMPR IN (%1)").arg(codes.join(", "));
  }

  // Writes the engine text: placeholders for parameters, scoped sources for tables.
  void Emit(PreparedStatement& out) const {
    QString sql;
    const int n = static_cast<int>(tokens_.size());
    // One cursor is enough because FindTables recorded the sites in token order.
    size_t nextSite = 0;
    // Tokens are joined by a space unless glued, so words once separated by a comment do not run
    // together.
    auto append = [&sql](const QString& piece, bool glue) {
      if (!sql.isEmpty() && !glue) sql += ' ';
      sql += piece;
    };
    for (int i = 0; i < n; ++i) {
      const SqlToken& t = tokens_[i];
      const bool glue = t.IsSymbol(".") || (i > 0 && tokens_[i - 1].IsSymbol("."));
      if (nextSite < sites_.size() && sites_[nextSite].token == i) {
        append(ScopedSource(sites_[nextSite], out.bindings), glue);
        ++nextSite;
        continue;
      }
      if (t.kind == SqlToken::Param) {
        append(QStringLiteral("?"), glue);
        // A parameter used twice gets two placeholders and two entries with the same name. Its
        // value is left null here, to be supplied by name.
        out.bindings.push_back({t.upper, QVariant()});
        continue;
      }
      // Words go out in upper case, aliases included; literals keep their text as written.
      append(t.kind == SqlToken::Word ? t.upper : t.text, glue);
    }
    out.sql = sql;
  }

  // A refusal of the text checks; with them switched off the engine alone decides.
  void Check(const QString& message) const {
    // May return, so callers must leave the state usable after it: AddSite, for one, returns
    // without recording the name.
    if (scope_.textChecks) Refuse(message);
  }

  std::vector<SqlToken> tokens_;
  const Catalog& catalog_;
  const ReadScope& scope_;
  std::vector<TableSite> sites_;
  QList<QPair<QString, const TableDef*>> aliases_;
};

}  // namespace

bool AllowedSqlFunction(const QString& upperName) {
  return AllowedFunctions().contains(upperName);
}

// Each token is taken by its first character. Comments leave no token, so the engine does not
// receive them.
std::vector<SqlToken> TokenizeSql(const QString& s) {
  std::vector<SqlToken> out;
  const int n = s.size();
  int i = 0;
  while (i < n) {
    const QChar c = s[i];
    if (c.isSpace()) {
      ++i;
      continue;
    }
    if (c == '-' && i + 1 < n && s[i + 1] == '-') {
      while (i < n && s[i] != '\n') ++i;
      continue;
    }
    if (c == '/' && i + 1 < n && s[i + 1] == '*') {
      const int end = s.indexOf(QStringLiteral("*/"), i + 2);
      if (end < 0) Refuse(QStringLiteral("Comentario sin terminar en la sentencia SQL."));
      i = end + 2;
      continue;
    }
    SqlToken t;
    if (c == '\'') {
      const int end = SkipString(s, i);
      t.kind = SqlToken::String;
      t.text = s.mid(i, end - i);
      i = end;
    } else if (IsIdentStart(c)) {
      int j = i + 1;
      while (j < n && IsIdentPart(s[j])) ++j;
      t.kind = SqlToken::Word;
      t.text = s.mid(i, j - i);
      t.upper = t.text.toUpper();
      // Escape-string and Unicode-string prefixes read backslashes differently on some engines.
      if (j < n && (s[j] == '\'' || s[j] == '&') && (t.upper == "E" || t.upper == "U")) {
        Refuse(QStringLiteral("Forma de literal no permitida en la sentencia SQL."));
      }
      i = j;
    } else if (c.isDigit() || (c == '.' && i + 1 < n && s[i + 1].isDigit())) {
      int j = i;
      while (j < n && (s[j].isDigit() || s[j] == '.')) ++j;
      // The exponent is taken only with a digit behind it: "1e-3" is one number, while "1e" stops
      // before the letter and is refused below, like "12AB".
      if (j < n && (s[j] == 'e' || s[j] == 'E')) {
        int k = j + 1;
        if (k < n && (s[k] == '+' || s[k] == '-')) ++k;
        if (k < n && s[k].isDigit()) {
          j = k;
          while (j < n && s[j].isDigit()) ++j;
        }
      }
      if (j < n && IsIdentStart(s[j])) Refuse(QStringLiteral("Número mal formado en la sentencia SQL."));
      t.kind = SqlToken::Number;
      t.text = s.mid(i, j - i);
      i = j;
    } else if (c == ':' && i + 1 < n && IsIdentStart(s[i + 1])) {
      // "::" does not get here, as a letter or underscore must follow the colon; it is matched as
      // a pair below, so "A::INT" holds no parameter named INT.
      int j = i + 2;
      while (j < n && IsIdentPart(s[j])) ++j;
      t.kind = SqlToken::Param;
      t.text = s.mid(i + 1, j - i - 1);
      t.upper = t.text.toUpper();
      i = j;
    } else {
      static const char* const kPairs[] = {"<=", ">=", "<>", "!=", "||", "::", "=="};
      t.kind = SqlToken::Symbol;
      // Pairs are tried before single characters: "<=" cut in two would be written by Emit as "<
      // =".
      for (const char* p : kPairs) {
        if (s.mid(i, 2) == QLatin1String(p)) t.text = QString::fromLatin1(p);
      }
      if (t.text.isEmpty()) {
        // Whatever is not listed is refused. That includes "?", which would shift the positional
        // placeholders, and "$", which opens dollar-quoted strings in PostgreSQL.
        static const QString kSingles = QStringLiteral("(),.;+-*/%=<>|");
        if (!kSingles.contains(c)) {
          if (c == '"' || c == '[' || c == '`') {
            Refuse(QStringLiteral("Nombres entre comillas no permitidos en la sentencia SQL."));
          }
          Refuse(QStringLiteral("Carácter no permitido en la sentencia SQL: %1").arg(c));
        }
        t.text = c;
      }
      // Moves on by one or two characters, according to the symbol found.
      i += t.text.size();
    }
    out.push_back(std::move(t));
  }
  return out;
}

PreparedStatement PrepareSelect(const QString& sql, const Catalog& catalog, const ReadScope& scope) {
  return Analyser(sql, catalog, scope).Select();
}

}  // namespace brivel::appserver
