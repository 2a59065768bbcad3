#pragma once
// Failures of sending one mail. The stage tells the caller which of its messages to show: a
// failure to reach the server is told apart from a refusal or fault once connected.

#include <QString>

#include "rtl/Exceptions.h"

namespace brivel::mail {

class EMailError : public rtl::Exception {
 public:
  enum class Stage {
    Connect,  // the server could not be reached, or the secure channel not set up
    Send      // connected, but the message could not be handed over
  };

  // `kind` names the sort of fault ("ESmtpReplyError", "EInOutError" ...); `detail` is the Spanish
  // text of the fault itself. Message() is the full text a user is shown.
  EMailError(Stage stage, QString host, QString kind, QString detail);

  Stage GetStage() const noexcept { return stage_; }
  const QString& Host() const noexcept { return host_; }
  const QString& Kind() const noexcept { return kind_; }
  const QString& Detail() const noexcept { return detail_; }

  // "Imposible conectar con el servidor "<host>"" and the detail on the next line.
  static QString ConnectMessage(const QString& host, const QString& detail);
  // "Error enviando correo electrónico. " and, on the next line, "<kind>: <detail>".
  static QString SendMessage(const QString& kind, const QString& detail);

 private:
  Stage stage_;
  QString host_;
  QString kind_;
  QString detail_;
};

// Kind names of the faults the sender reports.
inline constexpr char kConnectErrorKind[] = "ESmtpConnectError";
inline constexpr char kReplyErrorKind[] = "ESmtpReplyError";
inline constexpr char kTlsErrorKind[] = "ESmtpTlsError";
inline constexpr char kProtocolErrorKind[] = "ESmtpError";
inline constexpr char kAddressErrorKind[] = "EMailAddressError";
inline constexpr char kFileErrorKind[] = "EInOutError";

}  // namespace brivel::mail
