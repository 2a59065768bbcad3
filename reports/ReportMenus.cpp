/*
 * Fills a popup menu with three fixed commands followed by one entry per stored design read from
 * the database, and turns such an entry's caption back into its number. The three public loaders
 * differ only in the query, parameter and column names they pass to one shared routine. The
 * caption links both halves: it is built as number, blank, name, and a clicked entry hands it
 * unchanged to the open handler, so the number must stay in front of the first blank.
 */
#include "reports/ReportMenus.h"

#include <QAction>
#include <QMenu>

#include "data/USClientDataSet.h"
#include "platform/Application.h"
#include "platform/BusyCursor.h"
#include "rtl/Exceptions.h"

// Cuts at the first blank, then drops one ampersand wherever it stands: "1&2 Ventas" becomes
// "1&2", then "12". A caption that begins with a blank leaves an empty text, which fails the
// conversion and throws.
int NumeroItemMenu(const QString& caption) {
  const qsizetype blank = caption.indexOf(QLatin1Char(' '));
  QString text = (blank < 0 ? caption : caption.left(blank + 1)).trimmed();
  const qsizetype amp = text.indexOf(QLatin1Char('&'));
  if (amp >= 0) text = text.left(amp).trimmed() + text.mid(amp + 1).trimmed();
  bool ok = false;
  const int number = text.toInt(&ok);
  if (!ok) throw rtl::EConvertError(QStringLiteral("'%1' no es un valor entero válido").arg(text));
  return number;
}

namespace brivel::reports {

namespace {

struct StoredSource {
  QString sql;
  QString parameter;
  QString number;
  QString name;
};

QAction* AddItem(QMenu& menu, const QString& caption, std::function<void()> handler) {
  QAction* action = menu.addAction(caption);
  // The menu is the connection's context and the action's owner, so clearing or destroying the
  // menu ends the connection too.
  QObject::connect(action, &QAction::triggered, &menu, [handler = std::move(handler)] {
    if (handler) Application().Run(handler);
  });
  return action;
}

void CargarMenu(QMenu& menu, SClientDataSet& cdsTemporal, const QString& programa,
                const StoredItemsMenu& handlers, const StoredSource& source) {
  BusyCursor busy;
  menu.clear();
  AddItem(menu, QStringLiteral("&Insertar"), handlers.insertar);
  AddItem(menu, QStringLiteral("&Eliminar"), handlers.eliminar);
  AddItem(menu, QStringLiteral("E&ditar"), handlers.editar);
  cdsTemporal.Close();
  cdsTemporal.SetCommandText(source.sql);
  cdsTemporal.ParamByName(source.parameter).SetAsString(programa);
  cdsTemporal.Open();
  // Without stored designs the menu ends after the fixed entries, with no dangling separator.
  if (cdsTemporal.IsEmpty()) return;
  menu.addSeparator();
  const TField* number = cdsTemporal.FieldByName(source.number);
  const TField* name = cdsTemporal.FieldByName(source.name);
  for (cdsTemporal.First(); !cdsTemporal.Eof(); cdsTemporal.Next()) {
    // Fixed-width name columns come back padded with blanks.
    QString title = name->AsString();
    while (title.endsWith(u' ')) title.chop(1);
    const QString caption = QStringLiteral("&") + number->AsString().trimmed() + QLatin1Char(' ') + title;
    // Handler and caption are captured by value because the click comes after this loop and its
    // locals are gone.
    AddItem(menu, caption, [open = handlers.abrir, caption] {
      if (open) open(caption);
    });
  }
}

}  // namespace

void CargarMenuReportes(QMenu& menu, SClientDataSet& cdsTemporal, const QString& programa,
                        const StoredItemsMenu& handlers) {
  CargarMenu(menu, cdsTemporal, programa, handlers,
             {QStringLiteral(" SELECT * FROM GN_DREPO  WHERE UPPER(FOR_DREP) = UPPER(:P_FOR_DREP) "),
              QStringLiteral("P_FOR_DREP"), QStringLiteral("RMT_DREP"), QStringLiteral("NOM_DREP")});
}

void CargarMenuGraficas(QMenu& menu, SClientDataSet& cdsTemporal, const QString& programa,
                        const StoredItemsMenu& handlers) {
  CargarMenu(menu, cdsTemporal, programa, handlers,
             {QStringLiteral(" SELECT * FROM GN_DGRAF  WHERE FOR_DGRA = :P_FOR_DGRA "),
              QStringLiteral("P_FOR_DGRA"), QStringLiteral("RMT_DGRA"), QStringLiteral("NOM_DGRA")});
}

void CargarMenuWord(QMenu& menu, SClientDataSet& cdsTemporal, const QString& programa,
                    const StoredItemsMenu& handlers) {
  CargarMenu(menu, cdsTemporal, programa, handlers,
             {QStringLiteral(" SELECT * FROM GN_CWORD  WHERE FOR_CWOR = :P_FOR_CWOR "),
              QStringLiteral("P_FOR_CWOR"), QStringLiteral("RMT_CWOR"), QStringLiteral("NOM_CWOR")});
}

}  // namespace brivel::reports
