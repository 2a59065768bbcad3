#pragma once
// Loads a module library by file name and runs one screen of it inside a client area: writes the
// hand-shake values "HANDLE" and "ADMON" under HKEY_CURRENT_USER\SOFTWARE\BRIVEL\<program>, calls
// KOpLoadDllW with the start-up texts, embeds the returned window filling the area, passes every
// resize on through CambiarTamano and calls KOpUnLoadDll when unloading.

#include <QObject>
#include <QPointer>
#include <QWidget>

#include "host/StartupProfile.h"
#include "platform/WindowHandles.h"

namespace brivel::host {

class ModuleHost final : public QObject {
 public:
  // REQUIRES: `clientArea` outlives this object; `administrator` is the task administrator window.
  ModuleHost(QWidget& clientArea, HWND administrator);
  ~ModuleHost() override;

  // Loads the module and embeds its screen. Throws rtl::Exception when the file cannot be loaded,
  // lacks an entry point or returns no window; a screen already loaded is unloaded first.
  void Load(const QString& modulePath, const StartupValues& values);
  // Unloads the screen (KOpUnLoadDll); nothing when none is loaded.
  void Unload();

  bool IsLoaded() const { return loaded_; }
  // The embedded screen (nullptr when none).
  QWidget* ScreenWidget() const { return screen_.data(); }
  HWND ScreenWindow() const { return screenHandle_; }
  // The program name of the loaded module ("KGnLgpav").
  QString ProgramName() const { return program_; }

  // "libKGnLgpav.so" and "KGnLgpav.dll" both give "KGnLgpav".
  static QString ProgramNameOf(const QString& modulePath);
  // The administrator number in a user-type text: the 20 characters after the type letter and the
  // nine permission letters; 0 when missing or not a 32-bit number.
  static std::int32_t AdministratorNumber(const QString& userType);
  // Writes "HANDLE" and "ADMON" for `program`.
  static void WriteHandshake(const QString& program, const QString& userType, HWND administrator);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The area never smaller than what the screen needs to show every control.
  void KeepScreenMinimum();
  using LoadW = HWND (*)(const char16_t*, const char16_t*, const char16_t*, const char16_t*, const char16_t*,
                         const char16_t*, const char16_t*, const char16_t*, const char16_t*);
  using Resize = void (*)(int, int);
  using UnloadFn = void (*)();

  void PassSize();

  QWidget& clientArea_;
  HWND administrator_;
  bool loaded_ = false;
  QPointer<QWidget> screen_;
  HWND screenHandle_ = nullptr;
  QString program_;
  Resize resize_ = nullptr;
  UnloadFn unload_ = nullptr;
};

}  // namespace brivel::host
