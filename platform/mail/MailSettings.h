#pragma once
// The mail settings of the install root's Version/textos.ini, section "CORREO":
//   SERVIDOR      SMTP host                                   (empty)
//   PORT          SMTP port; 0 takes 25, or 465 for SMTPS      (0)
//   USEASSL       "S": the connection runs over TLS            ("N")
//   USEAEXCHANGE  "S": no SMTP login                           ("N")
//   USETLS        "S": STARTTLS is required after connecting   ("N")
//   CAFILE        extra trusted CA certificates (PEM), besides the system's; a relative path is
//                 taken from the Version folder                (empty)
//   TIMEOUT       seconds allowed to connect, and for the server to answer   (30)

#include <QString>

namespace brivel::mail {

struct MailSettings {
  QString host;
  int port = 0;
  bool useSsl = false;
  bool useExchange = false;
  bool useTls = false;
  QString caFile;
  int timeoutSeconds = 30;

  // Reads the section from `iniPath`; a missing or unreadable file gives the defaults.
  static MailSettings Read(const QString& iniPath);
  // Reads it from the install root's Version/textos.ini.
  static MailSettings FromInstallRoot();
};

}  // namespace brivel::mail
