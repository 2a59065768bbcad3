/*
 * Finds the program that opens .xlsx workbooks and starts it on a file. FindSpreadsheetProgram
 * yields a ProgramLaunch, trying the environment variable, then the desktop's default entry, then
 * names on PATH; the last two steps pass over an office suite that has no windows. LaunchArguments
 * puts the file into that launch's argument list, where "%f" stands for it, and
 * OpenInSpreadsheetProgram hands the result to the desktop services. Nothing is cached, so a new
 * search asks the system again.
 */
#include "platform/office/SpreadsheetProgram.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTextStream>

#include "platform/DesktopServices.h"

namespace brivel::office {

namespace {

const char kXlsxType[] = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";

bool IsFileCode(const QString& a) {
  return a == QLatin1String("%f") || a == QLatin1String("%F") || a == QLatin1String("%u") ||
         a == QLatin1String("%U");
}

// Blocks the caller while xdg-mime runs: up to three seconds for the answer and, after a kill, up
// to one more for the process to end. A missing tool or a timeout gives an empty string, which
// FromDesktopEntry turns into nullopt.
QString DefaultDesktopEntry() {
  const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
  if (xdgMime.isEmpty()) return QString();
  QProcess process;
  process.start(xdgMime,
                {QStringLiteral("query"), QStringLiteral("default"), QString::fromLatin1(kXlsxType)});
  if (!process.waitForFinished(3000)) {
    process.kill();
    process.waitForFinished(1000);
    return QString();
  }
  return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

std::optional<ProgramLaunch> FromDesktopEntry(const QString& entry) {
  if (entry.isEmpty() || entry.contains(u'/')) return std::nullopt;
  const QString path = QStandardPaths::locate(QStandardPaths::ApplicationsLocation, entry);
  QFile file(path);
  if (path.isEmpty() || !file.open(QIODevice::ReadOnly | QIODevice::Text)) return std::nullopt;
  QTextStream in(&file);
  bool inEntry = false;
  while (!in.atEnd()) {
    const QString line = in.readLine().trimmed();
    // Other groups, such as desktop actions, may carry Exec lines of their own. The flag drops at
    // their headers, so only the first Exec line of the main group counts.
    if (line.startsWith(u'[')) inEntry = line == QLatin1String("[Desktop Entry]");
    if (inEntry && line.startsWith(QLatin1String("Exec="))) return ParseDesktopExec(line.mid(5));
  }
  return std::nullopt;
}

// The office suite's server-only build (the "nogui" packages) starts and then fails with no
// window at all: it has none of the interface plug-ins a desktop build installs.
bool IsOfficeWithoutWindows(const QString& program) {
  const QString name = QFileInfo(program).fileName();
  if (name != QLatin1String("localc") && name != QLatin1String("libreoffice") &&
      name != QLatin1String("soffice"))
    return false;
  const QString found = QStandardPaths::findExecutable(program);
  // The name on PATH is often a symbolic link, so it is resolved to reach the folder of the real
  // program. The first folder holding soffice.bin decides; when neither does, the build cannot be
  // judged and counts as having windows.
  QStringList folders{QFileInfo(QFileInfo(found).canonicalFilePath()).absolutePath(),
                      QStringLiteral("/usr/lib/libreoffice/program")};
  for (const QString& folder : folders) {
    if (!QFileInfo::exists(folder + QStringLiteral("/soffice.bin"))) continue;
    return QDir(folder).entryList({QStringLiteral("libvclplug_*")}, QDir::Files).isEmpty();
  }
  return false;
}

}  // namespace

// The four file codes all become "%f", the one marker LaunchArguments looks for: "localc
// --norestore %U" gives the program "localc" with the arguments "--norestore" and "%f".
std::optional<ProgramLaunch> ParseDesktopExec(const QString& exec) {
  QStringList parts = QProcess::splitCommand(exec);
  if (parts.isEmpty()) return std::nullopt;
  ProgramLaunch launch;
  launch.program = parts.takeFirst();
  for (const QString& a : parts) {
    if (IsFileCode(a)) {
      launch.arguments << QStringLiteral("%f");
    } else if (a.size() == 2 && a.startsWith(u'%')) {
      continue;  // %i %c %k and the rest carry nothing for us
    } else {
      launch.arguments << a;
    }
  }
  return launch;
}

std::optional<ProgramLaunch> FindSpreadsheetProgram() {
  // A set variable ends the search whatever its value. The program is not looked up here, so a
  // wrong name shows only when it is started.
  if (qEnvironmentVariableIsSet("BRIVEL_SPREADSHEET")) {
    const QString program = qEnvironmentVariable("BRIVEL_SPREADSHEET");
    if (program.isEmpty()) return std::nullopt;
    return ProgramLaunch{program, {}};
  }
  if (auto launch = FromDesktopEntry(DefaultDesktopEntry());
      launch && !IsOfficeWithoutWindows(launch->program))
    return launch;
  for (const char* name : {"localc", "libreoffice"}) {
    const QString found = QStandardPaths::findExecutable(QString::fromLatin1(name));
    if (found.isEmpty() || IsOfficeWithoutWindows(found)) continue;
    ProgramLaunch launch{found, {}};
    // This command starts the whole suite, so the switch picks its spreadsheet; localc needs none.
    if (QLatin1String(name) == QLatin1String("libreoffice")) launch.arguments << QStringLiteral("--calc");
    return launch;
  }
  return std::nullopt;
}

// The arguments "--calc" and the file a.xlsx give "--calc", "a.xlsx"; the arguments "%f", "-x"
// give "a.xlsx", "-x". The file stays one argument even with spaces in its path.
QStringList LaunchArguments(const ProgramLaunch& launch, const QString& file) {
  QStringList arguments;
  bool placed = false;
  for (const QString& a : launch.arguments) {
    if (a == QLatin1String("%f")) {
      arguments << file;
      placed = true;
    } else {
      arguments << a;
    }
  }
  if (!placed) arguments << file;
  return arguments;
}

bool OpenInSpreadsheetProgram(const ProgramLaunch& launch, const QString& file) {
  return Desktop().StartProgram(launch.program, LaunchArguments(launch, file));
}

QString StartFailureMessage(const QString& program) {
  // Looks the program up again to tell one that is missing or not executable from one that was
  // found but did not start.
  const QString cause = QStandardPaths::findExecutable(program).isEmpty()
                            ? QStringLiteral("no se encontró el programa o no es ejecutable")
                            : QStringLiteral("el programa no se pudo iniciar");
  return QStringLiteral(
             "No se pudo abrir el libro en el programa de hojas de cálculo \"%1\": %2.\rEl libro se "
             "guardará en el archivo que indique.")
      .arg(program, cause);
}

}  // namespace brivel::office
