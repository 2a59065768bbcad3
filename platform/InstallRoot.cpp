/*
 * Finds the install folder from the environment and translates classic Windows paths to places
 * below it. Results pass through Clean, except VersionFile, which only appends to the root.
 */
#include "platform/InstallRoot.h"

#include <QDir>
#include <QRegularExpression>

namespace brivel {

namespace {

QString EnvPath(const char* name) {
  // An unset variable reads as empty, so unset and empty both fall through to the next choice.
  return QDir::fromNativeSeparators(qEnvironmentVariable(name));
}

QString Clean(const QString& path) {
  QString cleaned = QDir::cleanPath(path);
  while (cleaned.size() > 1 && cleaned.endsWith(u'/')) cleaned.chop(1);
  return cleaned;
}

}  // namespace

QString InstallRoot() {
  const QString root = EnvPath("BRIVEL_ROOT");
  if (!root.isEmpty()) return Clean(root);
  QString data = EnvPath("XDG_DATA_HOME");
  if (data.isEmpty()) data = QDir::homePath() + QStringLiteral("/.local/share");
  return Clean(data + QStringLiteral("/Brivel"));
}

QString InstallPath(const QString& classicPath) {
  QString path = classicPath.trimmed();
  static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:"));
  // Decided before the backslashes are replaced, since they are the evidence. "Brivel\x" is
  // classic and becomes <root>/x, while "Brivel/x" is not and becomes <root>/Brivel/x.
  const bool classic = path.contains(u'\\') || drive.match(path).hasMatch();
  path.replace(u'\\', u'/');
  if (!classic) return Clean(path.startsWith(u'/') ? path : InstallRoot() + u'/' + path);
  // Strips the drive, the leading slashes and a whole "brivel" folder: "c:/Brivel/Version/a"
  // leaves "Version/a", but "c:/Brivel2/a" leaves "Brivel2/a". Every part is optional, so it
  // matches any path, perhaps with length 0.
  static const QRegularExpression prefix(QStringLiteral("^([A-Za-z]:)?/*(brivel(/+|$))?"),
                                         QRegularExpression::CaseInsensitiveOption);
  path.remove(0, prefix.match(path).capturedLength());
  return Clean(InstallRoot() + u'/' + path);
}

QString VersionFile(const QString& name) {
  return InstallRoot() + QStringLiteral("/Version/") + name;
}
QString TextosIni() {
  return VersionFile(QStringLiteral("textos.ini"));
}
QString HelpIni() {
  return VersionFile(QStringLiteral("help.ini"));
}

}  // namespace brivel
