#include "webse/CGnWebse.h"

#include <QCoreApplication>
#include <QPointer>

#include "framework/StartupState.h"
#include "platform/Application.h"
#include "rtl/NumberFormat.h"
#include "rtl/StringUtils.h"
#include "webse/UGnWebse.h"

#ifndef BRIVEL_PUBLIC_KEY_TOKEN
#error "BRIVEL_PUBLIC_KEY_TOKEN must be defined by the build"
#endif

namespace {

// The screen reaches the same application server as every module of the host.
constexpr const char16_t kServerGUID[] = u"{7FEE1370-313A-4963-B17C-7FC81F64B205}";
constexpr const char16_t kServerName[] = u"KGnLgpav.KGnLgPavDmr";
constexpr const char16_t kServerGUIDNet[] = u"{907B211F-16A9-4557-B3AA-A2F27DB79C17}";
constexpr const char16_t kServerNameNet[] = u"KGnLgpavBD.KGnLgpav";
constexpr const char16_t kPublicKeyToken[] = u"" BRIVEL_PUBLIC_KEY_TOKEN;

QPointer<TFrmGnWebse> loadedForm;

QString Text(const char16_t* text) {
  return brivel::WideToQString(text);
}

void FreeLoaded() {
  if (!loadedForm) return;
  loadedForm->close();
  delete loadedForm.data();
}

HWND Load(const QString& protocol, const QString& session, const QString& server, const QString& user,
          const QString& password, const QString& userType, const QString& criteria,
          const QString& versionAndDate) {
  gStProtocolo = protocol;
  gStSesion = session;
  gStServidor = server;
  gStUsuarioIni = user;
  gStClaveIni = password;
  gStTipoUsuario = userType;
  gStCriterioIni = criteria;
  gLsTokens.clear();
  gStServerGUID = Text(kServerGUID);
  gStServerName = Text(kServerName);
  gStServerGUIDNet = Text(kServerGUIDNet);
  gStServerNameNet = Text(kServerNameNet);
  gStPublicKeyToken = Text(kPublicKeyToken);
  const QStringList version = versionAndDate.split(u';');
  gStVersionCliente = version.value(0);
  gStFechaCliente = version.value(1);
  FreeLoaded();
  auto* form = new TFrmGnWebse;
  Application().InsertComponent(form);
  loadedForm = form;
  return HandleOf(form);
}

struct UnitLifetime {
  ~UnitLifetime() {
    if (QCoreApplication::instance()) FreeLoaded();
  }
} unitLifetime;

}  // namespace

extern "C" {

HWND KOpLoadDll(HWND parent, BSTR protocol, BSTR session, BSTR server, BSTR user, BSTR password,
                BSTR userType, BSTR criteria, BSTR versionAndDate) {
  gHdAdmon = parent;
  Application().SetOwnerWindow(parent);
  using brivel::BstrToQString;
  return Load(BstrToQString(protocol), BstrToQString(session), BstrToQString(server), BstrToQString(user),
              BstrToQString(password), BstrToQString(userType), BstrToQString(criteria),
              BstrToQString(versionAndDate));
}

HWND KOpLoadDllW(const char16_t*, const char16_t* protocol, const char16_t* session, const char16_t* server,
                 const char16_t* user, const char16_t* password, const char16_t* userType,
                 const char16_t* criteria, const char16_t* versionAndDate) {
  return Load(Text(protocol), Text(session), Text(server), Text(user), Text(password), Text(userType),
              Text(criteria), Text(versionAndDate));
}

void KOpUnLoadDll() {
  FreeLoaded();
}

void CambiarTamano(int height, int width) {
  if (loadedForm) loadedForm->CambiarTamano(height, width);
}

void CambiarTamanoW(const char16_t* height, const char16_t* width) {
  CambiarTamano(rtl::StrToInt(Text(height)), rtl::StrToInt(Text(width)));
}

void CambiarAltura(int height) {
  if (loadedForm) loadedForm->CambiarAltura(height);
}

}  // extern "C"
