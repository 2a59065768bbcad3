#pragma once
// The process's application object: tag (current company number), title, owner window, the hint
// and exception hooks, the list of components it owns, and termination. One instance per process,
// shared by the host and the module through libbrivel_platform.so; UI thread only.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <exception>
#include <functional>
#include <memory>

#include "platform/WindowHandles.h"

class TApplication final {
 public:
  // `error` is null when what was thrown is not a std::exception.
  using ExceptionHandler = std::function<void(const std::exception* error)>;
  using Notification = std::function<void()>;

  int Tag() const { return tag_; }
  void SetTag(int tag) { tag_ = tag; }

  QString Title() const { return title_; }
  void SetTitle(const QString& title) { title_ = title; }

  // The window the module's windows belong to (the host's window); may be null.
  HWND OwnerWindow() const { return ownerWindow_; }
  void SetOwnerWindow(HWND window) { ownerWindow_ = window; }
  // The owner window's widget, or nullptr.
  QWidget* OwnerWidget() const { return WidgetOf(ownerWindow_); }

  // The current hint text; setting a different one runs OnHint.
  QString Hint() const { return hint_; }
  void SetHint(const QString& hint);
  Notification OnHint;
  // With tracking on, entering a widget sets Hint to the long part of its tool tip and leaving it
  // clears Hint. REQUIRES: a QApplication exists.
  void SetHintTracking(bool on);
  bool HintTracking() const { return hintTracker_ != nullptr; }

  // Handles an error that no command caught: OnException when set, else a message box with the
  // error's text through the desktop services.
  void HandleException(const std::exception* error);
  ExceptionHandler OnException;
  // Runs `action`, handing anything it throws to HandleException; true iff it did not throw.
  bool Run(const std::function<void()>& action);

  // Whether the format settings follow the system (the master form turns this off).
  bool UpdateFormatSettings() const { return updateFormatSettings_; }
  void SetUpdateFormatSettings(bool update) { updateFormatSettings_ = update; }

  // Components registered as owned by the application (forms, data modules); entries vanish when
  // the object is destroyed. The object's lifetime stays with whoever created it.
  void InsertComponent(QObject* component);
  void RemoveComponent(QObject* component);
  QList<QObject*> Components() const;

  // Ends the application: sets Terminated and runs OnTerminate (the host closes and quits).
  void Terminate();
  bool Terminated() const { return terminated_; }
  // Clears Terminated (a host that loads a module again).
  void ResetTerminated() { terminated_ = false; }
  Notification OnTerminate;

  // Lets queued events run (repaints, the stop button of a long loop).
  void ProcessMessages();

 private:
  int tag_ = 0;
  QString title_;
  HWND ownerWindow_ = nullptr;
  QString hint_;
  bool updateFormatSettings_ = true;
  bool terminated_ = false;
  QList<QPointer<QObject>> components_;
  std::unique_ptr<QObject> hintTracker_;
};

// The application object of this process.
TApplication& Application();

namespace brivel {
// A hint "short|long" shows its short part as tool tip and gives its long part to the status line;
// a hint without "|" is both.
QString GetShortHint(const QString& hint);
QString GetLongHint(const QString& hint);
}  // namespace brivel
