#pragma once
// The host's error display ("Derlin.dll", here libDerlin.so). One entry point:
//
//   PGnMostrarError(owner, title, kind, message, errorClass, flags)
//
// shows an error window titled `title` with the message, the kind of error (kind letters: "R"
// resources, "D" database, "C" conversion, "X" other, "G" general) and a details button with the
// error's class and text; every text can be selected and copied. Texts are null-terminated
// UTF-16; `flags` is reserved (0). The window goes through the desktop services, so it is modal
// over the application and scripted in tests.

#include "platform/WindowHandles.h"

extern "C" {
void PGnMostrarError(HWND owner, const char16_t* title, char16_t kind, const char16_t* message,
                     const char16_t* errorClass, int flags);
}

namespace brivel {
// The Spanish name of a kind letter ("Base de datos" for "D").
const char* NombreTipoError(char16_t kind);
}  // namespace brivel
