#include "module/CGnLgpav.h"

#include <QCoreApplication>
#include <QPointer>
#include <memory>

#include "framework/Ugnnorma.h"
#include "module/DGnLgpav.h"
#include "module/UGnLgpav.h"
#include "platform/Application.h"
#include "rtl/NumberFormat.h"
#include "rtl/StringUtils.h"

#ifndef BRIVEL_PUBLIC_KEY_TOKEN
#error "BRIVEL_PUBLIC_KEY_TOKEN must be defined by the build"
#endif

namespace {

// Identities of the two application-server variants.
constexpr const char16_t kServerGUID[] = u"{7FEE1370-313A-4963-B17C-7FC81F64B205}";
constexpr const char16_t kServerName[] = u"KGnLgpav.KGnLgPavDmr";
constexpr const char16_t kServerGUIDNet[] = u"{907B211F-16A9-4557-B3AA-A2F27DB79C17}";
constexpr const char16_t kServerNameNet[] = u"KGnLgpavBD.KGnLgpav";
constexpr const char16_t kPublicKeyToken[] = u"" BRIVEL_PUBLIC_KEY_TOKEN;
static_assert(sizeof(kPublicKeyToken) / sizeof(char16_t) == 17, "the public key token has 16 characters");

// The loaded screen and data module. Tracked with QPointer because the host reparents the form
// into its own window, which may delete it first.
QPointer<TFrmGnLgpav> loadedForm;
QPointer<TDtmGnLgpav> loadedDataModule;
// Forms handed out by PFormCreate; freed at the unit's end if the host left them alive.
QList<QPointer<TfrmFormaMaestro>> createdForms;

QString Text(const char16_t* text) {
  return brivel::WideToQString(text);
}

void SetFixedIdentities() {
  gStServerGUID = Text(kServerGUID);
  gStServerName = Text(kServerName);
  gStServerGUIDNet = Text(kServerGUIDNet);
  gStServerNameNet = Text(kServerNameNet);
  gStPublicKeyToken = Text(kPublicKeyToken);
}

void FreeLoaded() {
  if (loadedForm) {
    loadedForm->close();
    delete loadedForm.data();
  }
  if (loadedDataModule) delete loadedDataModule.data();
}

// Load steps 2 to 7, common to both load entries.
HWND Load(const QString& protocol, const QString& session, const QString& server, const QString& user,
          const QString& password, const QString& userType, const QString& criteria,
          const QString& versionAndDate) {
  gStServidor = server;
  gStUsuarioIni = user;
  gStClaveIni = password;
  gStTipoUsuario = userType;
  gStCriterioIni = criteria;
  gStSesion = session;
  // The tokens come from a copy, so gStCriterioIni keeps the host's text; the start-up criteria are read
  // from the tokens.
  gLsTokens.clear();
  if (!rtl::Trim(criteria).isEmpty()) {
    QString copy = gStCriterioIni;
    gLsTokens = brivel::TokenizeCriteria(copy);
  }
  gStProtocolo = protocol;
  SetFixedIdentities();
  const brivel::ClientVersion client = brivel::SplitClientVersion(versionAndDate);
  gStVersionCliente = client.version;
  gStFechaCliente = client.date;

  // A load over a live screen replaces it rather than leaving two screens on one state.
  FreeLoaded();
  auto dataModule = std::make_unique<TDtmGnLgpav>();
  Application().InsertComponent(dataModule.get());
  auto form = std::make_unique<TFrmGnLgpav>();
  Application().InsertComponent(form.get());
  loadedDataModule = dataModule.release();
  loadedForm = form.release();
  return HandleOf(loadedForm);
}

const char16_t* StoreConstant(const char16_t* text, const char16_t** out) {
  if (out) *out = text;
  return text;
}

void AssignBstr(BSTR* target, const char16_t* text) {
  if (!target) return;
  SysFreeString(*target);
  *target = SysAllocString(text);
}

// The unit's end: frees what the host did not unload while widgets can still be deleted.
struct UnitLifetime {
  ~UnitLifetime() {
    if (!QCoreApplication::instance()) return;
    FreeLoaded();
    for (auto& form : createdForms) delete form.data();
    createdForms.clear();
  }
} unitLifetime;

}  // namespace

namespace brivel {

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

extern "C" {

TfrmFormaMaestro* PFormCreate(HWND parent) {
  Application().SetOwnerWindow(parent);
  auto form = std::make_unique<TfrmFormaMaestro>();
  Application().InsertComponent(form.get());
  createdForms.removeIf([](const QPointer<TfrmFormaMaestro>& f) { return f.isNull(); });
  createdForms.append(form.get());
  return form.release();
}

void CambiarTamanoW(const char16_t* height, const char16_t* width) {
  const int h = rtl::StrToInt(Text(height));
  const int w = rtl::StrToInt(Text(width));
  CambiarTamano(h, w);
}

void CambiarTamano(int height, int width) {
  if (loadedForm) loadedForm->CambiarTamano(height, width);
}

void CambiarAltura(int height) {
  if (loadedForm) loadedForm->CambiarAltura(height);
}

const char16_t* getServerPublicTW(const char16_t** out) {
  return StoreConstant(kPublicKeyToken, out);
}
const char16_t* getServerNameNetW(const char16_t** out) {
  return StoreConstant(kServerNameNet, out);
}
const char16_t* getServerGuidNetW(const char16_t** out) {
  return StoreConstant(kServerGUIDNet, out);
}

HWND KOpLoadDllW(const char16_t*, const char16_t* protocol, const char16_t* session, const char16_t* server,
                 const char16_t* user, const char16_t* password, const char16_t* userType,
                 const char16_t* criteria, const char16_t* versionAndDate) {
  return Load(Text(protocol), Text(session), Text(server), Text(user), Text(password), Text(userType),
              Text(criteria), Text(versionAndDate));
}

void getServerPublicT(BSTR* value) {
  AssignBstr(value, kPublicKeyToken);
}
void getServerNameNet(BSTR* value) {
  AssignBstr(value, kServerNameNet);
}
void getServerGuidNet(BSTR* value) {
  AssignBstr(value, kServerGUIDNet);
}

void KOpUnLoadDll() {
  FreeLoaded();
}

HWND KOpLoadDll(HWND parent, BSTR protocol, BSTR session, BSTR server, BSTR user, BSTR password,
                BSTR userType, BSTR criteria, BSTR versionAndDate) {
  gHdAdmon = parent;
  Application().SetOwnerWindow(parent);
  using brivel::BstrToQString;
  return Load(BstrToQString(protocol), BstrToQString(session), BstrToQString(server), BstrToQString(user),
              BstrToQString(password), BstrToQString(userType), BstrToQString(criteria),
              BstrToQString(versionAndDate));
}

}  // extern "C"
