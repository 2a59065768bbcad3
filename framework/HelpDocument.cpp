/*
 * Finds the help document named by the program table and hands it to the desktop. OpenHelpDocument
 * reads the configured folder, checks the name, builds the location and, for local paths, looks
 * for the file before opening it. When the name or the file fails its check, a substitute HTML
 * page is written and the user is told, and the caller gets nullopt.
 */
#include "framework/HelpDocument.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include "platform/DesktopServices.h"
#include "platform/InstallRoot.h"
#include "rtl/Exceptions.h"
#include "rtl/IniFile.h"
#include "rtl/SaveFile.h"

namespace brivel {

QString HelpFolderSetting() {
  const rtl::IniFile ini(HelpIni());
  const QString server =
      ini.ReadString(QStringLiteral("AYUDAS"), QStringLiteral("ServidorWeb"), QStringLiteral("ERROR"));
  // The default "ERROR" doubles as the mark of a missing setting, so a server configured with that
  // very text also selects the local folder.
  if (server != QLatin1String("ERROR")) return server + QStringLiteral("\\Ayudas");
  return QStringLiteral("C:\\BriveL\\Ayuda");
}

QString HelpDocumentLocation(const QString& helpFolder, const QString& fileName) {
  const QString folder = helpFolder.trimmed();
  if (folder.startsWith(QLatin1String("\\\\"))) {
    QString share = folder.mid(2) + u'\\' + fileName;
    share.replace(u'\\', u'/');
    return QStringLiteral("smb://") + share;
  }
  if (folder.startsWith(u'/')) return QDir::cleanPath(QString(folder).replace(u'\\', u'/') + u'/' + fileName);
  return InstallPath(folder + u'\\' + fileName);
}

bool IsHelpFileNameUsable(const QString& fileName) {
  const QString name = fileName.trimmed();
  if (name.isEmpty() || name.startsWith(u'/') || name.startsWith(u'\\')) return false;
  // A drive letter such as "C:" matches this pattern too, so it needs no test of its own.
  static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
  if (scheme.match(name).hasMatch()) return false;
  static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
  // Splitting at both separators catches "a\..\b" as well as "a/../b", while a name like
  // "v1..2.rtf" passes because only a whole part equal to ".." is refused.
  for (const QString& part : name.split(separators)) {
    if (part.trimmed() == QLatin1String("..")) return false;
  }
  return true;
}

QString MissingHelpPagePath() {
  return InstallRoot() + QStringLiteral("/kdblocal/errayuda.html");
}

void WriteMissingHelpPage(const QString& detail) {
  const QString path = MissingHelpPagePath();
  QDir().mkpath(QFileInfo(path).absolutePath());
  const QStringList lines{
      QStringLiteral("<html>"),
      QStringLiteral("\t<head>"),
      QStringLiteral("\t\t<title>Corvatek </title>"),
      QStringLiteral("\t</head>"),
      QStringLiteral("\t<body BGCOLOR=\"#cbdbea\">"),
      QStringLiteral(
          "\t  <H1><font face=\"Arial\" size=\"3\"><b>No fue posible localizar el archivo de ayuda "
          "seleccionado</b></font></H1>"),
      QStringLiteral("\t  <p><font face=\"Arial\" size=\"2\">") + detail.toHtmlEscaped() +
          QStringLiteral("</font>"),
      QStringLiteral("\t</body>"),
      QStringLiteral("</html>"),
  };
  // QSaveFile writes to a temporary file, so an existing page stays as it was until the commit
  // replaces it.
  QSaveFile file(path);
  if (file.open(QIODevice::WriteOnly)) {
    for (const QString& line : lines) file.write((line + u'\n').toUtf8());
    if (rtl::CommitWhole(file)) return;
  }
  // Reached when the file cannot be opened or when the commit does not succeed.
  throw rtl::EInOutError(
      QStringLiteral("No se pudo escribir el archivo %1: %2").arg(path, file.errorString()));
}

namespace {

// Writes the page and tells the user; `detail` names what was looked for.
void ReportMissingHelp(const QString& detail) {
  WriteMissingHelpPage(detail);
  QString text = QStringLiteral("No fue posible localizar el archivo de ayuda seleccionado");
  if (!detail.isEmpty()) text += QStringLiteral(": ") + detail;
  Desktop().MessageBox(text, QString(), MsgIcon::Warning, MsgButtons::Ok);
}

// A share or an address is the desktop's to find; a local file must be there.
bool IsMissingLocalFile(const QString& location) {
  return location.startsWith(u'/') && !QFileInfo(location).isFile();
}

}  // namespace

std::optional<QString> OpenHelpDocument(const QString& rtfHelp) {
  const QString folder = HelpFolderSetting();
  if (!IsHelpFileNameUsable(rtfHelp)) {
    // The name was refused before a location was built, so the page and the message carry no
    // detail.
    ReportMissingHelp(QString());
    return std::nullopt;
  }
  const QString location = HelpDocumentLocation(folder, rtfHelp.trimmed());
  if (IsMissingLocalFile(location)) {
    ReportMissingHelp(location);
    return std::nullopt;
  }
  if (!Desktop().OpenDocument(location))
    Desktop().MessageBox(QStringLiteral("No hay un programa para abrir el archivo de ayuda %1").arg(location),
                         QString(), MsgIcon::Warning, MsgButtons::Ok);
  return location;
}

}  // namespace brivel
