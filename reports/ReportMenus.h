#pragma once
// The submenus of stored dynamic reports and graphs in a master form's tools menu, and the reading
// of a stored item's number back from its caption.

#include <QString>
#include <functional>

class QAction;
class QMenu;
class SClientDataSet;

// The number at the start of a stored item's caption ("&12 Ventas" and "1&2 Ventas" give 12).
// Throws rtl::EConvertError when the caption does not start with a number.
int NumeroItemMenu(const QString& caption);

namespace brivel::reports {

// What the fixed items and the stored items of a submenu run.
struct StoredItemsMenu {
  std::function<void()> insertar;
  std::function<void()> eliminar;
  std::function<void()> editar;
  std::function<void(const QString& caption)> abrir;
};

// Rebuilds `menu`: "&Insertar", "&Eliminar", "E&ditar", then, when the program has stored designs,
// a separator and "&<RMT_DREP> <NOM_DREP>" per design in the order the server returns them. The
// program name compares without case. `cdsTemporal` is the form's scratch data set.
void CargarMenuReportes(QMenu& menu, SClientDataSet& cdsTemporal, const QString& programa,
                        const StoredItemsMenu& handlers);
// The same for stored graphs (GN_DGRAF), whose program name compares exactly.
void CargarMenuGraficas(QMenu& menu, SClientDataSet& cdsTemporal, const QString& programa,
                        const StoredItemsMenu& handlers);
// The same for stored word-processor merges (GN_CWORD), whose program name compares exactly.
void CargarMenuWord(QMenu& menu, SClientDataSet& cdsTemporal, const QString& programa,
                    const StoredItemsMenu& handlers);

}  // namespace brivel::reports
