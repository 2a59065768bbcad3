/*
 * Ties a window handle's messages to Receive, which records the two screen notifications in order
 * of arrival and answers 1 for them and 0 for other messages.
 */
#include "host/TaskAdministrator.h"

#include <QTextStream>

namespace brivel::host {

TaskAdministrator::TaskAdministrator(QWidget& window)
    : window_(window), handle_(RegisterWindow(&window, QStringLiteral("TFrmAdmon"))) {
  SetWindowMessageHandler(handle_, [this](UINT message, WPARAM wParam, LPARAM lParam) {
    return Receive(message, wParam, lParam);
  });
}

TaskAdministrator::~TaskAdministrator() {
  // The handler captures this object, so an empty one replaces it before the object goes.
  SetWindowMessageHandler(handle_, {});
}

LRESULT TaskAdministrator::Receive(UINT message, WPARAM wParam, LPARAM) {
  if (message != kScreenStarted && message != kScreenLinked) return 0;
  const HWND screen = HandleFromInt(static_cast<std::intptr_t>(wParam));
  notifications_.push_back({message, screen});
  SetForegroundWindow(handle_);
  if (QWidget* widget = WidgetOf(screen)) {
    widget->raise();
    widget->setFocus(Qt::OtherFocusReason);
  }
  return 1;
}

}  // namespace brivel::host
