#pragma once
// The host's task administrator: its window is registered under the class "TFrmAdmon", so a module
// finds it, and it answers the two notifications a module sends once its screen runs: 1029 (the
// hand-shake held) and 1030 (the screen linked itself by criteria). Both carry the module's window
// handle as the first parameter; they are recorded and bring that window to the front.

#include <QWidget>
#include <vector>

#include "platform/WindowHandles.h"

namespace brivel::host {

class TaskAdministrator final {
 public:
  static constexpr UINT kScreenStarted = WM_USER + 5;  // 1029
  static constexpr UINT kScreenLinked = WM_USER + 6;   // 1030

  struct Notification {
    UINT message = 0;
    HWND window = nullptr;  // the module's window, from the first parameter
  };

  // Registers `window` as the task administrator. REQUIRES: `window` outlives this object.
  explicit TaskAdministrator(QWidget& window);
  ~TaskAdministrator();
  TaskAdministrator(const TaskAdministrator&) = delete;
  TaskAdministrator& operator=(const TaskAdministrator&) = delete;

  HWND Handle() const { return handle_; }
  // The notifications received, oldest first.
  const std::vector<Notification>& Notifications() const { return notifications_; }

 private:
  LRESULT Receive(UINT message, WPARAM wParam, LPARAM lParam);

  QWidget& window_;
  HWND handle_ = nullptr;
  std::vector<Notification> notifications_;
};

}  // namespace brivel::host
