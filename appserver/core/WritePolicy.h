#pragma once
// Which provider may insert, modify or delete which table and columns, and whether the user's
// permission letters (modify, insert, delete of the login) govern it. The one list of write
// rights of the server: apply and the group statements consult it for every write, the SQLite
// authorizer lets a write through only for the rule in force, and the PostgreSQL session role is
// granted the union of the rules' rights per operation. To let a provider write a table, add a
// row to the list in WritePolicy.cpp.

#include <QString>
#include <QStringList>
#include <vector>

#include "appserver/core/Catalog.h"
#include "appserver/core/Providers.h"

namespace brivel::appserver {

struct WriteRule {
  QString provider;  // "*": every provider without a main table (the generic ones)
  QString table;
  bool insert = false;
  bool modify = false;
  bool remove = false;
  QStringList columns;   // writable columns; empty: every column that is not protected
  bool letters = false;  // the permission letters of the session's company apply

  // True when the rule lets `column` of `table` be written.
  bool Writes(const TableDef& table, const QString& column) const;
};

// The permission letters of one company grant (login type letter and the nine letters).
struct Permissions {
  bool modify = true;
  bool insert = true;
  bool remove = true;
  bool groupUpdate = true;
  bool groupDelete = true;
  // From the type letter and letters as GN_UEMPR keeps them ("C" + "SSNSSNNNN").
  static Permissions FromTypeText(const QString& typeText);
};

class WritePolicy final {
 public:
  static const WritePolicy& Standard();
  // The rule of a provider for a table; nullptr: the provider may not write it.
  const WriteRule* Find(const QString& provider, bool genericProvider, const QString& table) const;
  // Whether some rule inserts, modifies, deletes rows of `table`: the engine grants per operation.
  bool AnyInsert(const QString& table) const;
  bool AnyModify(const QString& table) const;
  bool AnyDelete(const QString& table) const;
  // Tables a group operation (EjecutarSQL) may change at all.
  static bool GroupTarget(const TableDef& table);
  // The rule a group statement on `table` runs under, and in `provider` whose rule it is: the
  // provider whose main table it is (the screen that shows the table), else the generic one.
  // nullptr: no rule lets a group statement write the table.
  const WriteRule* GroupRule(const TableDef& table, const Providers& providers, QString* provider) const;
  // In-process trusted use: every table, as the server itself.
  static const WriteRule& Server();

 private:
  std::vector<WriteRule> rules_;
};

}  // namespace brivel::appserver
