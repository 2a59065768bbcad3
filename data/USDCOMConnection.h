#pragma once
// SDCOMConnection: the connection to the application server that reports a failed connection
// with a readable multi-line message, and carries the identity of the networked server.

#include <QString>
#include <QUuid>

#include "platform/db/TDCOMConnection.h"

class SDCOMConnection : public TDCOMConnection {
 public:
  explicit SDCOMConnection(QObject* owner = nullptr);

  // A failure raises rtl::Exception "SDCOM <name>. Non successful connection Server!" with the
  // computer, the server name and the reason on the following lines.
  void SetConnected(bool value) override;

  // "{GUID}" upper case, or empty while the first three parts are zero.
  QString ServerGUIDNet() const;
  // Unless loading: disconnects. Empty clears; a malformed text raises rtl::EConvertError; the
  // registry's programmatic identifier of the class, when known, becomes ServerNameNet.
  void SetServerGUIDNet(const QString& text);
  const QString& ServerNameNet() const { return FServerName; }
  void SetServerNameNet(const QString& name);
  const QString& PublicKeyToken() const { return FPublicKeyToken; }
  void SetPublicKeyToken(const QString& token) { FPublicKeyToken = token; }

  // Bracket for reading a form resource: property writes do not disconnect or look anything up.
  void BeginLoading() { loading_ = true; }
  void Loaded() { loading_ = false; }

 private:
  QUuid FServerGUID;
  QString FServerName;
  QString FPublicKeyToken;
  bool loading_ = false;
};
