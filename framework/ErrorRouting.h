#pragma once
// Unhandled errors of the screen: classified by a kind letter and shown to the user titled with
// the screen's title. The host's error library ("Derlin.dll") shows them when it is installed;
// it exports
//   extern "C" void PGnMostrarError(HWND owner, const char16_t* title, char16_t kind,
//                                   const char16_t* message, int flags);
// Without it the error goes through the desktop services as an error message box.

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

// "R" out of resources, "D" database, "C" conversion, "X" any other exception, "G" none.
QChar ErrorKind(const std::exception* error);

// Shows `error`. An out-of-memory error is not shown but thrown again as rtl::EOutOfMemory.
// The cursor is reset to the default afterwards.
void ShowApplicationError(const std::exception* error, const QString& title, HWND owner);

}  // namespace brivel
