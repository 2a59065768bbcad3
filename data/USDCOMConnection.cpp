/*
 * Wraps connecting so that a failure names the component, computer and server, and keeps the
 * server's GUID and name in step: setting one looks up the other. Changing either outside loading
 * drops the current connection first.
 */
#include "data/USDCOMConnection.h"

#include "rtl/Exceptions.h"

SDCOMConnection::SDCOMConnection(QObject* owner) : TDCOMConnection(owner) {}

void SDCOMConnection::SetConnected(bool value) {
  try {
    TDCOMConnection::SetConnected(value);
  } catch (const std::exception& e) {
    const auto* rtlError = dynamic_cast<const rtl::Exception*>(&e);
    const QString reason = rtlError ? rtlError->Message() : QString::fromUtf8(e.what());
    const QString computer =
        ComputerName().trimmed().isEmpty() ? QStringLiteral("LocalMachine") : ComputerName();
    throw rtl::Exception(QStringLiteral("SDCOM ") + Name() +
                         QStringLiteral(". Non successful connection Server!") + QStringLiteral("\r\r") +
                         QStringLiteral("ComputerName: ") + computer + QStringLiteral("\r") +
                         QStringLiteral("Server Name: ") + ServerName() + QStringLiteral("\r\r") +
                         QStringLiteral("Error message:") + QStringLiteral("\r") + reason);
  }
}

QString SDCOMConnection::ServerGUIDNet() const {
  if (FServerGUID.data1 == 0 && FServerGUID.data2 == 0 && FServerGUID.data3 == 0) return {};
  return FServerGUID.toString(QUuid::WithBraces).toUpper();
}

void SDCOMConnection::SetServerGUIDNet(const QString& text) {
  // Disconnecting comes before the text is checked, so a malformed GUID leaves the connection
  // closed but the former FServerGUID in place.
  if (!loading_) SetConnected(false);
  if (text.isEmpty()) {
    FServerGUID = QUuid();
    return;
  }
  const QUuid guid = QUuid::fromString(text.trimmed());
  // fromString returns a null QUuid both for text it cannot read and for the all-zero GUID, so the
  // latter is compared as text to let it through.
  if (guid.isNull() && text.trimmed() != QStringLiteral("{00000000-0000-0000-0000-000000000000}"))
    throw rtl::EConvertError(QStringLiteral("'%1' no es un GUID válido").arg(text));
  FServerGUID = guid;
  const QString progId = ProgIdOfClassId(ServerGUIDNet());
  if (!progId.isEmpty()) FServerName = progId;
}

void SDCOMConnection::SetServerNameNet(const QString& name) {
  if (name == FServerName) return;
  if (!loading_) {
    SetConnected(false);
    const QString classId = ClassIdOfProgId(name);
    // A name with no known class clears the GUID, so the one of the former server does not stay
    // beside the new name.
    FServerGUID = classId.isEmpty() ? QUuid() : QUuid::fromString(classId);
  }
  FServerName = name;
}
