#pragma once
// One mail as the caller composes it: the files are attached by path and read when the message
// is built.

#include <QList>
#include <QString>
#include <QStringList>

#include "platform/mail/MailAddress.h"

namespace brivel::mail {

struct MailMessage {
  MailAddress from;
  QList<MailAddress> to;
  QList<MailAddress> cc;  // copies: a Cc header and envelope recipients of their own
  QString subject;
  QString body;             // plain text; line breaks of any style
  QStringList attachments;  // full paths, attached in this order under their file names
};

}  // namespace brivel::mail
