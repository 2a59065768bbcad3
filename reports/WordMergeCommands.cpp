/*
 * Connects the Word merge submenu of a screen to the windows that create, run, edit and delete
 * definitions. Each click command builds a fresh window, gives it the screen's context and works
 * inside ConPrefijo, which puts a text naming the operation before an error. CargarMenuWord closes
 * the circle: the entries it builds call these commands, and those that change definitions call it
 * again. The entries capture a pointer to this object, so it has to outlive them.
 */
#include "reports/WordMergeCommands.h"

#include <QFileInfo>
#include <QWidget>
#include <memory>

#include "data/USClientDataSet.h"
#include "platform/Application.h"
#include "platform/BusyCursor.h"
#include "platform/DesktopServices.h"
#include "reports/ReportMenus.h"
#include "reports/UCrearWord.h"
#include "reports/UEditarWord.h"
#include "reports/UEliminarWord.h"
#include "reports/WordMergeData.h"
#include "rtl/Exceptions.h"

namespace brivel::reports {

namespace {

const QString kErrorCreacion =
    QStringLiteral("Se produjo un error durante la creación de la combinación de correspondencia: ");
const QString kErrorApertura =
    QStringLiteral("Se produjo un error durante la apertura de la combinación de correspondencia: ");
const QString kErrorEliminacion =
    QStringLiteral("Se produjo un error durante la eliminación de la combinación de correspondencia: ");

// Runs `action`; an error leaves with `prefix` before its text and the default cursor back.
template <class Action>
void ConPrefijo(const QString& prefix, Action action) {
  // Just rtl::Exception and its descendants are caught; other types pass through without a prefix.
  // The new exception is a plain rtl::Exception, so handlers further up cannot tell which
  // descendant was thrown.
  try {
    action();
  } catch (const rtl::Exception& error) {
    ResetCursor();
    throw rtl::Exception(prefix + error.Message());
  }
}

QString Caption() {
  return QStringLiteral("BriveL - ") + Application().Title();
}

}  // namespace

WordMergeCommands::WordMergeCommands(DynamicReportScreen screen, QMenu* wordMenu)
    : screen_(std::move(screen)), wordMenu_(wordMenu) {}

// The company, auditor, form and data set may be unset in screen_ and then fall back to the
// application's Tag, false, an empty name and null. userCode and programName are called untested,
// so the screen must supply them.
void WordMergeCommands::Iniciar(TFrmCrearWord& window) const {
  window.gSmCodiEmpr = screen_.company ? screen_.company() : Application().Tag();
  window.gStCodiUsua = screen_.userCode();
  window.gStNombProg = screen_.programName();
  window.gBoUsuaAudi = screen_.auditor && screen_.auditor();
  window.gStForma = screen_.form ? screen_.form->objectName() : QString();
  window.gQrPrinc = screen_.dataSet ? screen_.dataSet() : nullptr;
  window.gBoCreoReporte = false;
  window.gBoGeneroReporte = false;
  window.setWindowTitle(Caption());
}

void WordMergeCommands::SpBAyudaClick() {
  ConPrefijo(kErrorCreacion, [this] {
    auto window = std::make_unique<TFrmCrearWord>(screen_.form, screen_.connection);
    {
      // The busy cursor covers the loading alone; the block ends before Mostrar, so the user does
      // not work in the window under it.
      BusyCursor busy;
      // Has to precede the query, which takes gStNombProg as its parameter.
      Iniciar(*window);
      AbrirCombinaciones(*window->CdsCWord, screen_.connection, window->gStNombProg);
      window->CargarCampos();
    }
    window->Mostrar();
    if (window->gBoCreoReporte) CargarMenuWord();
  });
}

void WordMergeCommands::ClickCombinacionWord(const QString& caption) {
  ConPrefijo(kErrorApertura, [this, &caption] {
    auto window = std::make_unique<TFrmCrearWord>(screen_.form, screen_.connection);
    Iniciar(*window);
    // A caption such as "&3 Cartas" stands for definition 3, the RMT_CWOR looked up below.
    const int numero = NumeroItemMenu(caption);
    SClientDataSet& definiciones = *window->CdsCWord;
    AbrirCombinaciones(definiciones, screen_.connection, window->gStNombProg);
    if (!definiciones.Locate(QStringLiteral("RMT_CWOR"), numero)) return;
    const QString plantilla = definiciones.FieldByName(QStringLiteral("RUT_PLAN"))->AsString().trimmed();
    const QString datos = definiciones.FieldByName(QStringLiteral("RUT_DATA"))->AsString().trimmed();
    const QString campos = definiciones.FieldByName(QStringLiteral("CAM_GENE"))->AsString().trimmed();
    // Both files are checked before anything is written, so a missing template stops the command
    // with the old data file untouched.
    if (!QFileInfo::exists(plantilla))
      throw rtl::Exception(QStringLiteral("Archivo de Plantilla de Word ") + plantilla +
                           QStringLiteral(" no Encontrato."));
    if (!QFileInfo::exists(datos))
      throw rtl::Exception(QStringLiteral("Archivo de Datos para Combinación ") + datos +
                           QStringLiteral(" no Encontrato."));
    QStringList codigos, titulos;
    window->GenerarListas(codigos, titulos, campos);
    // The rows must be in the data file before the template is opened on them.
    window->GenerarArchivoPlano(datos, codigos, titulos);
    window->AbrirAplicacionWord(plantilla);
  });
}

void WordMergeCommands::EliminarCombinacionWord1Click() {
  ConPrefijo(kErrorEliminacion, [this] {
    auto window = std::make_unique<TFrmEliminarWord>(screen_.form, screen_.connection);
    window->CargarCombinaciones(screen_.programName());
    window->setWindowTitle(Caption());
    // The window also closes with OK after a No, so the modal result alone is no confirmation.
    // Closing does not destroy the window, and its list selection remains readable for the
    // deletion below.
    if (Desktop().ShowModal(*window) != mrOk || !window->gBoEliminoPlantilla) return;
    // Definitions deleted before a failure are gone, so the submenu follows in every case.
    struct RebuildAtEnd {
      WordMergeCommands& commands;
      ~RebuildAtEnd() {
        // This can run while a failed deletion is unwinding the stack; an exception that left the
        // destructor would then end the program.
        Application().Run([this] { commands.CargarMenuWord(); });
      }
    } rebuild{*this};
    window->EliminarSeleccionadas();
  });
}

void WordMergeCommands::EditarCombinacionWord1Click() {
  // Declared outside ConPrefijo, so the rebuild comes after the window is destroyed and after an
  // error has received its prefix.
  struct RebuildAtEnd {
    WordMergeCommands& commands;
    ~RebuildAtEnd() {
      Application().Run([this] { commands.CargarMenuWord(); });
    }
  } rebuild{*this};
  ConPrefijo(kErrorApertura, [this] {
    auto window = std::make_unique<TFrmEditarWord>(screen_.form, screen_.connection);
    window->Limpiar();
    window->setWindowTitle(Caption());
    window->CargarCombinaciones(screen_.programName());
    Desktop().ShowModal(*window);
  });
}

void WordMergeCommands::CargarMenuWord() {
  if (!wordMenu_ || !screen_.cdsTemporal) return;
  // The qualified name selects the free function; the bare name would find this member, which
  // takes no arguments.
  brivel::reports::CargarMenuWord(*wordMenu_, *screen_.cdsTemporal, screen_.programName(),
                                  {[this] { SpBAyudaClick(); }, [this] { EliminarCombinacionWord1Click(); },
                                   [this] { EditarCombinacionWord1Click(); },
                                   [this](const QString& caption) { ClickCombinacionWord(caption); }});
}

}  // namespace brivel::reports
