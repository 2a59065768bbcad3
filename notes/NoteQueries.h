#pragma once
// The command texts of the notes window, as lines that the datasets join with line breaks. The
// note queries compare upper-cased parameters with LIKE, so "%" and "_" in a screen name, user,
// field or key text match as wildcards.

#include <QStringList>

namespace brivel::notes {

// The notes a user may see: the user's own and the generic ones, of the screen (recordMode false:
// CAM_NOTA null) or of one record (same field and key text).
QStringList NotesListQuery(bool recordMode);
// The user's own note :P_RMT_NOTA of the screen.
QStringList SingleNoteQuery();
// COUNT(FOR_NOTA) AS EXISTE over the notes NotesListQuery would show.
QStringList NotesExistQuery(bool recordMode);
// Note :RMT_NOTA of screen :FOR_NOTA.
QStringList ViewNoteQuery();
// The highest number of the screen :P_FOR_NOTA.
QStringList NextNumberQuery();
// The mail details of a note.
QStringList MailDetailsQuery();
QStringList EmployeeQuery();
QStringList EmployeeMailQuery();
// Name, mailbox and mail password of user :P_COD_USUA (any case).
QStringList SenderQuery();
// Mailbox of user :P_COD_USUA (exact).
QStringList RecipientQuery();

}  // namespace brivel::notes
