#include "framework/ModuleLoad.h"

#include "framework/StartupState.h"
#include "rtl/StringUtils.h"

#ifndef BRIVEL_PUBLIC_KEY_TOKEN
#error "BRIVEL_PUBLIC_KEY_TOKEN must be defined by the build"
#endif

namespace brivel {

extern const char16_t kServerGUID[] = u"{7FEE1370-313A-4963-B17C-7FC81F64B205}";
extern const char16_t kServerName[] = u"KGnLgpav.KGnLgPavDmr";
extern const char16_t kServerGUIDNet[] = u"{907B211F-16A9-4557-B3AA-A2F27DB79C17}";
extern const char16_t kServerNameNet[] = u"KGnLgpavBD.KGnLgpav";
extern const char16_t kPublicKeyToken[] = u"" BRIVEL_PUBLIC_KEY_TOKEN;
static_assert(sizeof(u"" BRIVEL_PUBLIC_KEY_TOKEN) / sizeof(char16_t) == 17,
              "the public key token has 16 characters");

void StoreLoadTexts(const LoadTexts& texts) {
  gStServidor = texts.server;
  gStUsuarioIni = texts.user;
  gStClaveIni = texts.password;
  gStTipoUsuario = texts.userType;
  gStCriterioIni = texts.criteria;
  gStSesion = texts.session;
  gLsTokens.clear();
  if (!rtl::Trim(texts.criteria).isEmpty()) {
    QString copy = gStCriterioIni;
    gLsTokens = TokenizeCriteria(copy);
  }
  gStProtocolo = texts.protocol;
  gStServerGUID = QString::fromUtf16(kServerGUID);
  gStServerName = QString::fromUtf16(kServerName);
  gStServerGUIDNet = QString::fromUtf16(kServerGUIDNet);
  gStServerNameNet = QString::fromUtf16(kServerNameNet);
  gStPublicKeyToken = QString::fromUtf16(kPublicKeyToken);
  const ClientVersion client = SplitClientVersion(texts.versionAndDate);
  gStVersionCliente = client.version;
  gStFechaCliente = client.date;
}

QStringList TokenizeCriteria(QString& text) {
  QStringList tokens;
  while (!rtl::Trim(text).isEmpty()) {
    const QString whole = rtl::Trim(text);
    QString token;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
      const QChar c = text.at(i);
      if (c == u' ') break;
      if (c == u'"') {
        // A quote right after a word ends the word, and the quoted part becomes the next token;
        // dropping the text's first character here would cut the word and lose its first letter.
        quoted = token.isEmpty();
        break;
      }
      token += c;
      if (rtl::Trim(token) == whole) break;
    }
    if (quoted) {
      text.remove(0, 1);
      const qsizetype closing = text.indexOf(u'"');
      // An unclosed quote takes the rest of the text (a literal reading would loop for ever).
      const qsizetype end = closing < 0 ? text.size() : closing;
      tokens << rtl::Trim(text.left(end));
      text.remove(0, closing < 0 ? text.size() : closing + 1);
    } else {
      tokens << rtl::Trim(token);
      // The token is a prefix of the text: its first occurrence starts at 0.
      text.remove(0, token.size());
    }
    text = rtl::Trim(text);
  }
  text.clear();
  return tokens;
}

ClientVersion SplitClientVersion(const QString& text) {
  const QStringList pieces = text.split(u';');
  return ClientVersion{pieces.value(0), pieces.value(1)};
}

}  // namespace brivel
