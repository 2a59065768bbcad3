// The entries of the graph library. Each runs to its end on the caller's thread; what fails is
// handed to the application's exception hook (the screen shows it) and never leaves the entry.

#include <QApplication>
#include <QVariant>
#include <memory>

#include "FrmGrafica.h"
#include "FrmGraficasGuardadas.h"
#include "GraphStore.h"
#include "platform/Application.h"
#include "platform/DesktopServices.h"
#include "platform/WindowHandles.h"
#include "platform/db/TCustomRemoteServer.h"
#include "platform/db/TDataSet.h"
#include "rtl/Exceptions.h"

namespace {

// Reads up to the terminating zero. A null pointer gives an empty text, so an entry can be called
// without a program or user name.
QString Text(const char16_t* text) {
  return text ? QString::fromUtf16(text) : QString();
}

// The user the screen published for the outside libraries (the author of changes).
QString PublishedUser() {
  // The name travels as a dynamic property of the application object. Without a QApplication, or
  // before the property is set, the author is empty.
  return qApp ? qApp->property("BrivelUsuario").toString() : QString();
}

// Raises before a store is built when there is no server. The entries call this inside Run, so the
// message reaches the exception hook.
std::unique_ptr<vintaro::GraphStore> Store(TCustomRemoteServer* server, const QString& program,
                                           const QString& user) {
  if (!server) throw rtl::Exception(QStringLiteral("Las gráficas necesitan la conexión con el servidor."));
  return std::make_unique<vintaro::GraphStore>(server, program, user);
}

// Turns the caller's pointer into a reference only when the data set exists and is open, so the
// graph form never starts on a null or closed one.
TDataSet& Rows(TDataSet* dataSet) {
  if (!dataSet || !dataSet->Active())
    throw rtl::Exception(
        QStringLiteral("La pantalla no tiene datos abiertos para graficar. Haga primero una consulta."));
  return *dataSet;
}

// The store is made as a constructor argument, so a missing server raises before any window
// exists. ShowModal returns once the form is done, which is why the form can live on the stack.
void Saved(vintaro::TFrmGraficasGuardadas::Modo modo, HWND app, TCustomRemoteServer* server,
           const char16_t* program) {
  vintaro::TFrmGraficasGuardadas form(modo, Store(server, Text(program), PublishedUser()), WidgetOf(app));
  brivel::Desktop().ShowModal(form);
}

}  // namespace

extern "C" {

// Here the author comes from the caller's `user`, while the other entries use the published user.
// The lambda may capture by reference because Run calls it before returning.
__attribute__((visibility("default"))) void FGenerarGrafica(HWND app, TCustomRemoteServer* server,
                                                            TDataSet* dataSet, const char16_t* program,
                                                            const char16_t* user) {
  ::Application().Run([&] {
    vintaro::TFrmGrafica form(Rows(dataSet), Store(server, Text(program), Text(user)), WidgetOf(app));
    // Runs before the form is shown: if it throws, unwinding destroys the form and the user sees
    // only the error.
    form.Nueva();
    brivel::Desktop().ShowModal(form);
  });
}

__attribute__((visibility("default"))) void FEliminarGraficaDinamica(HWND app, TCustomRemoteServer* server,
                                                                     const char16_t* program) {
  ::Application().Run([&] { Saved(vintaro::TFrmGraficasGuardadas::Modo::Eliminar, app, server, program); });
}

__attribute__((visibility("default"))) void FEditarGraficaDinamica(HWND app, TCustomRemoteServer* server,
                                                                   const char16_t* program) {
  ::Application().Run([&] { Saved(vintaro::TFrmGraficasGuardadas::Modo::Editar, app, server, program); });
}

__attribute__((visibility("default"))) void FAbrirGraficaDinamica(HWND app, TCustomRemoteServer* server,
                                                                  short number, const char16_t* program,
                                                                  TDataSet* dataSet) {
  ::Application().Run([&] {
    // Rows and Store are evaluated in no fixed order, so when both the data and the server are
    // missing, either message may appear.
    vintaro::TFrmGrafica form(Rows(dataSet), Store(server, Text(program), PublishedUser()), WidgetOf(app));
    form.Abrir(number);
    brivel::Desktop().ShowModal(form);
  });
}

}  // extern "C"
