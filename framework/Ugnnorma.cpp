#include "framework/Ugnnorma.h"

#include <QCloseEvent>
#include <QShowEvent>

#include "platform/Application.h"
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
bool gBoAuditor = false;
bool gBoCriterioIni = false;

void LimpiarEstadoInicial() {
  for (QString* text :
       {&gStProtocolo,      &gStSesion,        &gStServidor,       &gStUsuarioIni,     &gStClaveIni,
        &gStTipoUsuario,    &gStCriterioIni,   &gStVersionCliente, &gStFechaCliente,   &gStServerGUID,
        &gStServerName,     &gStServerGUIDNet, &gStServerNameNet,  &gStPublicKeyToken, &gStCodUsua,
        &gStPassWord,       &gStCodEmpr,       &gStCodEmprIni,     &gStTipoUsua,       &gStNomProg,
        &gStUsuarioWindows, &gStIpCliente,     &gStMotor,          &gStBaseDatos,      &gStServidorBD,
        &gStDateFormat,     &gStPermModificar, &gStPermInsertar,   &gStPermBorrar,     &gStPermConsultar,
        &gStPermImprimir})
    text->clear();
  gLsTokens.clear();
  gHdAdmon = nullptr;
  gSmPosTipo = 0;
  gBoAuditor = false;
  gBoCriterioIni = false;
}

namespace {

// The unit's initialisation and finalisation.
struct UnitLifetime {
  UnitLifetime() { CoInitialize(nullptr); }
  ~UnitLifetime() {
    CoUninitialize();
    LimpiarEstadoInicial();
  }
} unitLifetime;

}  // namespace

TfrmFormaMaestro::TfrmFormaMaestro(QWidget* parent) : TFrmCliAncestro(parent) {
  setObjectName(QStringLiteral("frmFormaMaestro"));
  setWindowFlag(Qt::FramelessWindowHint);
  resize(866, 554);
}

TfrmFormaMaestro::~TfrmFormaMaestro() = default;

namespace {
// A size constraint of 0 or less means "no limit", as in the classic form constraints.
int Constraint(int value) {
  return value > 0 ? value : QWIDGETSIZE_MAX;
}
}  // namespace

void TfrmFormaMaestro::CambiarTamano(int Alto, int Ancho) {
  setMaximumHeight(Constraint(Alto - 18));
  setMaximumWidth(Constraint(Ancho - 2));
}

void TfrmFormaMaestro::CambiarAltura(int Alto) {
  setMaximumHeight(Constraint(Alto - 18));
}

void TfrmFormaMaestro::FormCreate() {}

void TfrmFormaMaestro::FormClose() {}

void TfrmFormaMaestro::showEvent(QShowEvent* event) {
  TFrmCliAncestro::showEvent(event);
  if (startupDone_) return;
  startupDone_ = true;
  Application().Run([this] { FormCreate(); });
}

void TfrmFormaMaestro::closeEvent(QCloseEvent* event) {
  Application().Run([this] { FormClose(); });
  TFrmCliAncestro::closeEvent(event);
}
