#include "module/CGnLgpav.h"

#include <QCoreApplication>
#include <QPointer>
#include <memory>

#include "framework/ModuleLoad.h"
#include "framework/Ugnnorma.h"
#include "module/DGnLgpav.h"
#include "module/UGnLgpav.h"
#include "platform/Application.h"
#include "rtl/NumberFormat.h"
#include "rtl/StringUtils.h"

namespace {

// The loaded screen and data module. Tracked with QPointer because the host reparents the form
// into its own window, which may delete it first.
QPointer<TFrmGnLgpav> loadedForm;
QPointer<TDtmGnLgpav> loadedDataModule;
// Forms handed out by PFormCreate; freed at the unit's end if the host left them alive.
QList<QPointer<TfrmFormaMaestro>> createdForms;

QString Text(const char16_t* text) {
  return brivel::WideToQString(text);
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
  brivel::StoreLoadTexts({protocol, session, server, user, password, userType, criteria, versionAndDate});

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
  return StoreConstant(brivel::kPublicKeyToken, out);
}
const char16_t* getServerNameNetW(const char16_t** out) {
  return StoreConstant(brivel::kServerNameNet, out);
}
const char16_t* getServerGuidNetW(const char16_t** out) {
  return StoreConstant(brivel::kServerGUIDNet, out);
}

HWND KOpLoadDllW(const char16_t*, const char16_t* protocol, const char16_t* session, const char16_t* server,
                 const char16_t* user, const char16_t* password, const char16_t* userType,
                 const char16_t* criteria, const char16_t* versionAndDate) {
  return Load(Text(protocol), Text(session), Text(server), Text(user), Text(password), Text(userType),
              Text(criteria), Text(versionAndDate));
}

void getServerPublicT(BSTR* value) {
  AssignBstr(value, brivel::kPublicKeyToken);
}
void getServerNameNet(BSTR* value) {
  AssignBstr(value, brivel::kServerNameNet);
}
void getServerGuidNet(BSTR* value) {
  AssignBstr(value, brivel::kServerGUIDNet);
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
