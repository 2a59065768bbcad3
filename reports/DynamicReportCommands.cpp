/*
 * Runs the report and graph commands of a screen and rebuilds the two submenus whose items lead
 * back into them. Report commands create a window for each call and hand it the connection, names
 * and data set read from screen_ at that moment. Graph and manager commands instead call entries
 * looked up by name in libraries loaded on first use, once the screen's context has been published
 * on the application object. Commands that may change what is stored end by reloading the menus
 * concerned.
 */
#include "reports/DynamicReportCommands.h"

#include <QApplication>
#include <QWidget>
#include <memory>

#include "data/USClientDataSet.h"
#include "platform/Application.h"
#include "platform/BusyCursor.h"
#include "platform/db/TDCOMConnection.h"
#include "reports/OutsideReportLibraries.h"
#include "reports/ReportDataSetAdapter.h"
#include "reports/ReportMenus.h"
#include "reports/UDReport.h"
#include "reports/UEditarDRepo.h"
#include "reports/UEliminarDRepo.h"
#include "rtl/Exceptions.h"

namespace brivel::reports {

namespace {

// The screen's data set held still and moved to its first row while a report window reads it.
class ScreenDataSetFrame final {
 public:
  // The guard is built before First() runs, so the row it remembers is the user's and not the
  // first one.
  explicit ScreenDataSetFrame(TDataSet* dataSet) : guard_(dataSet) {
    if (dataSet && dataSet->Active()) dataSet->First();
  }

