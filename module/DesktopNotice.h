#pragma once
// A notice on the desktop through the freedesktop notification service on the session bus.

#include <QString>

namespace brivel {

// Shows `title` and `body` as a desktop notification; false when no notification service
// answered (no session bus, no service, or it refused).
bool NotifyDesktop(const QString& title, const QString& body);

}  // namespace brivel
