#pragma once
// The module's entry points as the host calls them (extern "C" in libKGnLgpav.so). The plain
// names take BSTR strings (out-strings as BSTR*, which receive a new BSTR; the old one is freed);
// the names ending in W take null-terminated UTF-16 texts. All of them run on the UI thread and
// act on the single form and data module of the process; failures are rtl exceptions that pass
// out to the host. The start-up state they fill is declared in framework/Ugnnorma.h.

#include <QString>
#include <QStringList>

#include "framework/ModuleLoad.h"
#include "platform/Bstr.h"
#include "platform/WindowHandles.h"

class TfrmFormaMaestro;

extern "C" {

// Makes `parent` the application's owner window and returns a new bare master form.
TfrmFormaMaestro* PFormCreate(HWND parent);
// Converts both texts to integers (EConvertError otherwise) and calls CambiarTamano.
void CambiarTamanoW(const char16_t* height, const char16_t* width);
// Maximum height := height - 18, maximum width := width - 2, on the loaded form (nothing without one).
void CambiarTamano(int height, int width);
// Maximum height := height - 18 on the loaded form (nothing without one).
void CambiarAltura(int height);
// The W getters return constant text of the module (never free it) and store it in *out too.
const char16_t* getServerPublicTW(const char16_t** out);
const char16_t* getServerNameNetW(const char16_t** out);
const char16_t* getServerGuidNetW(const char16_t** out);
// Loads like KOpLoadDll from UTF-16 texts; the first argument is never read.
HWND KOpLoadDllW(const char16_t* parent, const char16_t* protocol, const char16_t* session,
                 const char16_t* server, const char16_t* user, const char16_t* password,
                 const char16_t* userType, const char16_t* criteria, const char16_t* versionAndDate);
// Assign the identity text to *value.
void getServerPublicT(BSTR* value);
void getServerNameNet(BSTR* value);
void getServerGuidNet(BSTR* value);
// Closes and frees the form, then frees the data module; nothing without a load.
void KOpUnLoadDll();
// Stores the start-up state, creates the data module and then the form, returns the form's handle.
HWND KOpLoadDll(HWND parent, BSTR protocol, BSTR session, BSTR server, BSTR user, BSTR password,
                BSTR userType, BSTR criteria, BSTR versionAndDate);
}
