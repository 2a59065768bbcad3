/*
 * Passes a server's pid, session count and write time to its readers through a small key=value
 * text file. The writer replaces the file whole, the reader fills a ServerStatus from the keys it
 * knows, and IsLive then judges from pid and time whether the figures still count.
 */
#include "appserver/admin/ServerStatusFile.h"

#include <signal.h>

#include <QFile>
#include <QSaveFile>
#include <QStringList>

#include "appserver/core/Database.h"

namespace brivel::appserver::admin {

QString StatusFilePath(const QString& databaseUrl, const QString& given) {
  if (!given.isEmpty()) return given;
  const DatabaseUrl url = DatabaseUrl::Parse(databaseUrl);
  return url.engine == Engine::Sqlite ? url.path + QStringLiteral(".status") : QString();
}

bool WriteServerStatus(const QString& path, const ServerStatus& status) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  file.write(QStringLiteral("pid=%1\nsesiones=%2\nactualizado=%3\n")
                 .arg(status.pid)
                 .arg(status.sessions)
                 .arg(status.updated.toString(Qt::ISODate))
                 .toUtf8());
  return file.commit();
}

ServerStatus ReadServerStatus(const QString& path) {
  // With no file, or without a key, the defaults stay: pid 0 and an invalid time, which IsLive
  // takes as not running.
  ServerStatus status;
  QFile file(path);
  if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) return status;
  for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n')) {
    const QString key = line.section(u'=', 0, 0);
    const QString value = line.section(u'=', 1);
    if (key == QLatin1String("pid")) status.pid = value.toLongLong();
    if (key == QLatin1String("sesiones")) status.sessions = value.toInt();
    if (key == QLatin1String("actualizado")) status.updated = QDateTime::fromString(value, Qt::ISODate);
  }
  return status;
}

bool IsLive(const ServerStatus& status, int freshSeconds) {
  if (status.pid <= 0 || !status.updated.isValid()) return false;
  // Signal 0 delivers nothing and only tests that the pid exists; EPERM means it does, under
  // another user. The check above matters because zero or a negative pid would address process
  // groups.
  if (::kill(static_cast<pid_t>(status.pid), 0) != 0 && errno != EPERM) return false;
  return status.updated.secsTo(QDateTime::currentDateTime()) <= freshSeconds;
}

}  // namespace brivel::appserver::admin
