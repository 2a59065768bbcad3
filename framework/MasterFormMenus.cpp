/*
 * Builds the main menu bar of the master form and wires its items to the form's handlers.
 * CrearMenus must run first: it creates the actions and menus that the other two functions
 * dereference through the form's members. AsignarBitmapsMenu then adds icons, and
 * CrearMenuHerramientas fills the tools and export menus. Items start disabled unless asked
 * otherwise, and Bind enables them as it connects a handler, so an entry without a handler stays
 * grey.
 */
#include "framework/MasterFormMenus.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QToolButton>
#include <tuple>

#include "controls/BitmapResources.h"
#include "framework/Ugnnorma.h"
#include "platform/Application.h"

namespace brivel {
namespace {

// The object name is set apart from the caption, so code that looks an action up by name does not
// depend on the visible text.
QAction* Item(QMenu* menu, const char* name, const QString& caption, bool enabled = false) {
  QAction* action = menu->addAction(caption);
  action->setObjectName(QString::fromLatin1(name));
  action->setEnabled(enabled);
  return action;
}

QMenu* SubMenu(QWidget* parent, QMenu* menu, const char* name, const QString& caption) {
  // QMenu::addMenu does not take ownership of a menu passed to it, so `parent` is what deletes the
  // submenu.
  auto* sub = new QMenu(caption, parent);
  sub->setObjectName(QString::fromLatin1(name));
  sub->menuAction()->setObjectName(QString::fromLatin1(name));
  menu->addMenu(sub);
  return sub;
}

// Runs a form handler with the application's error handling.
template <class Handler>
void Bind(TfrmFormaMaestro& form, QAction* action, Handler handler) {
  // Enabling is part of binding, so a caller that wants the item disabled must call
  // setEnabled(false) after Bind, not before.
  action->setEnabled(true);
  // The form is the connection's context object: Qt drops the connection when the form is
  // destroyed, so the captured reference is not used afterwards. The handler is captured by value
  // because the parameter is gone by the time the action fires.
  QObject::connect(action, &QAction::triggered, &form,
                   [&form, handler] { Application().Run([&form, handler] { (form.*handler)(); }); });
}

}  // namespace

void CrearMenus(TfrmFormaMaestro& form) {
  form.MMnFrm = new QMenuBar(&form);
  form.MMnFrm->setObjectName(QStringLiteral("MMnFrm"));
  // Keeps the bar inside the form's window on desktops that would otherwise move it to a global
  // menu.
  form.MMnFrm->setNativeMenuBar(false);

  QMenu* archivo = form.MMnFrm->addMenu(QStringLiteral("&Archivo"));
  archivo->setObjectName(QStringLiteral("Archivo1"));
  form.Imprimir3 = Item(archivo, "Imprimir3", QStringLiteral("Presentacion Preliminar"));
  form.PrepararPgina1 = Item(archivo, "PrepararPgina1", QStringLiteral("Preparar Página ..."));
  form.Imprimir1 = Item(archivo, "Imprimir1", QStringLiteral("Imprimir ..."));
  form.GenerarReportes1 = Item(archivo, "GenerarReportes1", QStringLiteral("Generar Reportes"));

  QMenu* edicion = form.MMnFrm->addMenu(QStringLiteral("&Edición"));
  edicion->setObjectName(QStringLiteral("Edicin1"));
  form.Cortar1 = Item(edicion, "Cortar1", QStringLiteral("Cortar Registro"));
  form.Cortar1->setVisible(false);
  form.Copiar1 = Item(edicion, "Copiar1", QStringLiteral("Copiar Registro"));
  form.Pegar1 = Item(edicion, "Pegar1", QStringLiteral("Pegar Registro"));
  edicion->addSeparator();
  form.QBE1 = Item(edicion, "QBE1", QStringLiteral("QBE"));
  form.Tabla1 = Item(edicion, "Tabla1", QStringLiteral("Tabla"));
  Bind(form, form.Tabla1, &TfrmFormaMaestro::Tabla1Click);
  edicion->addSeparator();
  // The member holds the submenu, not an action, so the two log items can be added to it; they
  // have no handler here and stay disabled.
  form.BorradoenGrupo1 = SubMenu(&form, edicion, "BorradoenGrupo1", QStringLiteral("Borrado en Grupo"));
  form.LogRegistro1 = Item(form.BorradoenGrupo1, "LogRegistro1", QStringLiteral("Log Registro"));
  form.LogGeneral1 = Item(form.BorradoenGrupo1, "LogGeneral1", QStringLiteral("Log General"));
  form.ActualizacionenGrupo1 =
      SubMenu(&form, edicion, "ActualizacionenGrupo1", QStringLiteral("Actualizacion en Grupo"));
  form.LogRegistro2 = Item(form.ActualizacionenGrupo1, "LogRegistro2", QStringLiteral("Log Registro"));
  form.LogGeneral2 = Item(form.ActualizacionenGrupo1, "LogGeneral2", QStringLiteral("Log General"));

  form.Exportar1 = form.MMnFrm->addMenu(QStringLiteral("E&xportar"));
  form.Exportar1->setObjectName(QStringLiteral("Exportar1"));
  form.Texto1 = Item(form.Exportar1, "Texto1", QStringLiteral("Texto"));
  form.MnuIExportXML = Item(form.Exportar1, "MnuIExportXML", QStringLiteral("XML"));
  Bind(form, form.Texto1, &TfrmFormaMaestro::Texto1Click);
  Bind(form, form.MnuIExportXML, &TfrmFormaMaestro::MnuIExportXMLClick);

  form.Correo1 = form.MMnFrm->addMenu(QStringLiteral("Herramientas"));
  form.Correo1->setObjectName(QStringLiteral("Correo1"));
  // The tools menu takes these at start-up; the report and merge commands fill them.
  for (auto [menu, name, caption] : {std::tuple{&form.MnuReportes, "MnuReportes", "&Reportes"},
                                     std::tuple{&form.MnuGraficas, "MnuGraficas", "&Graficas"},
                                     std::tuple{&form.MnuWord, "MnuWord", "Combinacion con &Word"}}) {
    *menu = new QMenu(QString::fromLatin1(caption), &form);
    (*menu)->setObjectName(QString::fromLatin1(name));
    (*menu)->menuAction()->setObjectName(QString::fromLatin1(name));
  }

  form.Ayuda2 = form.MMnFrm->addMenu(QStringLiteral("?"));
  form.Ayuda2->setObjectName(QStringLiteral("Ayuda2"));
  form.Ayuda1 = Item(form.Ayuda2, "Ayuda1", QStringLiteral("Ayuda"));
  form.Ayuda1->setShortcut(QKeySequence(Qt::Key_F1));
  Bind(form, form.Ayuda1, &TfrmFormaMaestro::Ayuda1Click);
  // This separator is kept in a member because CrearMenuHerramientas hides it together with the
  // calculator item below.
  form.N10 = form.Ayuda2->addSeparator();
  form.zzz1 = Item(form.Ayuda2, "zzz1", QStringLiteral("Calculadora"));
  Bind(form, form.zzz1, &TfrmFormaMaestro::zzz1Click);
  form.Ayuda2->addSeparator();
  form.AcercadeBriveL1 = Item(form.Ayuda2, "AcercadeBriveL1", QStringLiteral("Acerca de BriveL"));
  Bind(form, form.AcercadeBriveL1, &TfrmFormaMaestro::AcercadeBriveL1Click);

  // An action placed straight on the bar, without a submenu; being disabled, it can display text
  // but cannot be triggered.
  form.InfoBde = form.MMnFrm->addAction(QString());
  form.InfoBde->setObjectName(QStringLiteral("InfoBde"));
  form.InfoBde->setEnabled(false);

  // Belongs to the form but is not attached to the menu bar, and it is still empty at this point.
  form.PpMGrilla = new QMenu(&form);
  form.PpMGrilla->setObjectName(QStringLiteral("PpMGrilla"));
}

// Each action in the table is dereferenced without a null check, so this may run only after
// CrearMenus has created them.
void AsignarBitmapsMenu(TfrmFormaMaestro& form) {
  const std::pair<QAction*, const char*> bitmaps[] = {
      {form.Copiar1, "copiar"},
      {form.Pegar1, "pegar"},
      {form.Cortar1, "cortar"},
      {form.QBE1, "qbe_menu"},
      {form.Tabla1, "lista"},
      {form.Imprimir3, "presentacion"},
      {form.PrepararPgina1, "confprint"},
      {form.Imprimir1, "printer"},
      {form.Ayuda1, "ayuda"},
  };
  for (const auto& [action, name] : bitmaps) action->setIcon(BitmapIcon(QString::fromLatin1(name)));
}

// Besides the menus, the toolbar buttons must exist and already have their permissions applied,
// because their enabled state is read once here and not followed later. Exportar1 is not cleared,
// so a second call would append its two items again.
void CrearMenuHerramientas(TfrmFormaMaestro& form) {
  QMenu* tools = form.Correo1;
  // Clearing deletes the actions this menu owns. The report, graph and Word submenus belong to the
  // form and own their menu actions, so they survive and can be added again below.
  tools->clear();
  // Unlike Item above, this sets an icon and leaves the object name to the caller.
  auto item = [](QMenu* menu, const QString& caption, const char* bitmap, bool enabled) {
    QAction* action = menu->addAction(BitmapIcon(QString::fromLatin1(bitmap)), caption);
    action->setEnabled(enabled);
    return action;
  };
  using Handler = void (TfrmFormaMaestro::*)();
  // "&Insertar", "&Eliminar", "E&ditar" (disabled without handlers); stored designs follow them
  // once the report commands load the submenu.
  auto threeWay = [&](QMenu* sub, const char* bitmap, bool enabled, std::initializer_list<Handler> handlers) {
    sub->setIcon(BitmapIcon(QString::fromLatin1(bitmap)));
    sub->clear();
    tools->addMenu(sub);
    // Bind enables the entries inside regardless, so a missing permission is expressed by
    // disabling the submenu as a whole.
    sub->setEnabled(enabled);
    // The handlers are paired with the verbs by position: the first goes to "&Insertar", the
    // second to "&Eliminar", the third to "E&ditar". A shorter list leaves the remaining verbs
    // disabled.
    const Handler* handler = handlers.begin();
    for (const char* verb : {"&Insertar", "&Eliminar", "E&ditar"}) {
      QAction* action = item(sub, QString::fromUtf8(verb), bitmap, false);
      if (handler != handlers.end()) Bind(form, action, *handler++);
    }
  };
  // The export items follow their toolbar buttons, which the print permission turns off.
  using Exporter = std::tuple<const char*, QString, const char*, QToolButton*, Handler>;
  for (const auto& [name, caption, bitmap, button, handler] :
       {Exporter{"MnuExcel", QStringLiteral("&Exportar a Excel"), "excel", form.SpExportaExcel,
                 &TfrmFormaMaestro::SpBExcelClick},
        Exporter{"MnuAccess", QStringLiteral("Exportar a MS Acces&s"), "TKAccessExport", form.spAccessExport,
                 &TfrmFormaMaestro::spAccessExportClick}}) {
    QAction* action = item(form.Exportar1, caption, bitmap, false);
    action->setObjectName(QString::fromLatin1(name));
    Bind(form, action, handler);
    // Must follow Bind, which has just enabled the action; in the opposite order a button turned
    // off by permission would still leave its menu item usable.
    action->setEnabled(button->isEnabled());
  }
  QAction* correo = item(tools, QStringLiteral("&Correo"), "correo", false);
  correo->setObjectName(QStringLiteral("Correo2"));
  Bind(form, correo, &TfrmFormaMaestro::Correo2Click);
  tools->addSeparator();
  // Both follow the graph button, which the print permission turns off.
  const bool reports = form.SpdBttnGraph->isEnabled();
  threeWay(form.MnuReportes, "reportes", reports,
           {&TfrmFormaMaestro::SpdBttnReportesClick, &TfrmFormaMaestro::EliminarReportesDinamicos1Click,
            &TfrmFormaMaestro::EditarReporteDinamicos1Click});
  threeWay(form.MnuGraficas, "graficas", reports,
           {&TfrmFormaMaestro::SpdBttnGraphClick, &TfrmFormaMaestro::Eliminar2Click,
            &TfrmFormaMaestro::EditarGraficaDinamicaClick});
  // The Word submenu is enabled unconditionally; unlike the two above, it does not depend on the
  // graph button.
  threeWay(form.MnuWord, "word", true,
           {&TfrmFormaMaestro::SpBAyudaClick, &TfrmFormaMaestro::EliminarCombinacionWord1Click,
            &TfrmFormaMaestro::EditarCombinacionWord1Click});
  tools->addSeparator();
  QAction* sum = item(tools, QStringLiteral("&Sumatoria Columna"), "sumatoria", true);
  sum->setObjectName(QStringLiteral("MnuSumatoria"));
  // The item was created enabled, so it is connected directly, but still through Application().Run
  // so that errors in the handler get the same treatment as in Bind.
  QObject::connect(sum, &QAction::triggered, &form,
                   [&form] { Application().Run([&form] { form.SumatoriaColumnaClick(); }); });
  QAction* calculator = item(tools, QStringLiteral("Calculadora"), "calculadora", true);
  calculator->setObjectName(QStringLiteral("MnuCalculadora"));
  QObject::connect(calculator, &QAction::triggered, &form,
                   [&form] { Application().Run([&form] { form.zzz1Click(); }); });
  // The tools menu now offers the calculator through the same handler, so the help menu's entry
  // and the separator before it are hidden. The other separator remains between "Ayuda" and
  // "Acerca de BriveL".
  form.zzz1->setVisible(false);
  form.N10->setVisible(false);
}

}  // namespace brivel
