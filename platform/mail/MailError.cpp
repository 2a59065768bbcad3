/*
 * Composes the user's text while the exception is built: the connect stage uses host and detail,
 * the send stage kind and detail. The parts are stored too, so an error can be rebuilt with
 * another detail.
 */
#include "platform/mail/MailError.h"

namespace brivel::mail {

namespace {

QString MessageFor(EMailError::Stage stage, const QString& host, const QString& kind, const QString& detail) {
  return stage == EMailError::Stage::Connect ? EMailError::ConnectMessage(host, detail)
                                             : EMailError::SendMessage(kind, detail);
}

}  // namespace

// The base class is initialised before the members, so MessageFor() reads the strings before they
// are moved away.
EMailError::EMailError(Stage stage, QString host, QString kind, QString detail)
    : rtl::Exception(MessageFor(stage, host, kind, detail)),
      stage_(stage),
      host_(std::move(host)),
      kind_(std::move(kind)),
      detail_(std::move(detail)) {}

QString EMailError::ConnectMessage(const QString& host, const QString& detail) {
  return QStringLiteral("Imposible conectar con el servidor \"%1\"\n%2").arg(host, detail);
}

QString EMailError::SendMessage(const QString& kind, const QString& detail) {
  return QStringLiteral("Error enviando correo electrónico. \n%1: %2").arg(kind, detail);
}

}  // namespace brivel::mail
