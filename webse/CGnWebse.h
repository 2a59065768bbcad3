#pragma once
// The entry points of the settings screen's library (extern "C" in libKGnWebse.so), called by the
// host like those of any screen module: the load stores the start-up texts and returns the
// screen's window, the resize calls limit its size, the unload frees it. UI thread only.

#include "platform/Bstr.h"
#include "platform/WindowHandles.h"

extern "C" {
HWND KOpLoadDll(HWND parent, BSTR protocol, BSTR session, BSTR server, BSTR user, BSTR password,
                BSTR userType, BSTR criteria, BSTR versionAndDate);
// As KOpLoadDll from UTF-16 texts; the first argument is never read.
HWND KOpLoadDllW(const char16_t* parent, const char16_t* protocol, const char16_t* session,
                 const char16_t* server, const char16_t* user, const char16_t* password,
                 const char16_t* userType, const char16_t* criteria, const char16_t* versionAndDate);
void KOpUnLoadDll();
void CambiarTamano(int height, int width);
void CambiarTamanoW(const char16_t* height, const char16_t* width);
void CambiarAltura(int height);
}
