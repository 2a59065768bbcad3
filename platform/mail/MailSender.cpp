/*
 * Keeps one sender for the whole process in a function-local static; an empty slot is filled with
 * the SMTP sender on the next use.
 */
#include "platform/mail/MailSender.h"

namespace brivel::mail {

namespace {

std::unique_ptr<MailSender>& Installed() {
  static std::unique_ptr<MailSender> sender;
  return sender;
}

}  // namespace

MailSender& CurrentMailSender() {
  std::unique_ptr<MailSender>& sender = Installed();
  if (!sender) sender = CreateSmtpMailSender();
  return *sender;
}

// References from CurrentMailSender() stay valid only while the returned pointer is kept. It is
// null if the slot was empty.
std::unique_ptr<MailSender> InstallMailSender(std::unique_ptr<MailSender> sender) {
  std::unique_ptr<MailSender> previous = std::move(Installed());
  Installed() = std::move(sender);
  return previous;
}

}  // namespace brivel::mail
