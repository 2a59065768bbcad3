#pragma once
// The mail library: a compose window (to, copies, subject, body) whose mail carries the screen's
// rows as an attached workbook, sent through the platform's mail sender with the mail server of
// the installation's settings and the user's own mailbox (GN_USUAR). The login password handed in
// is not needed here: it is never stored, logged or shown.

#include "platform/WindowHandles.h"

class TCustomRemoteServer;

extern "C" {
// Opens the compose window over `application` for the rows of `commandText` read through
// `connection`; failures are told to the user in Spanish, nothing is thrown.
void FGenerarCorreo(HWND application, TCustomRemoteServer* connection, const char16_t* program,
                    const char16_t* user, const char16_t* password, const char16_t* commandText);
}
