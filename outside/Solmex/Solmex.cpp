// The entry of the report-manager library. It has no arguments: it works on what the screen
// published for the outside libraries. What fails is handed to the application's exception hook.

#include "FrmGestorReportes.h"
#include "platform/Application.h"
#include "platform/DesktopServices.h"

extern "C" __attribute__((visibility("default"))) void MostrarPantalla() {
  Application().Run([] {
    solmex::TFrmGestorReportes form(solmex::ScreenContext::Published(), Application().OwnerWidget());
    form.Cargar();
    brivel::Desktop().ShowModal(form);
  });
}
