/*
 * Pushes one wait cursor on Qt's override stack for each guard and pops one when the guard ends,
 * so nested commands keep the hourglass until the outermost finishes. ResetCursor empties that
 * stack but leaves the guard count alone. A separate table keeps the numbered cursors.
 */
#include "platform/BusyCursor.h"

#include <QCursor>
#include <QGuiApplication>
#include <QHash>

namespace brivel {

namespace {
int depth = 0;
QHash<int, QCursor>& ScreenCursors() {
  static QHash<int, QCursor> cursors;
  return cursors;
}
bool HasGui() {
  return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}
}  // namespace

BusyCursor::BusyCursor() {
  // Counted even without a GUI, so Depth() is right in console runs too.
  ++depth;
  if (HasGui()) QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

BusyCursor::~BusyCursor() {
  --depth;
  // ResetCursor may already have dropped our override.
  if (HasGui() && QGuiApplication::overrideCursor()) QGuiApplication::restoreOverrideCursor();
}

int BusyCursor::Depth() {
  return depth;
}

void ResetCursor() {
  if (!HasGui()) return;
  while (QGuiApplication::overrideCursor()) QGuiApplication::restoreOverrideCursor();
}

void SetScreenCursor(int number, const QCursor& cursor) {
  ScreenCursors().insert(number, cursor);
}

QCursor ScreenCursor(int number) {
  return ScreenCursors().value(number, QCursor(Qt::ArrowCursor));
}

}  // namespace brivel
