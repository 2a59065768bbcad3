#pragma once
// Reading and checking client SQL. The server never runs a client text as it comes: it is
// tokenised, checked (one SELECT, known tables and allowed functions only, no DDL, ATTACH,
// PRAGMA or transaction control), and rewritten so that every `:NAME` parameter becomes a bound
// placeholder and every table is seen through the session's scope (granted companies, protected
// columns). The checks are a first line with clear messages: the engine is the judge.

#include <QString>
#include <QStringList>
#include <QVariant>
#include <vector>

#include "appserver/core/Catalog.h"

namespace brivel::appserver {

struct SqlToken {
  enum Kind { Word, String, Number, Param, Symbol };
  Kind kind = Symbol;
  QString text;   // as written (strings with their quotes, parameters without the colon)
  QString upper;  // upper-cased text for words
  bool Is(const char* word) const { return kind == Word && upper == QLatin1String(word); }
  bool IsSymbol(const char* s) const { return kind == Symbol && text == QLatin1String(s); }
};

// Throws rtl::EDatabaseError on an unterminated literal or comment and on quoting forms the
// server does not accept (double-quoted or bracketed names, escape and dollar strings).
std::vector<SqlToken> TokenizeSql(const QString& sql);

// What a session may see.
struct ReadScope {
  bool allCompanies = false;  // in-process trusted use only
  QList<int> companies;       // granted companies
  QString user;               // owner of the owner-only secrets
  // The engine keeps the session to its scope (SQLite views): table names stay as written.
  bool engineScoped = false;
  // False (tests only): the text is still tokenised, bound and rewritten for the scope, but its
  // refusals are skipped, so that the engine alone decides.
  bool textChecks = true;
  // PostgreSQL: the session role cannot read owner-only secrets; brivel_correo gives its own.
  bool secretsByFunction = false;
};

// True when client SQL may call the function (upper-case name).
bool AllowedSqlFunction(const QString& upperName);

// One value to bind: a client parameter by name, or a value the server supplies.
struct Binding {
  QString param;  // empty when `value` is the server's own
  QVariant value;
};

struct SelectColumn {
  QString alias;                    // upper case; empty when the expression gives the name
  const TableDef* table = nullptr;  // set when the item is a plain column or a cast of one
  const ColumnDef* column = nullptr;
  bool plainColumn = false;  // the item is the column itself (updatable when in the main table)
  bool star = false;         // "*" or "Q.*"
  QString castType;          // upper case type name when the item is CAST(... AS type)
  int castSize = 0;
  QString aggregate;  // COUNT, SUM, ... when the item is one
};

struct PreparedStatement {
  QString sql;                          // engine text with positional placeholders
  std::vector<Binding> bindings;        // in placeholder order
  std::vector<const TableDef*> tables;  // tables of the outer FROM, in order
  std::vector<SelectColumn> columns;    // outer select list
};

// A reading request: exactly one SELECT.
PreparedStatement PrepareSelect(const QString& sql, const Catalog& catalog, const ReadScope& scope);

}  // namespace brivel::appserver
