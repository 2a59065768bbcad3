/*
 * Builds a fixed-size, disabled tool button whose glyph depends on ExistenNotas; since that
 * returns false, the constructor and later RefrescarGlyph calls show NOTAS.
 */
#include "framework/NotesButtonSlot.h"

#include "controls/BitmapResources.h"

namespace brivel {

NotesButtonSlot::NotesButtonSlot(QWidget* parent) : QToolButton(parent) {
  setObjectName(QStringLiteral("NotasBrivel"));
  setAutoRaise(true);
  setFixedSize(28, 28);
  setIconSize(QSize(24, 24));
  setEnabled(false);
  RefrescarGlyph();
}

void NotesButtonSlot::RefrescarGlyph() {
  setIcon(BitmapIcon(ExistenNotas() ? QStringLiteral("NOTASB") : QStringLiteral("NOTAS")));
}

}  // namespace brivel
