#pragma once
// The service that hands a mail to the mail server. Callers use the installed sender; tests of
// callers may install their own and put the previous one back.

#include <QString>
#include <memory>

#include "platform/mail/MailMessage.h"
#include "platform/mail/MailSettings.h"

namespace brivel::mail {

// The SMTP login; the password goes to the server only and never into a log or a message.
struct MailLogin {
  QString userName;
  QString password;
};

class MailSender {
 public:
  virtual ~MailSender() = default;

  // Connects to the server of `settings`, logs in with `login` unless settings.useExchange, and
  // hands over `message` to every recipient. Returns once the server accepted it. Throws
  // EMailError: stage Connect when the server cannot be reached or the secure channel fails,
  // stage Send for a refused login, sender, recipient or message, or a missing attachment.
  virtual void Send(const MailSettings& settings, const MailLogin& login, const MailMessage& message) = 0;
};

// A sender that speaks SMTP (plain, STARTTLS or implicit TLS) through libcurl.
std::unique_ptr<MailSender> CreateSmtpMailSender();

// The installed sender; the SMTP one until another is installed.
MailSender& CurrentMailSender();

// Installs `sender` (nullptr puts the SMTP one back) and returns the one it replaces.
std::unique_ptr<MailSender> InstallMailSender(std::unique_ptr<MailSender> sender);

}  // namespace brivel::mail
