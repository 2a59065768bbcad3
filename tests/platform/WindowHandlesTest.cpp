/*
 * Checks the table that gives widgets window handles and lets code find, message and show them in
 * the Win32 style. A window is registered under a class name, looked up by name or handle, and can
 * be given a handler that SendMessage calls directly. Handles stop working when the widget is
 * destroyed or unregistered, and calls with an unknown handle return zero or false.
 */
#include <gtest/gtest.h>

#include <QWidget>
#include <memory>

#include "platform/WindowHandles.h"

namespace {

TEST(WindowHandles, HandlesAreStableFindableAndDieWithTheirWidget) {
  // Held by pointer so that one widget can be destroyed in the middle of the test.
  auto first = std::make_unique<QWidget>();
  auto second = std::make_unique<QWidget>();
  second->setWindowTitle(QStringLiteral("Segundo"));
  const HWND a = RegisterWindow(first.get(), QStringLiteral("TFrmPrueba"));
  const HWND b = RegisterWindow(second.get(), QStringLiteral("TFrmPrueba"));
  ASSERT_NE(a, nullptr);
  EXPECT_NE(a, b);
  EXPECT_EQ(HandleOf(first.get()), a);
  EXPECT_EQ(WidgetOf(a), first.get());
  EXPECT_EQ(HandleFromInt(HandleToInt(a)), a);
  EXPECT_GT(HandleToInt(a), 0);
  EXPECT_LE(HandleToInt(a), INT32_MAX);  // fits the registry's 32-bit integers
  EXPECT_EQ(HandleOf(nullptr), nullptr);

  // Newest registration wins; names compare without case; a title narrows the search.
  EXPECT_EQ(FindWindow(QStringLiteral("tfrmprueba")), b);
  EXPECT_EQ(FindWindow(QStringLiteral("TFrmPrueba"), QStringLiteral("Segundo")), b);
  EXPECT_EQ(FindWindow(QStringLiteral("TFrmPrueba"), QStringLiteral("Otro")), nullptr);
  EXPECT_EQ(FindWindow(QStringLiteral("TFrmNadie")), nullptr);

  // Destroying the widget is enough to retire its handle. The class name then finds the older
  // window again.
  second.reset();
  EXPECT_FALSE(IsWindow(b));
  EXPECT_EQ(WidgetOf(b), nullptr);
  EXPECT_EQ(FindWindow(QStringLiteral("TFrmPrueba")), a);
  EXPECT_EQ(WindowClassName(a), QStringLiteral("TFrmPrueba"));

  // The handle can also be retired while its widget lives on.
  UnregisterWindow(a);
  EXPECT_FALSE(IsWindow(a));
  EXPECT_NE(HandleOf(first.get()), a);  // registering again gives a fresh handle
}

TEST(WindowHandles, SendMessageReachesTheHandlerAndNothingElse) {
  QWidget window;
  const HWND handle = RegisterWindow(&window, QStringLiteral("TFrmAdmonPrueba"));
  EXPECT_EQ(SendMessage(handle, WM_USER + 5, 1, 2), 0);  // no handler yet

  std::vector<std::tuple<UINT, WPARAM, LPARAM>> received;
  // The handler's result is what SendMessage returns. WM_USER is 1024, so the message is 1029 and
  // the answer 1030.
  SetWindowMessageHandler(handle, [&](UINT msg, WPARAM w, LPARAM l) {
    received.emplace_back(msg, w, l);
    return LRESULT(msg) + 1;
  });
  EXPECT_EQ(SendMessage(handle, WM_USER + 5, 10, -3), LRESULT(1030));
  // An unknown or null handle gives 0 without reaching the handler, so just one message is
  // recorded below.
  EXPECT_EQ(SendMessage(HandleFromInt(0x7ffffff0), WM_USER + 5, 0, 0), 0);
  EXPECT_EQ(SendMessage(nullptr, WM_USER + 5, 0, 0), 0);
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0], std::make_tuple(UINT(1029), WPARAM(10), LPARAM(-3)));

  // A handler may remove itself while running.
  SetWindowMessageHandler(handle, [&](UINT, WPARAM, LPARAM) {
    // This replaces the function that is currently running, so SendMessage has to keep it alive
    // until it returns. The first call still gives 7, the next finds no handler and gives 0.
    SetWindowMessageHandler(handle, {});
    return LRESULT(7);
  });
  EXPECT_EQ(SendMessage(handle, 1, 0, 0), 7);
  EXPECT_EQ(SendMessage(handle, 1, 0, 0), 0);

  // True means the handle was known. Win32 itself would report the earlier visibility, which is
  // false for this hidden window.
  EXPECT_TRUE(ShowWindow(handle, SW_SHOW));
  EXPECT_TRUE(window.isVisible());
  EXPECT_TRUE(SetForegroundWindow(handle));
  EXPECT_TRUE(ShowWindow(handle, SW_HIDE));
  EXPECT_FALSE(window.isVisible());
  EXPECT_FALSE(ShowWindow(nullptr, SW_SHOW));
}

}  // namespace
