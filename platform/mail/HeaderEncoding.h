#pragma once
// Header texts for mail: non-ASCII words go out as UTF-8 encoded words, file names as UTF-8
// parameters with a plain fallback, lines are folded to 78 characters where the text allows, and no
// control character reaches a header line.

#include <QByteArray>
#include <QString>

#include "platform/mail/MailAddress.h"

namespace brivel::mail {

// An unstructured header value (a subject) placed after `used` characters of its line (the header
// name, colon and blank): printable ASCII as it is, folded at blanks, anything else as a run of
// "=?UTF-8?B?...?=" words on continuation lines. Line breaks and other control characters become
// blanks.
QByteArray EncodeHeaderText(const QString& text, qsizetype used = 0);

// "Name <local@domain>" after `used` characters of its line, with the name quoted or encoded as
// needed; the bare address when the name is empty.
QByteArray FormatMailbox(const MailAddress& mailbox, qsizetype used = 0);

// `name="value"` for a MIME parameter. A non-ASCII value goes as encoded words inside the quotes
// and, in addition, as the `name*0*=UTF-8''...` form that readers prefer, split over short lines.
QByteArray EncodeParameter(const QByteArray& name, const QString& value);

}  // namespace brivel::mail
