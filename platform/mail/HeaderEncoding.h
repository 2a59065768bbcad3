#pragma once
// Header texts for mail: non-ASCII words go out as UTF-8 encoded words, file names as UTF-8
// parameters with a plain fallback, and no control character reaches a header line.

#include <QByteArray>
#include <QString>

#include "platform/mail/MailAddress.h"

namespace brivel::mail {

// An unstructured header value (a subject): printable ASCII as it is, anything else as a run of
// "=?UTF-8?B?...?=" words of at most 75 characters, folded onto continuation lines. Line breaks
// and other control characters become blanks.
QByteArray EncodeHeaderText(const QString& text);

// "Name <local@domain>", with the name quoted or encoded as needed; the bare address when the name
// is empty.
QByteArray FormatMailbox(const MailAddress& mailbox);

// `name="value"` for a MIME parameter; a non-ASCII value also gets the `name*=UTF-8''...` form that
// readers prefer, with the plain form as an encoded word for older ones.
QByteArray EncodeParameter(const QByteArray& name, const QString& value);

}  // namespace brivel::mail
