#pragma once
// Reading menus in tests: their captions in order and an item by caption.

#include <QAction>
#include <QMenu>
#include <QStringList>

namespace brivel::testing {

// Every item's caption in order, "-" for a separator.
inline QStringList Captions(const QMenu& menu) {
  QStringList captions;
  for (const QAction* a : menu.actions()) captions << (a->isSeparator() ? QStringLiteral("-") : a->text());
  return captions;
}

// The item with exactly this caption, or nullptr.
inline QAction* Item(const QMenu& menu, const QString& caption) {
  for (QAction* a : menu.actions())
    if (a->text() == caption) return a;
  return nullptr;
}

}  // namespace brivel::testing
