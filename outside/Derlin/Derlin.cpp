/*
 * Packs an error's texts and its kind letter, spelled out in Spanish, into one message box request
 * and hands that to the desktop services.
 */
#include "outside/Derlin/Derlin.h"

#include <QString>

#include "platform/DesktopServices.h"

namespace brivel {

const char* NombreTipoError(char16_t kind) {
  switch (kind) {
    case u'R':
      return "Recursos";
    case u'D':
      return "Base de datos";
    case u'C':
      return "Conversión";
    case u'X':
      return "Otro";
    // The letter G has no case of its own and lands here with every unlisted letter.
    default:
      return "General";
  }
}

}  // namespace brivel

extern "C" void PGnMostrarError(HWND, const char16_t* title, char16_t kind, const char16_t* message,
                                const char16_t* errorClass, int) {
  // A null title, message or class becomes an empty string.
  auto text = [](const char16_t* t) { return t ? QString::fromUtf16(t) : QString(); };
  brivel::MessageBoxRequest request;
  request.caption = text(title);
  request.text = text(message);
  request.icon = brivel::MsgIcon::Error;
  request.buttons = brivel::MsgButtons::Ok;
  // The raw letter follows the name, so an unlisted kind stays recognisable: Z reads "General
  // (Z)".
  request.informative = QStringLiteral("Tipo de error: ") + QString::fromUtf8(brivel::NombreTipoError(kind)) +
                        QStringLiteral(" (") + QChar(kind) + u')';
  request.details =
      QStringLiteral("Clase: ") + text(errorClass) + QStringLiteral("\nMensaje: ") + text(message);
  brivel::Desktop().MessageBox(request);
}
