#pragma once
// Builds the bytes of a mail (headers and MIME body) ready for the SMTP DATA phase.

#include <QByteArray>
#include <QDateTime>

#include "platform/mail/MailMessage.h"

namespace brivel::mail {

// A text/plain UTF-8 message, or multipart/mixed with the files attached in base64 when there are
// any. Lines end in CRLF. Reads every attachment now; throws EMailError (send stage, kind
// "EInOutError") when one does not exist or cannot be read.
QByteArray BuildMimeMessage(const MailMessage& message, const QDateTime& date = QDateTime::currentDateTime());

}  // namespace brivel::mail