 private:
  // Handlers declare the frame after the window, so it is destroyed first and the user's row is
  // back before the window goes.
  DataSetPositionGuard guard_;
};

// The pointer leads into the string's own buffer, so the caller must keep the QString alive and
// unchanged while it is used. That is why the graph handlers hold program and user in named
// locals.
const char16_t* Utf16(const QString& text) {
  return reinterpret_cast<const char16_t*>(text.utf16());
}

}  // namespace

DynamicReportCommands::DynamicReportCommands(DynamicReportScreen screen) : screen_(std::move(screen)) {}

// The outside libraries stay loaded until the process ends, as the screens expect.
DynamicReportCommands::~DynamicReportCommands() = default;

int DynamicReportCommands::Company() const {
  return screen_.company ? screen_.company() : Application().Tag();
}

QString DynamicReportCommands::FormName() const {
  return screen_.form ? screen_.form->objectName() : QString();
}

TDataSet* DynamicReportCommands::ScreenDataSet() const {
  return screen_.dataSet ? screen_.dataSet() : nullptr;
}

// programName, userCode and formTitle must be set, because calling an empty std::function throws
// std::bad_function_call. A missing auditor getter counts as not being an auditor.
void DynamicReportCommands::Iniciar(TFrmUDRepor& window, TDataSet* dataSet) const {
  window.IniciarReporteDinamico(screen_.connection, Company(), screen_.programName(), screen_.userCode(),
                                FormName(), screen_.formTitle(), screen_.auditor && screen_.auditor(),
                                dataSet);
}

void DynamicReportCommands::SpdBttnReportesClick() {
  TDataSet* dataSet = ScreenDataSet();
  auto window = std::make_unique<TFrmUDRepor>(screen_.form);
  ScreenDataSetFrame frame(dataSet);
  {
    // The block ends the busy cursor before the modal window opens. Iniciar must precede
    // CargarCampos, which uses the auditor flag it sets to decide on the audit columns.
    BusyCursor busy;
    Iniciar(*window, dataSet);
    window->CargarCampos(dataSet);
  }
  window->Mostrar();
  if (window->CreoReporte()) CargarMenuReportes();
}

void DynamicReportCommands::ClickReporteDinamico(const QString& caption) {
  TDataSet* dataSet = ScreenDataSet();
  auto window = std::make_unique<TFrmUDRepor>(screen_.form);
  ScreenDataSetFrame frame(dataSet);
  // "&12 Ventas" gives 12, the RMT_DREP to open. A caption without a leading number throws here,
  // before the window opens any data, and the frame still restores the row.
  const int number = NumeroItemMenu(caption);
  {
    BusyCursor busy;
    Iniciar(*window, dataSet);
  }
  window->AbrirReporteDinamico(number);
}

void DynamicReportCommands::EliminarReportesDinamicos1Click() {
  auto window = std::make_unique<TFrmEliminarDRepo>(screen_.form);
  // Starts false, so the menu is reloaded only when the window sets it.
  bool deleted = false;
  window->EliminarReporteDinamico(screen_.connection, Company(), screen_.programName(), screen_.userCode(),
                                  FormName(), screen_.formTitle(), deleted);
  if (deleted) CargarMenuReportes();
}

void DynamicReportCommands::EditarReporteDinamicos1Click() {
  TDataSet* dataSet = ScreenDataSet();
  auto window = std::make_unique<TFrmEditarDRepo>(screen_.form);
  ScreenDataSetFrame frame(dataSet);
  // The destructor reloads the menu on every way out, exceptions included. Being declared last, it
  // runs before the frame and the window are destroyed. Destructors are noexcept by default, so an
  // exception leaving Run here would end the process.
  struct RebuildAtEnd {
    DynamicReportCommands& commands;
    ~RebuildAtEnd() {
      Application().Run([this] { commands.CargarMenuReportes(); });
    }
  } rebuild{*this};
  window->EditarReporteDinamico(screen_.connection, dataSet, Company(), screen_.programName(),
                                screen_.userCode(), FormName(), screen_.formTitle());
}

void DynamicReportCommands::CargarMenuReportes() {
  if (!screen_.reportsMenu || !screen_.cdsTemporal) return;
  // The qualified name is needed: unqualified, it would find this member function instead. The
  // lambdas keep `this`, so the menu items must not be triggered after this object is gone.
  brivel::reports::CargarMenuReportes(
      *screen_.reportsMenu, *screen_.cdsTemporal, screen_.programName(),
      {[this] { SpdBttnReportesClick(); }, [this] { EliminarReportesDinamicos1Click(); },
       [this] { EditarReporteDinamicos1Click(); },
       [this](const QString& caption) { ClickReporteDinamico(caption); }});
}

// Text getters that are missing publish an empty text, and a missing canDelete publishes false.
// Nothing here clears the properties after a call.
void DynamicReportCommands::PublicarContexto() const {
  if (!qApp) return;
  qApp->setProperty("BrivelConexion", QVariant::fromValue<QObject*>(screen_.connection));
  qApp->setProperty("BrivelDatos", QVariant::fromValue<QObject*>(ScreenDataSet()));
  qApp->setProperty("BrivelPrograma", screen_.programName ? screen_.programName() : QString());
  qApp->setProperty("BrivelUsuario", screen_.userCode ? screen_.userCode() : QString());
  qApp->setProperty("BrivelTitulo", screen_.formTitle ? screen_.formTitle() : QString());
  qApp->setProperty("BrivelPermBorrar", screen_.canDelete ? screen_.canDelete() : false);
}

// Publishes on every call, not just when loading, so the library sees the current screen. A failed
// load leaves the handle null, and the next command tries again.
HMODULE DynamicReportCommands::Graficas() {
  PublicarContexto();
  if (!vintaro_) vintaro_ = LoadLibrary(QStringLiteral("Vintaro.dll"));
  if (!vintaro_)
    throw rtl::Exception(QStringLiteral("No se ha sido posible cargar la librería Gráficos: Vintaro.dll."));
  return vintaro_;
}

HMODULE DynamicReportCommands::Reportes() {
  PublicarContexto();
  if (!solmex_) solmex_ = LoadLibrary(QStringLiteral("Solmex.dll"));
  if (!solmex_)
    throw rtl::Exception(QStringLiteral("No se ha sido posible cargar la librería de Reportes: Solmex.dll."));
  return solmex_;
}

// GetProcAddress gives null for an unknown name, and callers then return without doing anything.
// The cast is unchecked, so Entry must match the exported signature exactly.
template <class Entry>
Entry DynamicReportCommands::Lookup(HMODULE library, const char* name) const {
  return reinterpret_cast<Entry>(GetProcAddress(library, name));
}

void DynamicReportCommands::SpdBttnGraphClick() {
  BusyCursor busy;
  auto entry = Lookup<TFGenerarGrafica>(Graficas(), "FGenerarGrafica");
  if (!entry) return;
  TDataSet* dataSet = ScreenDataSet();
  const QString program = screen_.programName(), user = screen_.userCode();
  entry(Application().OwnerWindow(), screen_.connection, dataSet, Utf16(program), Utf16(user));
  // The entry returns nothing to tell whether a graph was stored, so the menu is reloaded after
  // each call.
  CargarMenuGraficas();
}

void DynamicReportCommands::Eliminar2Click() {
  BusyCursor busy;
  auto entry = Lookup<TFEliminarGraficaDinamica>(Graficas(), "FEliminarGraficaDinamica");
  if (!entry) return;
  const QString program = screen_.programName();
  entry(Application().OwnerWindow(), screen_.connection, Utf16(program));
  CargarMenuGraficas();
}

void DynamicReportCommands::EditarGraficaDinamicaClick() {
  BusyCursor busy;
  auto entry = Lookup<TFEditarGraficaDinamica>(Graficas(), "FEditarGraficaDinamica");
  if (!entry) return;
  const QString program = screen_.programName();
  entry(Application().OwnerWindow(), screen_.connection, Utf16(program));
  CargarMenuGraficas();
}

void DynamicReportCommands::ClickGraficaDinamica(const QString& caption) {
  BusyCursor busy;
  auto entry = Lookup<TFAbrirGraficaDinamica>(Graficas(), "FAbrirGraficaDinamica");
  if (!entry) return;
  // The entry takes a short, so 32767 is the highest number that passes unchanged.
  const short number = short(NumeroItemMenu(caption));
  TDataSet* dataSet = ScreenDataSet();
  const QString program = screen_.programName();
  entry(Application().OwnerWindow(), screen_.connection, number, Utf16(program), dataSet);
}

void DynamicReportCommands::CargarMenuGraficas() {
  if (!screen_.graphsMenu || !screen_.cdsTemporal) return;
  brivel::reports::CargarMenuGraficas(*screen_.graphsMenu, *screen_.cdsTemporal, screen_.programName(),
                                      {[this] { SpdBttnGraphClick(); }, [this] { Eliminar2Click(); },
                                       [this] { EditarGraficaDinamicaClick(); },
                                       [this](const QString& caption) { ClickGraficaDinamica(caption); }});
}

void DynamicReportCommands::GenerarReportes1Click() {
  BusyCursor busy;
  auto entry = Lookup<TMostrarPantalla>(Reportes(), "MostrarPantalla");
  if (!entry) return;
  entry();
  // The manager may have deleted reports or graphs of this program.
  CargarMenuReportes();
  // Both reloads use the same cdsTemporal, so they must run one after the other.
  CargarMenuGraficas();
}

}  // namespace brivel::reports
