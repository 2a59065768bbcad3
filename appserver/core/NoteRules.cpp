/*
 * Decides whether the session's user may write a note or a row attached to one. Refusal looks at
 * the row being replaced first, through the author stored in the database, and then at the new
 * values. An empty answer means no objection, which includes the case where the old row's note
 * cannot be found.
 */
#include "appserver/core/NoteRules.h"

#include <QSqlQuery>

namespace brivel::appserver {

namespace {

const QString kNotes = QStringLiteral("GN_NOTAS");

}  // namespace

bool NoteRules::Governs(const QString& table) {
  return table == kNotes || table == QLatin1String("GN_NFILE") || table == QLatin1String("GN_CONOT");
}

// A null author matches nobody; otherwise outer spaces and case are ignored, so " ana " is the
// user "ANA".
bool NoteRules::IsUser(const QVariant& author) const {
  return !author.isNull() && author.toString().trimmed().compare(user_, Qt::CaseInsensitive) == 0;
}

QVariant NoteRules::AuthorOf(const Row& row) const {
  // Unqualified: the notes the session sees (SQLite's view, PostgreSQL's policies).
  QSqlQuery q(db_);
  q.prepare(QStringLiteral("SELECT USU_NOTA FROM GN_NOTAS WHERE TRIM(FOR_NOTA) = TRIM(?) AND RMT_NOTA = ?"));
  q.addBindValue(row.forNota.toString());
  q.addBindValue(row.rmtNota);
  // Keeps two cases apart for Refusal: an invalid variant means no note was read, and an empty
  // string means a note without an author, which is refused.
  if (!q.exec() || !q.next()) return QVariant();
  const QVariant author = q.value(0);
  return author.isNull() ? QVariant(QString()) : author;
}

QString NoteRules::Refusal(const QString& table, wire::UpdateKind kind, const Row& before,
                           const Row& after) const {
  const bool note = table == kNotes;
  if (kind != wire::UK_INSERT && before.present) {
    // The author as stored, not as the client says it read it. Not there (or not visible): the
    // write finds nothing and says so, or the engine refuses it.
    const QVariant stored = AuthorOf(before);
    const QString author = stored.toString().trimmed();
    if (stored.isValid() && !IsUser(stored)) {
      if (author.isEmpty()) return QStringLiteral("La nota no tiene autor; nadie puede modificarla.");
      return note ? QStringLiteral("La nota es de %1; solo su autor puede modificarla o eliminarla.")
                        .arg(author)
                  : QStringLiteral(
                        "La nota de este registro es de %1; solo su autor puede cambiar sus "
                        "archivos y correos.")
                        .arg(author);
    }
  }
  // A delete brings no new values, so the check of the old row settles it.
  if (kind == wire::UK_DELETE || !after.present) return QString();
  if (note) {
    // Checked on updates as well, so an author cannot hand a note over to someone else.
    if (!IsUser(after.author))
      return QStringLiteral("El autor de la nota debe ser el usuario de la sesión (%1).").arg(user_);
    return QString();
  }
  // A file or mail row that stays on its note was covered above. One that is new or moves to
  // another note needs the author of the target note too.
  const bool sameNote =
      kind == wire::UK_MODIFY && after.forNota == before.forNota && after.rmtNota == before.rmtNota;
  if (!sameNote && !IsUser(AuthorOf(after)))
    return QStringLiteral("Solo el autor de una nota puede agregarle archivos y correos.");
  return QString();
}

}  // namespace brivel::appserver
