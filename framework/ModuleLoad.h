#pragma once
// What every screen module's load call does before it creates its screen: the host's texts go
// into the start-up state, with the criteria's tokens and the client's version and date, beside
// the identities of the application server that every screen of the host reaches.

#include <QString>
#include <QStringList>

namespace brivel {

// Identities of the two application-server variants and the networked server's public key token.
extern const char16_t kServerGUID[];
extern const char16_t kServerName[];
extern const char16_t kServerGUIDNet[];
extern const char16_t kServerNameNet[];
extern const char16_t kPublicKeyToken[];

struct LoadTexts {
  QString protocol;
  QString session;
  QString server;
  QString user;
  QString password;
  QString userType;
  QString criteria;
  QString versionAndDate;
};

// Stores `texts` in the start-up state (gStProtocolo … gStFechaCliente, the fixed identities, and
// gLsTokens read from a copy of the criteria, so gStCriterioIni keeps the host's text).
void StoreLoadTexts(const LoadTexts& texts);

// Splits the host's criteria into tokens (blank-separated words; a double-quoted part is one
// token without its quotes), consuming `text`, which is empty afterwards.
QStringList TokenizeCriteria(QString& text);

struct ClientVersion {
  QString version;
  QString date;
};
// "version;date[;ignored...]": the text before the first ";" and the one between the first and second.
ClientVersion SplitClientVersion(const QString& text);

}  // namespace brivel
