/*
 * Delivers each Qt event inside the application object's Run; a delivery that throws leaves the
 * result false.
 */
#include "host/HostApplication.h"

#include "platform/Application.h"

namespace brivel::host {

bool HostApplication::notify(QObject* receiver, QEvent* event) {
  bool handled = false;
  Application().Run([&] { handled = QApplication::notify(receiver, event); });
  return handled;
}

}  // namespace brivel::host
