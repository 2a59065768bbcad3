/*
 * Sends one Notify call over the session bus and gives false at the first step that fails: no bus,
 * no valid service, or no proper reply.
 */
#include "module/DesktopNotice.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QVariantMap>

namespace brivel {

namespace {

// A service that does not answer in this time is taken as absent.
constexpr int kAnswerMs = 2000;

}  // namespace

bool NotifyDesktop(const QString& title, const QString& body) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return false;
  QDBusInterface service(QStringLiteral("org.freedesktop.Notifications"),
                         QStringLiteral("/org/freedesktop/Notifications"),
                         QStringLiteral("org.freedesktop.Notifications"), bus);
  service.setTimeout(kAnswerMs);
  if (!service.isValid()) return false;
  // The casts fix the D-Bus argument types: id 0 asks for a new notice instead of replacing one,
  // and -1 leaves its duration to the service.
  const QDBusReply<uint> reply = service.call(QStringLiteral("Notify"), QStringLiteral("Brivel"), uint(0),
                                              QString(), title, body, QStringList(), QVariantMap(), int(-1));
  return reply.isValid();
}

}  // namespace brivel
