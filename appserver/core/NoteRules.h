#pragma once
// Who may change a note: everyone sees generic notes, but a note, its files (GN_NFILE) and its
// mail rows (GN_CONOT) are written only by the note's author, and a new note's author is the
// session's user. Apply asks here for clear messages; the engines hold the same rule (SQLite
// triggers, PostgreSQL policies), so a write that slips past the check is refused there too.

#include <QSqlDatabase>
#include <QString>
#include <QVariant>

#include "wire/brivel.pb.h"

namespace brivel::appserver {

class NoteRules final {
 public:
  // The values of one row of a note table that the rule reads; `present` false: no such row.
  struct Row {
    bool present = false;
    QVariant forNota;
    QVariant rmtNota;
    QVariant author;  // USU_NOTA, for GN_NOTAS
  };

  NoteRules(QSqlDatabase db, QString user) : db_(std::move(db)), user_(std::move(user)) {}

  static bool Governs(const QString& table);
  // The Spanish refusal of writing `after` over `before` in `table` (insert: no before; delete:
  // no after), or empty when the session's user may.
  QString Refusal(const QString& table, wire::UpdateKind kind, const Row& before, const Row& after) const;

 private:
  bool IsUser(const QVariant& author) const;
  // The author of the note a row belongs to, as the session sees it; null when it is not there.
  QVariant AuthorOf(const Row& row) const;

  QSqlDatabase db_;
  QString user_;
};

}  // namespace brivel::appserver
