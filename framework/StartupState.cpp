/*
 * Defines the process-wide start-up variables and ties their clearing to the module's lifetime.
 * StoreLoadTexts fills the first block, and LimpiarEstadoInicial sets both blocks back to empty,
 * zero, false or null. The static object unitLifetime starts COM when it is built; when it is
 * destroyed it ends COM and then clears the state.
 */
#include "framework/StartupState.h"

#include "platform/ComInit.h"

HWND gHdAdmon = nullptr;
QString gStProtocolo;
QString gStSesion;
QString gStServidor;
QString gStUsuarioIni;
QString gStClaveIni;
QString gStTipoUsuario;
QString gStCriterioIni;
QString gStVersionCliente;
QString gStFechaCliente;
QString gStServerGUID;
QString gStServerName;
QString gStServerGUIDNet;
QString gStServerNameNet;
QString gStPublicKeyToken;
// Stays empty when the criteria are blank; otherwise it is rebuilt on each StoreLoadTexts call.
QStringList gLsTokens;

QString gStCodUsua;
QString gStPassWord;
QString gStCodEmpr;
QString gStCodEmprIni;
QString gStTipoUsua;
int gSmPosTipo = 0;
QString gStNomProg;
QString gStUsuarioWindows;
QString gStIpCliente;
QString gStMotor;
QString gStBaseDatos;
QString gStServidorBD;
QString gStDateFormat;
QString gStPermModificar;
QString gStPermInsertar;
QString gStPermBorrar;
QString gStPermConsultar;
QString gStPermImprimir;
QString gStPermUpdRegistro;
QString gStPermUpdGeneral;
QString gStPermDelRegistro;
QString gStPermDelGeneral;
bool gBoAuditor = false;
bool gBoCriterioIni = false;
QVariant gVaSesionServidor;
// Shared by all TOperacionesRegistro objects, so a record copied through one can be pasted through
// another.
QVariant gVaPortapapeles;

// The list is kept by hand: a text variable added above must be added here too, or it keeps its
// old value after a clear.
void LimpiarEstadoInicial() {
  for (QString* text :
       {&gStProtocolo,      &gStSesion,          &gStServidor,       &gStUsuarioIni,      &gStClaveIni,
        &gStTipoUsuario,    &gStCriterioIni,     &gStVersionCliente, &gStFechaCliente,    &gStServerGUID,
        &gStServerName,     &gStServerGUIDNet,   &gStServerNameNet,  &gStPublicKeyToken,  &gStCodUsua,
        &gStPassWord,       &gStCodEmpr,         &gStCodEmprIni,     &gStTipoUsua,        &gStNomProg,
        &gStUsuarioWindows, &gStIpCliente,       &gStMotor,          &gStBaseDatos,       &gStServidorBD,
        &gStDateFormat,     &gStPermModificar,   &gStPermInsertar,   &gStPermBorrar,      &gStPermConsultar,
        &gStPermImprimir,   &gStPermUpdRegistro, &gStPermUpdGeneral, &gStPermDelRegistro, &gStPermDelGeneral})
    text->clear();
  gLsTokens.clear();
  gHdAdmon = nullptr;
  gSmPosTipo = 0;
  gBoAuditor = false;
  gBoCriterioIni = false;
  // Assigning a fresh QVariant lets go of the value held before, which for the copy buffer is a
  // whole record.
  gVaSesionServidor = QVariant();
  gVaPortapapeles = QVariant();
}

namespace {

// The master form's initialisation and finalisation: COM for the loading thread, and the state
// released at unload. Defined after the state, so it is destroyed before it.
struct UnitLifetime {
  UnitLifetime() { CoInitialize(nullptr); }
  ~UnitLifetime() {
    CoUninitialize();
    LimpiarEstadoInicial();
  }
} unitLifetime;

}  // namespace
