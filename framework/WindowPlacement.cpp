/*
 * Writes a window's geometry and its grid's column widths to the registry and applies them again
 * later. Saving and restoring build the same key through KeyOf, so a change there orphans what
 * users have already kept. Restoring gives each value a fallback and fits the rectangle to the
 * screens present now, which may differ from those at saving time.
 */
#include "framework/WindowPlacement.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QWidget>

#include "platform/Registry.h"
#include "platform/dbctrls/TDBGrid.h"

namespace brivel {

namespace {

// The user is trimmed, so " DEMO " and "DEMO" share one key; a blank user gets "_", which keeps
// the user level in the path.
QString KeyOf(const QString& program, const QString& user) {
  // Not below the program's own key: the start-up hand-shake deletes that one.
  return QStringLiteral("\\SOFTWARE\\BRIVEL\\Pantallas\\%1\\%2")
      .arg(program, user.trimmed().isEmpty() ? QStringLiteral("_") : user.trimmed());
}

// A value that is missing and one that cannot be read as an integer both give the fallback, so one
// bad value does not stop the rest.
int ReadOr(const TRegistry& registry, const QString& name, int fallback) {
  if (!registry.ValueExists(name)) return fallback;
  try {
    return registry.ReadInteger(name);
  } catch (const ERegistryException&) {
    return fallback;
  }
}

// The rectangle moved onto the screen it overlaps most (the primary one when none).
QRect OnAScreen(QRect rect) {
  QScreen* best = QGuiApplication::primaryScreen();
  int area = 0;
  for (QScreen* screen : QGuiApplication::screens()) {
    // Without overlap the common rectangle is empty and its area 0, which never beats the starting
    // value, so the primary screen stays chosen.
    const QRect common = screen->availableGeometry().intersected(rect);
    if (common.width() * common.height() > area) {
      area = common.width() * common.height();
      best = screen;
    }
  }
  // Without a screen there is nothing to fit to.
  if (!best) return rect;
  const QRect room = best->availableGeometry();
  // Shrinking comes first, so that the moves below can bring both opposite edges inside. With a
  // room from 0 to 1919, a rectangle at x 1800 and 800 wide ends at 2599; moving its right edge to
  // 1919 puts its left at 1120.
  rect.setSize(rect.size().boundedTo(room.size()));
  if (rect.right() > room.right()) rect.moveRight(room.right());
  if (rect.bottom() > room.bottom()) rect.moveBottom(room.bottom());
  if (rect.left() < room.left()) rect.moveLeft(room.left());
  if (rect.top() < room.top()) rect.moveTop(room.top());
  return rect;
}

}  // namespace

void RestaurarPantalla(QWidget& form, TDBGrid* grid, const QString& program, const QString& user) {
  TRegistry registry(HKEY_CURRENT_USER);
  const QString key = KeyOf(program, user);
  if (!registry.OpenKeyReadOnly(key)) return;
  QWidget* window = form.window();
  const int width = ReadOr(registry, QStringLiteral("Ancho"), 0),
            height = ReadOr(registry, QStringLiteral("Alto"), 0);
  // Without a usable size the position and the maximized state are skipped too, but the columns
  // are still restored.
  if (width > 0 && height > 0) {
    const QSize size =
        QSize(width, height).expandedTo(window->minimumSizeHint()).expandedTo(window->minimumSize());
    const QRect placed = OnAScreen(QRect(QPoint(ReadOr(registry, QStringLiteral("Izquierda"), window->x()),
                                                ReadOr(registry, QStringLiteral("Arriba"), window->y())),
                                         size));
    // Set before maximizing, so that the window has this size and place to return to.
    window->resize(placed.size());
    window->move(placed.topLeft());
    if (ReadOr(registry, QStringLiteral("Maximizada"), 0) != 0) window->showMaximized();
  }
  if (!grid || !registry.OpenKeyReadOnly(key + QStringLiteral("\\Columnas"))) return;
  QHash<QString, int> widths;
  for (const QString& field : registry.GetValueNames()) {
    const int w = ReadOr(registry, field, 0);
    // Zero, negative and unreadable widths are left out.
    if (w > 0) widths.insert(field.toUpper(), w);
  }
  grid->SetColumnWidths(widths);
}

void GuardarPantalla(const QWidget& form, const TDBGrid* grid, const QString& program, const QString& user) {
  TRegistry registry(HKEY_CURRENT_USER);
  const QString key = KeyOf(program, user);
  if (!registry.OpenKey(key, true)) return;
  const QWidget* window = form.window();
  // A maximized window reports the size that fills the screen; its normal geometry is kept
  // instead, so that leaving the maximized state after a restore gives the user's own size.
  const QRect normal = window->isMaximized() ? window->normalGeometry() : window->geometry();
  registry.WriteInteger(QStringLiteral("Izquierda"), normal.x());
  registry.WriteInteger(QStringLiteral("Arriba"), normal.y());
  registry.WriteInteger(QStringLiteral("Ancho"), normal.width());
  registry.WriteInteger(QStringLiteral("Alto"), normal.height());
  registry.WriteInteger(QStringLiteral("Maximizada"), window->isMaximized() ? 1 : 0);
  if (!grid) return;
  const QHash<QString, int> widths = grid->ColumnWidths();
  // A grid that reports no widths leaves the ones kept earlier untouched.
  if (widths.isEmpty() || !registry.OpenKey(key + QStringLiteral("\\Columnas"), true)) return;
  for (auto it = widths.constBegin(); it != widths.constEnd(); ++it)
    registry.WriteInteger(it.key(), it.value());
}

}  // namespace brivel
