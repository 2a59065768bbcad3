#pragma once
// A group statement (EjecutarSQL) as the server reads it, in its parts. Only the forms that the
// framework's group delete and group update produce are read:
//   DELETE [FROM] <table> WHERE <condition>
//   UPDATE <table> SET <column> = <literal or :parameter>, ... WHERE <condition>
// Anything else is refused with the reason. The text is never run as a write: the condition
// chooses the rows through the session's read path and the server writes those rows itself.

#include <QString>
#include <QStringList>
#include <QVariant>
#include <vector>

#include "appserver/core/Catalog.h"

namespace brivel::appserver {

struct GroupAssignment {
  const ColumnDef* column = nullptr;
  QString parameter;  // upper case; empty when the value is a literal
  QVariant literal;   // the literal's text (numbers as written); null for NULL
};

struct GroupStatement {
  // The only parameter a group statement takes: the server time of the group update.
  static constexpr const char* kTimeParameter = "P_ACT_HORA";

  bool remove = false;  // DELETE; otherwise UPDATE
  const TableDef* table = nullptr;
  std::vector<GroupAssignment> assignments;  // UPDATE only, in statement order
  QString condition;                         // the text after WHERE, tokens as the engine reads them
  bool conditionUsesTime = false;            // the condition names :P_ACT_HORA

  // Throws rtl::EDatabaseError with a Spanish message for any other form, an unknown table, a
  // table no group operation changes, and a column that no group update may write.
  static GroupStatement Read(const QString& text, const Catalog& catalog);

  // The statement that chooses the rows: "SELECT <primary key> FROM <table> WHERE <condition>".
  QString KeySelect() const;
  bool UsesTime() const;
};

}  // namespace brivel::appserver
