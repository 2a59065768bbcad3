#pragma once
// The module-level start-up state: the texts the host's load call stores, and what the master
// form's start-up derives from them and from the login. Process-global, UI thread only.

#include <QString>
#include <QStringList>
#include <QVariant>

#include "platform/WindowHandles.h"

// Start-up state set by the load call (all process-global, UI thread only).
extern HWND gHdAdmon;
extern QString gStProtocolo;
extern QString gStSesion;
extern QString gStServidor;
extern QString gStUsuarioIni;
extern QString gStClaveIni;
extern QString gStTipoUsuario;
extern QString gStCriterioIni;
extern QString gStVersionCliente;
extern QString gStFechaCliente;
extern QString gStServerGUID;
extern QString gStServerName;
extern QString gStServerGUIDNet;
extern QString gStServerNameNet;
extern QString gStPublicKeyToken;
extern QStringList gLsTokens;

// State derived by the master form's start-up.
extern QString gStCodUsua;
extern QString gStPassWord;
extern QString gStCodEmpr;
extern QString gStCodEmprIni;
extern QString gStTipoUsua;
extern int gSmPosTipo;
extern QString gStNomProg;
extern QString gStUsuarioWindows;
extern QString gStIpCliente;
extern QString gStMotor;
extern QString gStBaseDatos;
extern QString gStServidorBD;
extern QString gStDateFormat;
extern QString gStPermModificar;
extern QString gStPermInsertar;
extern QString gStPermBorrar;
extern QString gStPermConsultar;
extern QString gStPermImprimir;
extern QString gStPermUpdRegistro;
extern QString gStPermUpdGeneral;
extern QString gStPermDelRegistro;
extern QString gStPermDelGeneral;
extern bool gBoAuditor;
extern bool gBoCriterioIni;
// The login's D[12]; nothing reads it.
extern QVariant gVaSesionServidor;
// The record copy buffer of the copy and paste commands.
extern QVariant gVaPortapapeles;

// Empties every text of the start-up state (the unit's finalisation does this too).
void LimpiarEstadoInicial();
