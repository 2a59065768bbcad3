/*
 * Keeps a process-wide map from integer handles to widgets and their message handlers.
 * Registration hands out the next number and hooks the widget's destroyed signal to drop the
 * entry. Lookups by handle go through LiveEntry, which also drops an entry whose widget has gone,
 * so a stale handle reads the same as an unknown one. A handle is only an integer cast to a
 * pointer type and is never dereferenced. The table has no lock, so calls must stay on one thread.
 */
#include "platform/WindowHandles.h"

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <map>

namespace {

struct WindowEntry {
  QPointer<QWidget> widget;
  QString className;
  std::uint64_t order = 0;  // registration order, newest wins in FindWindow
  WindowMessageHandler handler;
};

// Handles start high and step by 4 like real ones, and stay positive in 32 bits.
constexpr std::intptr_t kFirstHandle = 0x10010;
constexpr std::intptr_t kHandleStep = 4;

struct WindowTable {
  std::map<std::intptr_t, WindowEntry> entries;
  // Only grows (0x10010, 0x10014, ...), so a number freed by an erased entry is not handed out
  // again and an old handle cannot come to name another window.
  std::intptr_t next = kFirstHandle;
  std::uint64_t order = 0;
};

WindowTable& Table() {
  static WindowTable table;
  return table;
}

// Linear search by widget; 0 means not registered. Callers rule out a null widget first, because
// null would match an entry whose widget has been destroyed.
std::intptr_t FindHandleOf(const QWidget* widget) {
  for (const auto& [handle, entry] : Table().entries) {
    if (entry.widget == widget) return handle;
  }
  return 0;
}

// The pointer holds until this entry is erased; std::map does not move its other entries on insert
// or erase.
WindowEntry* LiveEntry(HWND window) {
  auto& entries = Table().entries;
  auto it = entries.find(HandleToInt(window));
  if (it == entries.end()) return nullptr;
  if (it->second.widget.isNull()) {
    entries.erase(it);
    return nullptr;
  }
  return &it->second;
}

}  // namespace

std::intptr_t HandleToInt(HWND window) {
  return reinterpret_cast<std::intptr_t>(window);
}

HWND HandleFromInt(std::intptr_t value) {
  return reinterpret_cast<HWND>(value);
}

HWND HandleOf(QWidget* widget) {
  if (!widget) return nullptr;
  // Looks before registering, since RegisterWindow would blank the class name and renew the order
  // of a known widget.
  if (std::intptr_t existing = FindHandleOf(widget)) return HandleFromInt(existing);
  return RegisterWindow(widget, QString());
}

HWND RegisterWindow(QWidget* widget, const QString& className) {
  if (!widget) return nullptr;
  auto& table = Table();
  std::intptr_t handle = FindHandleOf(widget);
  if (!handle) {
    handle = table.next;
    table.next += kHandleStep;
    table.entries[handle].widget = widget;
    // Captures the number, not the entry. After UnregisterWindow the signal still fires, but
    // erasing an absent key does nothing.
    QObject::connect(widget, &QObject::destroyed, [handle] { Table().entries.erase(handle); });
  }
  WindowEntry& entry = table.entries[handle];
  entry.className = className;
  entry.order = ++table.order;
  return HandleFromInt(handle);
}

void UnregisterWindow(HWND window) {
  Table().entries.erase(HandleToInt(window));
}

QWidget* WidgetOf(HWND window) {
  WindowEntry* entry = LiveEntry(window);
  return entry ? entry->widget.data() : nullptr;
}

bool IsWindow(HWND window) {
  return LiveEntry(window) != nullptr;
}

QString WindowClassName(HWND window) {
  WindowEntry* entry = LiveEntry(window);
  return entry ? entry->className : QString();
}

HWND FindWindow(const QString& className, const QString& windowName) {
  std::intptr_t best = 0;
  // Registered orders start at 1, so 0 loses to the first match.
  std::uint64_t bestOrder = 0;
  for (const auto& [handle, entry] : Table().entries) {
    if (entry.widget.isNull() || entry.className.compare(className, Qt::CaseInsensitive) != 0) continue;
    if (!windowName.isEmpty() && entry.widget->windowTitle() != windowName) continue;
    if (entry.order > bestOrder) {
      best = handle;
      bestOrder = entry.order;
    }
  }
  return HandleFromInt(best);
}

void SetWindowMessageHandler(HWND window, WindowMessageHandler handler) {
  if (WindowEntry* entry = LiveEntry(window)) entry->handler = std::move(handler);
}

LRESULT SendMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  WindowEntry* entry = LiveEntry(window);
  if (!entry || !entry->handler) return 0;
  // A copy: the handler may replace itself or destroy its window.
  WindowMessageHandler handler = entry->handler;
  return handler(msg, wParam, lParam);
}

bool ShowWindow(HWND window, int command) {
  QWidget* widget = WidgetOf(window);
  if (!widget) return false;
  switch (command) {
    case SW_HIDE:
      widget->hide();
      break;
    case SW_SHOWMINIMIZED:
      widget->showMinimized();
      break;
    case SW_SHOWMAXIMIZED:
      widget->showMaximized();
      break;
    case SW_RESTORE:
      // showNormal is kept for minimised or maximised windows; show then reveals a hidden one.
      if (widget->isMinimized() || widget->isMaximized()) widget->showNormal();
      widget->show();
      break;
    default:
      widget->show();
      break;
  }
  return true;
}

bool SetForegroundWindow(HWND window) {
  QWidget* widget = WidgetOf(window);
  if (!widget) return false;
  widget->raise();
  widget->activateWindow();
  QWidget* top = widget->window();
  // For a child widget, the top-level window holding it is brought forward too.
  if (top != widget) {
    top->raise();
    top->activateWindow();
  }
  return true;
}
