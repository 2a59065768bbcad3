#pragma once
// The hand-shake with the host's task administrator: before a load the host writes, under
// HKEY_CURRENT_USER\SOFTWARE\BRIVEL\<program>, the administrator number ("HANDLE") and its
// administrator window ("ADMON"); the screen proves it was started by that host by matching the
// number against its user-type text, then tells the administrator its window.

#include <QString>

#include "platform/WindowHandles.h"

namespace brivel {

// Message that hands the administrator the screen's window (wParam) after a good hand-shake.
inline constexpr UINT WM_BRIVEL_FORMA = WM_USER + 5;
// Message that hands it the window of a screen opened from a link.
inline constexpr UINT WM_BRIVEL_VINCULO = WM_USER + 6;

struct AdmonHandshake {
  bool keyFound = false;  // the program's key exists
  bool holds = false;     // the key exists and its number equals the user type's
  HWND admon = nullptr;   // the administrator window named by "ADMON" (null when unreadable)
};

// Reads the program's key. The administrator number of `tipoUsuario` (type letter at
// `position`) is compared with "HANDLE"; a number that is not one raises rtl::EConvertError.
AdmonHandshake LeerHandleAdmon(const QString& programName, const QString& tipoUsuario, int position);

// Writes `title` to HKEY_CURRENT_USER\SOFTWARE\BRIVEL value "VINCULOS" (key created if missing).
void EscribirVinculos(const QString& title);

// Deletes HKEY_CURRENT_USER\SOFTWARE\BRIVEL\<program> when it exists.
void BorrarClavePrograma(const QString& programName);

}  // namespace brivel
