#pragma once
// SMTP through libcurl on OpenSSL. The server certificate is checked against the system's trusted
// certificates and the CA file of the settings, with the host name; nothing is kept between
// sendings.

#include "platform/mail/MailSender.h"

namespace brivel::mail {

class SmtpMailSender final : public MailSender {
 public:
  void Send(const MailSettings& settings, const MailLogin& login, const MailMessage& message) override;
};

}  // namespace brivel::mail
