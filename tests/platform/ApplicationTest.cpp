/*
 * Runs the process-wide helpers for real: the application object's error, hint, component and
 * termination handling, the wait-cursor guard and the COM initialisation count. Their state
 * outlives a single test, so the tests here take off the hooks they install, clear the terminated
 * flag and compare COM counts with the value found at the start. Message boxes go to a scripted
 * desktop, which records them where a real one would wait for a user.
 */
#include <gtest/gtest.h>

#include <QCursor>
#include <QGuiApplication>
#include <QWidget>
#include <memory>
#include <stdexcept>

#include "platform/Application.h"
#include "platform/BusyCursor.h"
#include "platform/ComInit.h"
#include "platform/ScriptedDesktopServices.h"
#include "rtl/Exceptions.h"

namespace {

TEST(ApplicationObject, UncaughtErrorsReachTheHookOrAMessage) {
  TApplication& app = Application();
  app.SetTitle(QStringLiteral("Interfaz Pavik"));
  brivel::ScopedDesktopServices<brivel::ScriptedDesktopServices> desktop;

  // Without a hook the error's own text is shown under the application title.
  EXPECT_FALSE(app.Run([] { throw rtl::EConvertError(QStringLiteral("'x' no es un valor entero válido")); }));
  // Asserted, not just expected, because the lines below index the first message and would read
  // past the end of an empty list.
  ASSERT_EQ(desktop->Messages().size(), 1u);
  EXPECT_EQ(desktop->Messages()[0].request.text, QStringLiteral("'x' no es un valor entero válido"));
  EXPECT_EQ(desktop->Messages()[0].request.caption, QStringLiteral("Interfaz Pavik"));
  EXPECT_EQ(desktop->Messages()[0].request.icon, brivel::MsgIcon::Error);

  std::vector<std::string> seen;
  // The hook gets a null pointer when the thrown object is not a std::exception, as with the int
  // below, so it must test the pointer before calling what(). It captures a local by reference and
  // has to be removed before this test returns.
  app.OnException = [&](const std::exception* error) { seen.push_back(error ? error->what() : "<ninguna>"); };
  EXPECT_TRUE(app.Run([] {}));
  EXPECT_FALSE(app.Run([] { throw rtl::EDatabaseError(QStringLiteral("falla")); }));
  EXPECT_FALSE(app.Run([] { throw std::runtime_error("otra"); }));
  EXPECT_FALSE(app.Run([] { throw 5; }));
  app.OnException = nullptr;
  EXPECT_EQ(seen, (std::vector<std::string>{"falla", "otra", "<ninguna>"}));
  // Still the one message from the run without a hook: an installed hook takes the place of the
  // message box.
  EXPECT_EQ(desktop->Messages().size(), 1u);
}

TEST(ApplicationObject, HintTerminateAndComponents) {
  TApplication& app = Application();
  int hints = 0;
  app.OnHint = [&] { ++hints; };
  app.SetHint(QStringLiteral("Query By Example"));
  app.SetHint(QStringLiteral("Query By Example"));
  app.SetHint(QString());
  app.OnHint = nullptr;
  // Three calls give two notifications. Setting the same text again is silent, while going back to
  // an empty hint counts as a change.
  EXPECT_EQ(hints, 2);

  auto first = std::make_unique<QObject>();
  auto second = std::make_unique<QObject>();
  app.InsertComponent(first.get());
  app.InsertComponent(second.get());
  app.InsertComponent(first.get());
  // Inserting the first object twice neither duplicates it nor moves it to the end.
  EXPECT_EQ(app.Components(), (QList<QObject*>{first.get(), second.get()}));
  // The application does not own its components. Destroying one takes it off the list, so no
  // dangling pointer stays behind.
  first.reset();
  EXPECT_EQ(app.Components(), QList<QObject*>{second.get()});
  app.RemoveComponent(second.get());
  EXPECT_TRUE(app.Components().isEmpty());

  bool ended = false;
  app.OnTerminate = [&] { ended = true; };
  app.Terminate();
  app.OnTerminate = nullptr;
  EXPECT_TRUE(ended);
  EXPECT_TRUE(app.Terminated());
  // The flag stays set after Terminate, and later tests would see it on the shared application
  // object.
  app.ResetTerminated();
  EXPECT_FALSE(app.Terminated());
}

TEST(ApplicationObject, HintsFollowTheMouseWhenTracked) {
  // The bar splits a hint into a short and a long part; without a bar the long hint is the whole
  // text.
  EXPECT_EQ(brivel::GetShortHint(QStringLiteral("Notas|Notas del registro")), QStringLiteral("Notas"));
  EXPECT_EQ(brivel::GetLongHint(QStringLiteral("Notas|Notas del registro")),
            QStringLiteral("Notas del registro"));
  EXPECT_EQ(brivel::GetLongHint(QStringLiteral("Query By Example")), QStringLiteral("Query By Example"));

  TApplication& app = Application();
  QStringList shown;
  app.OnHint = [&] { shown << app.Hint(); };
  QWidget button;
  button.setToolTip(QStringLiteral("QBE|Query By Example"));
  QEvent enter(QEvent::Enter);
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(&button, &enter);  // not tracked yet
  app.SetHintTracking(true);
  // sendEvent delivers synchronously, so the hook has already run when the call returns. Entering
  // sets the long part of the tool tip and leaving sets an empty hint; the events sent before and
  // after tracking add nothing.
  QCoreApplication::sendEvent(&button, &enter);
  QCoreApplication::sendEvent(&button, &leave);
  app.SetHintTracking(false);
  QCoreApplication::sendEvent(&button, &enter);
  app.OnHint = nullptr;
  EXPECT_EQ(shown, (QStringList{"Query By Example", ""}));
}

TEST(BusyCursor, RestoredAlsoWhenAnErrorPasses) {
  ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr);
  try {
    brivel::BusyCursor outer;
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    brivel::BusyCursor inner;
    EXPECT_EQ(brivel::BusyCursor::Depth(), 2);
    // Unwinding destroys inner and then outer, which takes the depth from 2 back to 0 before the
    // handler runs.
    throw rtl::Exception(QStringLiteral("falla"));
  } catch (const rtl::Exception&) {
  }
  EXPECT_EQ(brivel::BusyCursor::Depth(), 0);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

  {
    brivel::BusyCursor guard;
    brivel::ResetCursor();  // an error handler resets the cursor while the guard is alive
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  }
  // The guard's destructor ran after the cursor had already been reset, and it must cope with
  // having nothing left to restore.
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST(ComSeam, CountsNestedInitialisation) {
  // Read first because other code in the process may already hold an initialisation. S_OK is
  // expected only when the count was zero; nested calls give S_FALSE, which is also a success and
  // needs its own CoUninitialize.
  const int before = brivel::ComInitCount();
  EXPECT_EQ(CoInitialize(nullptr), before == 0 ? S_OK : S_FALSE);
  EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
  EXPECT_EQ(brivel::ComInitCount(), before + 2);
  CoUninitialize();
  CoUninitialize();
  EXPECT_EQ(brivel::ComInitCount(), before);
}

}  // namespace
