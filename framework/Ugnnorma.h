#pragma once
// TfrmFormaMaestro: the master browse form, and the module-level start-up state that the host's
// load call fills and the master form's start-up reads. The unit's load initialises COM for the
// loading thread and its unload uninitialises it.

#include <QString>
#include <QStringList>

#include "framework/UCliAncestro.h"
#include "platform/WindowHandles.h"

class QCloseEvent;
class QShowEvent;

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
extern bool gBoAuditor;
extern bool gBoCriterioIni;

// Empties every text of the start-up state (the unit's finalisation does this too).
void LimpiarEstadoInicial();

class TfrmFormaMaestro : public TFrmCliAncestro {
  Q_OBJECT

 public:
  explicit TfrmFormaMaestro(QWidget* parent = nullptr);
  ~TfrmFormaMaestro() override;

  // Maximum height := Alto - 18, maximum width := Ancho - 2 (a result of 0 or less lifts the limit).
  void CambiarTamano(int Alto, int Ancho);
  // Maximum height := Alto - 18.
  void CambiarAltura(int Alto);

  // True once the first showing ran the start-up.
  bool StartupDone() const { return startupDone_; }

 protected:
  // The start-up of the form's first showing; errors go to the application's exception hook.
  virtual void FormCreate();
  // Runs when the form closes.
  virtual void FormClose();

  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  bool startupDone_ = false;
};
