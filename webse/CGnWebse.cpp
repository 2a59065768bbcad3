/*
 * Keeps at most one settings form alive behind a C interface. Both load calls convert their texts
 * to QString and meet in Load, which stores them, frees the previous form and returns the new
 * form's window. The resize and unload calls work on that same form through loadedForm and do
 * nothing when there is none.
 */
#include "webse/CGnWebse.h"

#include <QCoreApplication>
#include <QPointer>

#include "framework/ModuleLoad.h"
#include "framework/StartupState.h"
#include "platform/Application.h"
#include "rtl/NumberFormat.h"
#include "rtl/StringUtils.h"
#include "webse/UGnWebse.h"

namespace {

// Turns null by itself when the form is destroyed elsewhere, so the calls below never reach a dead
// form.
QPointer<TFrmGnWebse> loadedForm;

QString Text(const char16_t* text) {
  return brivel::WideToQString(text);
}

void FreeLoaded() {
  if (!loadedForm) return;
  // Closing may already delete the form; the pointer is then null and the delete does nothing.
  loadedForm->close();
  delete loadedForm.data();
}

HWND Load(const QString& protocol, const QString& session, const QString& server, const QString& user,
          const QString& password, const QString& userType, const QString& criteria,
          const QString& versionAndDate) {
  // The texts are stored before the new form is built, so they are in place for its start-up.
  brivel::StoreLoadTexts({protocol, session, server, user, password, userType, criteria, versionAndDate});
  FreeLoaded();
  auto* form = new TFrmGnWebse;
  Application().InsertComponent(form);
  loadedForm = form;
  return HandleOf(form);
}

struct UnitLifetime {
  // Runs when the library's statics are destroyed. Widgets must not be deleted once the
  // application object is gone, so the form is then left alone.
  ~UnitLifetime() {
    if (QCoreApplication::instance()) FreeLoaded();
  }
} unitLifetime;

}  // namespace

extern "C" {

HWND KOpLoadDll(HWND parent, BSTR protocol, BSTR session, BSTR server, BSTR user, BSTR password,
                BSTR userType, BSTR criteria, BSTR versionAndDate) {
  // Only this entry sets the parent window; KOpLoadDllW leaves the current one as it is.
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
