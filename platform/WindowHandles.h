#pragma once
// Window handles: a process-wide table that gives every registered widget an opaque HWND, so the
// host and the module (both linking this one shared library) mean the same window by the same
// number. Messages sent to a handle reach the handler its owner installed. UI thread only.

#include <QString>
#include <cstdint>
#include <functional>

class QWidget;

using HWND = struct HWND__*;
using UINT = std::uint32_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

inline constexpr UINT WM_USER = 0x0400;

// ShowWindow commands understood here.
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_SHOWMINIMIZED = 2;
inline constexpr int SW_SHOWMAXIMIZED = 3;
inline constexpr int SW_SHOW = 5;
inline constexpr int SW_RESTORE = 9;

// Handles a message sent to one window; its result is what SendMessage returns.
using WindowMessageHandler = std::function<LRESULT(UINT msg, WPARAM wParam, LPARAM lParam)>;

// Returns the handle of `widget`, registering it (with an empty class name) on first use. The
// entry disappears when the widget is destroyed. A null widget gives a null handle.
HWND HandleOf(QWidget* widget);

// Registers `widget` under `className` (FindWindow looks it up by that name) and returns its handle;
// a widget already registered keeps its handle and takes the new class name.
HWND RegisterWindow(QWidget* widget, const QString& className);

// Removes the handle; later lookups of it fail. Unknown handles are ignored.
void UnregisterWindow(HWND window);

// Returns the widget of a live handle, or nullptr for a null, unknown or destroyed one.
QWidget* WidgetOf(HWND window);

// Returns true iff `window` names a live registered widget.
bool IsWindow(HWND window);

// Returns the class name a handle was registered under (empty when none or unknown).
QString WindowClassName(HWND window);

// Returns the most recently registered live window of class `className` (case-insensitive) whose
// title equals `windowName` when that is not empty; nullptr when there is none.
HWND FindWindow(const QString& className, const QString& windowName = QString());

// Installs (or with an empty function removes) the message handler of a live window.
void SetWindowMessageHandler(HWND window, WindowMessageHandler handler);

// Delivers a message synchronously to the window's handler and returns its result; 0 when the
// handle is unknown or the window has no handler.
LRESULT SendMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);

// Shows, hides, minimises, maximises or restores the window; false for an unknown handle.
bool ShowWindow(HWND window, int command);

// Raises and activates the window; false for an unknown handle.
bool SetForegroundWindow(HWND window);

// The handle as the integer stored in the registry and passed in message parameters, and back.
std::intptr_t HandleToInt(HWND window);
HWND HandleFromInt(std::intptr_t value);
