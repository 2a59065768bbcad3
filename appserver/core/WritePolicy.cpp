/*
 * Holds the list of write rights and answers questions about it. The constant rows are turned once
 * into WriteRule objects, which lookups then search in list order, by provider and table or by
 * table alone. Find and GroupRule return the rule to apply, or nullptr as a refusal; the caller
 * still has to check the operation's flag, the columns through Writes and, where the rule says so,
 * the user's letters.
 */
#include "appserver/core/WritePolicy.h"

namespace brivel::appserver {

namespace {

// Writes upper-cases the column it is asked about and the list is split without trimming, so write
// column names in upper case with no spaces around the commas.
struct Row {
  const char* provider;
  const char* table;
  const char* kinds;    // "I" insert, "M" modify, "D" delete
  const char* columns;  // comma-separated; empty: every unprotected column
  bool letters;
};

// The framework's own tables (notes, reports, merges, the audit log) are written whatever the
// screen's letters say; the screens' data follows the letters. GN_PROGR, shared by every
// company, has no row: the administration keeps it.
constexpr Row kRules[] = {
    {"SPrvdrGnWebse", "GN_WEBSE", "IMD", "", true},
    {"DtsGnEmpre", "GN_EMPRE", "M", "", true},
    {"DtsPGnUsuar", "GN_USUAR", "M", "NOM_USUA,USU_MBOX,PAS_MBOX,ACT_USUA,ACT_HORA,ACT_ESTA", false},
    {"DtsPGnNotas", "GN_NOTAS", "IMD", "", false},
    {"DtsPGnConot", "GN_CONOT", "IMD", "", false},
    {"DtsPGnNfile", "GN_NFILE", "IMD", "", false},
    {"DtsPDRepo", "GN_DREPO", "IMD", "", false},
    {"DtsPCWord", "GN_CWORD", "IMD", "", false},
    {"DtsPGnDgraf", "GN_DGRAF", "IMD", "", false},
    {"*", "GN_LOGBO", "I", "", false},
    {"*", "GN_NOTAS", "IMD", "", false},
    {"*", "GN_CONOT", "IMD", "", false},
    {"*", "GN_NFILE", "IMD", "", false},
    {"*", "GN_DREPO", "IMD", "", false},
    {"*", "GN_DGRAF", "IMD", "", false},
    {"*", "GN_CWORD", "IMD", "", false},
    {"*", "GN_ARBOL", "IMD", "", true},
    {"*", "GN_NIVEL", "IMD", "", true},
    {"*", "GN_ANIVE", "IMD", "", true},
    {"*", "NM_CONTR", "IMD", "", true},
    {"*", "BI_EMPLE", "IMD", "", true},
};

// `kind` points to the flag to test, so one loop serves all three operations. The provider is
// ignored, and the table must be spelled exactly as in the list.
bool AnyRule(const std::vector<WriteRule>& rules, const QString& table, bool WriteRule::*kind) {
  for (const WriteRule& r : rules) {
    if (r.*kind && r.table == table) return true;
  }
  return false;
}

}  // namespace

bool WriteRule::Writes(const TableDef& t, const QString& column) const {
  // Tested before the list, so a hidden column stays unwritable even if a row names it.
  if (t.ProtectionOf(column) == Protection::Hidden) return false;
  if (columns.isEmpty()) return t.HasColumn(column);
  return columns.contains(column.toUpper());
}

// "CSSNSSNNNN" has type "C" and letters "SSNSSNNNN": modify and insert are granted, remove is not.
// A letter missing from a short text counts as no. Type "D" ignores the letters and keeps every
// default of true.
Permissions Permissions::FromTypeText(const QString& typeText) {
  Permissions p;
  const QString type = typeText.left(1).toUpper();
  const QString letters = typeText.mid(1);
  auto yes = [&](int i) { return i < letters.size() && letters[i].toUpper() == QLatin1Char('S'); };
  // Group operations: an auditor has none; other users' group letters only shape the menus.
  if (type == QLatin1String("A")) {
    p.modify = p.insert = p.remove = p.groupUpdate = p.groupDelete = false;
  } else if (type != QLatin1String("D")) {
    p.modify = yes(0);
    p.insert = yes(1);
    p.remove = yes(2);
  }
  return p;
}

const WritePolicy& WritePolicy::Standard() {
  // Built on first use and not changed afterwards, so the pointers Find returns stay valid.
  static const WritePolicy policy = [] {
    WritePolicy w;
    for (const Row& r : kRules) {
      WriteRule rule;
      rule.provider = QString::fromLatin1(r.provider);
      rule.table = QString::fromLatin1(r.table);
      const QString kinds = QString::fromLatin1(r.kinds);
      rule.insert = kinds.contains('I');
      rule.modify = kinds.contains('M');
      rule.remove = kinds.contains('D');
      rule.columns = QString::fromLatin1(r.columns).split(',', Qt::SkipEmptyParts);
      rule.letters = r.letters;
      w.rules_.push_back(rule);
    }
    return w;
  }();
  return policy;
}

// The first matching row wins. "*" rows count only for a generic provider: GN_USUAR has a row for
// DtsPGnUsuar and none for "*", so a generic provider gets nullptr there.
const WriteRule* WritePolicy::Find(const QString& provider, bool genericProvider,
                                   const QString& table) const {
  for (const WriteRule& r : rules_) {
    const bool providerMatches =
        r.provider == provider || (genericProvider && r.provider == QLatin1String("*"));
    if (providerMatches && r.table.compare(table, Qt::CaseInsensitive) == 0) return &r;
  }
  return nullptr;
}

bool WritePolicy::AnyInsert(const QString& table) const {
  return AnyRule(rules_, table, &WriteRule::insert);
}

bool WritePolicy::AnyModify(const QString& table) const {
  return AnyRule(rules_, table, &WriteRule::modify);
}

bool WritePolicy::AnyDelete(const QString& table) const {
  return AnyRule(rules_, table, &WriteRule::remove);
}

const WriteRule* WritePolicy::GroupRule(const TableDef& table, const Providers& providers,
                                        QString* provider) const {
  const ProviderDef* generic = nullptr;
  for (const ProviderDef& p : providers.All()) {
    if (p.mainTable.compare(table.name, Qt::CaseInsensitive) == 0) {
      *provider = p.name;
      // The first provider with this main table settles the matter: if it is read-only or has no
      // row of its own, the answer is nullptr, without falling back to the generic provider or to
      // "*" rows.
      return p.readOnly ? nullptr : Find(p.name, false, table.name);
    }
    // Remembers the first writable provider without a main table, used only when the loop finds no
    // owner of the table.
    if (!generic && p.mainTable.isEmpty() && !p.readOnly) generic = &p;
  }
  *provider = generic ? generic->name : QString();
  return generic ? Find(generic->name, true, table.name) : nullptr;
}

// Provider and table are empty because this rule is handed out directly, not looked up. Its empty
// column list still makes Writes refuse hidden and unknown columns.
const WriteRule& WritePolicy::Server() {
  static const WriteRule everything{QString(), QString(), true, true, true, {}, false};
  return everything;
}

// GroupRule does not make this test, so a group statement needs both answers.
bool WritePolicy::GroupTarget(const TableDef& table) {
  return !table.Directory() && !table.AppendOnly();
}

}  // namespace brivel::appserver
