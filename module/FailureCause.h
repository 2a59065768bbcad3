#pragma once
// Causes of failed transfers: a return message with its varying parts masked, so that messages that
// differ only in numbers, GUIDs, dates, paths or quoted values count as one cause, and the LIKE
// pattern that finds a cause's messages in the log again.
//
//   "Timeout after 30 s on 10.1.2.3"  ->  "Timeout after <n> s on <n>"
//   "No existe 'EXP-1-22' en /srv/a"  ->  "No existe '…' en <ruta>"

#include <QString>
#include <QStringView>

namespace brivel::failures {

// The cause of `message`: ends trimmed, numbers (with their inner '.', ',' and ':' separators, so an
// address or a time is one number) as "<n>", GUIDs as "<guid>", dates as "<fecha>", paths and
// addresses with a scheme as "<ruta>", and what stands between quotes as "…". Other text, spacing
// included, stays as it is. `out` is reused.
void NormalizeCauseInto(QStringView message, QString& out);
QString NormalizeCause(QStringView message);

// The LIKE pattern of a cause: every mask becomes "%", and the characters that a LIKE (or its
// escape) would misread, quotes and backslashes, become "_". Every message whose cause is `cause`
// matches it; a few other messages may too.
QString CausePattern(QStringView cause);

// Whether `text` matches the LIKE `pattern` ("%" any run, "_" one character), comparing characters
// exactly.
bool LikeMatches(QStringView pattern, QStringView text);

}  // namespace brivel::failures
