#pragma once
// Unhandled errors of the screen: classified by a kind letter and shown to the user titled with
// the screen's title by the host's error library ("Derlin.dll", see outside/Derlin/Derlin.h):
//   extern "C" void PGnMostrarError(HWND owner, const char16_t* title, char16_t kind,
//                                   const char16_t* message, const char16_t* errorClass, int flags);
// When the library cannot be loaded, an error box says so (kLibreriaErrores) above the error's
// own message; a library without the entry point leaves the error to an error box as well.

#include <QString>
#include <exception>

#include "platform/WindowHandles.h"
#include "rtl/Exceptions.h"

namespace brivel {

// Ends a command silently (a cancelled confirmation); the error handler shows nothing for it.
class EAbort final : public rtl::Exception {
 public:
  EAbort() : rtl::Exception(QStringLiteral("Operación cancelada")) {}
};

inline const QString kLibreriaErrores =
    QStringLiteral("No se ha sido posible cargar la librería de Errores: Derlin.dll.");

// "R" out of resources, "D" database, "C" conversion, "X" any other exception, "G" none.
QChar ErrorKind(const std::exception* error);
// The error's class name as the program knows it ("rtl::EDatabaseError").
QString ErrorClassName(const std::exception* error);

// Shows `error`. An out-of-memory error is not shown but thrown again as rtl::EOutOfMemory.
// The cursor is reset to the default afterwards.
void ShowApplicationError(const std::exception* error, const QString& title, HWND owner);

}  // namespace brivel
