/*
 * Answers the program's requests to the desktop with Qt and a few system calls: message boxes,
 * file, color and printer dialogs, modal forms, documents and programs to start, and facts about
 * user, machine, network, memory and disk. The methods that show a window test Unattended() first
 * and, when nobody can answer, return a cancelled or default result without building the window.
 * The others need no window of their own. The helpers ahead of the methods translate the program's
 * enums, filters and paths into Qt's and the pressed button back.
 */
#include "platform/QtDesktopServices.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <pwd.h>
#include <unistd.h>

#include <QApplication>
#include <QColorDialog>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QSysInfo>
#include <QTextStream>
#include <QUrl>
#include <cstdio>

#include "platform/Application.h"

namespace brivel {

namespace {

// The active window comes first, so a dialog opened from another dialog belongs to that one; the
// application's owner widget serves when no window of the program is active.
QWidget* DialogParent() {
  if (QWidget* active = QApplication::activeWindow()) return active;
  return Application().OwnerWidget();
}

QMessageBox::StandardButton ToQt(MsgResult result) {
  switch (result) {
    case MsgResult::Ok:
      return QMessageBox::Ok;
    case MsgResult::Cancel:
      return QMessageBox::Cancel;
    case MsgResult::Yes:
      return QMessageBox::Yes;
    case MsgResult::No:
      return QMessageBox::No;
    case MsgResult::Abort:
      return QMessageBox::Abort;
    case MsgResult::Retry:
      return QMessageBox::Retry;
    case MsgResult::Ignore:
      return QMessageBox::Ignore;
    case MsgResult::None:
      break;
  }
  // None and values outside the enum end here; as a default button, NoButton leaves the choice to
  // Qt.
  return QMessageBox::NoButton;
}

MsgResult FromQt(int button) {
  switch (button) {
    case QMessageBox::Ok:
      return MsgResult::Ok;
    case QMessageBox::Cancel:
      return MsgResult::Cancel;
    case QMessageBox::Yes:
      return MsgResult::Yes;
    case QMessageBox::No:
      return MsgResult::No;
    case QMessageBox::Abort:
      return MsgResult::Abort;
    case QMessageBox::Retry:
      return MsgResult::Retry;
    case QMessageBox::Ignore:
      return MsgResult::Ignore;
    default:
      // A result that is none of the mapped buttons counts as Cancel, so the caller gets a
      // definite answer.
      return MsgResult::Cancel;
  }
}

QMessageBox::StandardButtons ButtonsOf(MsgButtons buttons) {
  switch (buttons) {
    case MsgButtons::Ok:
      return QMessageBox::Ok;
    case MsgButtons::OkCancel:
      return QMessageBox::Ok | QMessageBox::Cancel;
    case MsgButtons::YesNo:
      return QMessageBox::Yes | QMessageBox::No;
    case MsgButtons::YesNoCancel:
      return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case MsgButtons::AbortRetryIgnore:
      return QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore;
    case MsgButtons::RetryCancel:
      return QMessageBox::Retry | QMessageBox::Cancel;
  }
  // Reached only by a value outside the enum; the box still gets one button to close it with.
  return QMessageBox::Ok;
}

QMessageBox::Icon IconOf(MsgIcon icon) {
  switch (icon) {
    case MsgIcon::Information:
      return QMessageBox::Information;
    case MsgIcon::Warning:
      return QMessageBox::Warning;
    case MsgIcon::Error:
      return QMessageBox::Critical;
    case MsgIcon::Question:
      return QMessageBox::Question;
    case MsgIcon::None:
      break;
  }
  return QMessageBox::NoIcon;
}

QString LineBreaks(QString text) {
  // The pair has to go first: if single \r were replaced before it, each \r\n would end up as two
  // line breaks.
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(u'\r', u'\n');
  return text;
}

QString StartDir(const FileDialogRequest& request) {
  // With initialDir "/tmp" and fileName "a.txt" the dialog starts on "/tmp/a.txt". An absolute
  // fileName wins over initialDir, and without a fileName only the folder is proposed.
  if (request.fileName.isEmpty()) return request.initialDir;
  if (request.initialDir.isEmpty() || QFileInfo(request.fileName).isAbsolute()) return request.fileName;
  return QDir(request.initialDir).filePath(request.fileName);
}

QString SelectedFilter(const QString& qtFilter, int index) {
  const QStringList filters = qtFilter.split(QStringLiteral(";;"), Qt::SkipEmptyParts);
  return index >= 1 && index <= filters.size() ? filters.at(index - 1) : QString();
}

QString WithDefaultExt(const QString& file, const QString& defaultExt) {
  // Any suffix counts as an extension: "informe.csv" stays as it is, while "informe" becomes
  // "informe.txt" whether defaultExt is "txt" or ".txt".
  if (defaultExt.isEmpty() || !QFileInfo(file).suffix().isEmpty()) return file;
  return file + u'.' + (defaultExt.startsWith(u'.') ? defaultExt.mid(1) : defaultExt);
}

// Ends a local event loop when the form it watches is hidden or closed.
class HideWatcher final : public QObject {
 public:
  explicit HideWatcher(QEventLoop& loop) : loop_(loop) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Hide || event->type() == QEvent::Close) loop_.quit();
    // The base filter returns false, so the form still receives the event and hides or closes as
    // usual.
    return QObject::eventFilter(watched, event);
  }

 private:
  QEventLoop& loop_;
};

std::uint64_t MeminfoBytes(const QString& meminfo, const QString& key) {
  for (const QString& line : meminfo.split(u'\n')) {
    if (!line.startsWith(key + u':')) continue;
    // The line "MemTotal:  16384 kB" is cut after the colon and trimmed, its first word 16384 is
    // taken, and times 1024 it gives 16777216 bytes. A missing key gives 0, as does a number that
    // cannot be read.
    return line.mid(key.size() + 1).trimmed().section(u' ', 0, 0).toULongLong() * 1024ull;
  }
  return 0;
}

// The desktop's calculator for the classic "Calc.exe".
QString CalculatorProgram() {
  // The order is the preference: the first candidate found on the search path wins. When none is
  // installed the result is null, which StartProgram reports as a failure.
  for (const char* candidate :
       {"gnome-calculator", "kcalc", "galculator", "mate-calc", "qalculate-gtk", "xcalc"}) {
    const QString found = QStandardPaths::findExecutable(QString::fromLatin1(candidate));
    if (!found.isEmpty()) return found;
  }
  return QString();
}

}  // namespace

bool QtDesktopServices::Unattended() const {
  if (unattended_) return true;
  // Nobody could answer a window here: no widgets, or a platform that shows nothing.
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return true;
  // Asked only after the cast above has shown that a QApplication exists, since the platform name
  // belongs to the running GUI application.
  const QString platform = QGuiApplication::platformName();
  return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

QString QtNameFilter(const QString& classicFilter) {
  const QStringList parts = classicFilter.split(u'|');
  QStringList filters;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString patterns = parts.at(i + 1);
    patterns = patterns.replace(u';', u' ').trimmed();
    const QString description = parts.at(i).trimmed();
    // A description that already shows its patterns is not given them twice.
    const bool shown = description.endsWith(u')') && description.contains(u'(' + patterns + u')');
    // Both texts go into one arg() call, so a "%1" or "%2" inside a description is not taken for a
    // placeholder.
    filters << (shown ? description : QStringLiteral("%1 (%2)").arg(description, patterns));
  }
  return filters.join(QStringLiteral(";;"));
}

MsgResult QtDesktopServices::MessageBox(const MessageBoxRequest& request) {
  // Worked out before the test because it serves both ways: as the answer when nobody is there,
  // and as the preselected button of the box.
  const MsgResult fallback = DefaultAnswer(request);
  if (Unattended()) {
    QTextStream(stderr) << (request.caption.isEmpty() ? QString() : request.caption + QStringLiteral(": "))
                        << LineBreaks(request.text) << Qt::endl;
    return fallback;
  }
  QMessageBox box(IconOf(request.icon), request.caption, LineBreaks(request.text), ButtonsOf(request.buttons),
                  DialogParent());
  box.setDefaultButton(ToQt(fallback));
  if (!request.informative.isEmpty()) box.setInformativeText(LineBreaks(request.informative));
  if (!request.details.isEmpty()) {
    box.setDetailedText(LineBreaks(request.details));
    box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  }
  return FromQt(box.exec());
}

std::optional<QString> QtDesktopServices::OpenFileName(const FileDialogRequest& request) {
  if (Unattended()) return std::nullopt;
  const QString filter = QtNameFilter(request.filter);
  // Passed to the dialog by address, so it names the filter to start with and is overwritten with
  // the user's choice; that choice is not handed back to the caller.
  QString selected = SelectedFilter(filter, request.filterIndex);
  const QString file =
      QFileDialog::getOpenFileName(DialogParent(), request.title, StartDir(request), filter, &selected);
  if (file.isEmpty()) return std::nullopt;
  return file;
}

std::optional<QString> QtDesktopServices::SaveFileName(const FileDialogRequest& request) {
  if (Unattended()) return std::nullopt;
  const QString filter = QtNameFilter(request.filter);
  QString selected = SelectedFilter(filter, request.filterIndex);
  QFileDialog::Options options;
  // Qt asks before overwriting unless told otherwise, so the option is set only when the request
  // does not want the question.
  if (!request.overwritePrompt) options |= QFileDialog::DontConfirmOverwrite;
  const QString file = QFileDialog::getSaveFileName(DialogParent(), request.title, StartDir(request), filter,
                                                    &selected, options);
  if (file.isEmpty()) return std::nullopt;
  return WithDefaultExt(file, request.defaultExt);
}

std::optional<QString> QtDesktopServices::FolderName(const QString& title, const QString& initialDir) {
  if (Unattended()) return std::nullopt;
  const QString folder = QFileDialog::getExistingDirectory(DialogParent(), title, initialDir);
  if (folder.isEmpty()) return std::nullopt;
  return folder;
}

std::optional<QColor> QtDesktopServices::ChooseColor(const QColor& initial) {
  if (Unattended()) return std::nullopt;
  const QColor color = QColorDialog::getColor(initial, DialogParent());
  if (!color.isValid()) return std::nullopt;
  return color;
}

int QtDesktopServices::ShowModal(QWidget& form) {
  if (Unattended()) {
    QTextStream(stderr) << QStringLiteral("forma modal omitida: ") << form.objectName() << Qt::endl;
    return mrCancel;
  }
  if (auto* dialog = qobject_cast<QDialog*>(&form)) {
    // Rejected is translated to mrCancel; any other code given to done() reaches the caller
    // unchanged, so a dialog can finish with the program's own modal results.
    const int result = dialog->exec();
    return result == QDialog::Rejected ? mrCancel : result;
  }
  // A plain form: modal until it hides; it reports its result in the "ModalResult" property.
  QEventLoop loop;
  // Declared after loop, so it is destroyed first and never holds a reference to a loop that is
  // gone.
  HideWatcher watcher(loop);
  form.installEventFilter(&watcher);
  form.setWindowModality(Qt::ApplicationModal);
  // Cleared before each showing; otherwise a form shown a second time and closed without an answer
  // would report the previous one.
  form.setProperty("ModalResult", mrNone);
  form.show();
  // A form may hide itself while it is being shown. The quit() it caused came before exec() and
  // has no effect on it, so entering the loop would wait for a hide that has already happened.
  if (form.isVisible()) loop.exec(QEventLoop::DialogExec);
  form.removeEventFilter(&watcher);
  const int result = form.property("ModalResult").toInt();
  // A form that went away without setting a result counts as cancelled, so callers do not receive
  // mrNone.
  return result == mrNone ? mrCancel : result;
}

// The dialog works on the caller's printer through the pointer, so accepted settings are in that
// object on return. A null parent falls back to DialogParent().
bool QtDesktopServices::AskPrinter(QPrinter& printer, QWidget* parent) {
  if (Unattended()) return false;
  QPrintDialog dialog(&printer, parent ? parent : DialogParent());
  return dialog.exec() == QDialog::Accepted;
}

bool QtDesktopServices::AskPrinterSetup(QPrinter& printer, QWidget* parent) {
  if (Unattended()) return false;
  QPrintDialog dialog(&printer, parent ? parent : DialogParent());
  dialog.setWindowTitle(QStringLiteral("Preparar Página"));
  // What to print is asked when printing; here only the printer and its paper.
  dialog.setOptions(QAbstractPrintDialog::PrintShowPageSize);
  // Accepting keeps the choice; nothing is printed yet.
  for (auto* buttons : dialog.findChildren<QDialogButtonBox*>())
    if (QPushButton* ok = buttons->button(QDialogButtonBox::Ok)) ok->setText(QStringLiteral("&Aceptar"));
  return dialog.exec() == QDialog::Accepted;
}

bool QtDesktopServices::OpenDocument(const QString& pathOrUrl) {
  // Text with a scheme is taken as a URL. Anything else is a file, relative to the current
  // directory, even if it looks like a host name: "informe.com" is not turned into a web address.
  // Empty text gives an invalid URL and so false.
  const QUrl url = QUrl::fromUserInput(pathOrUrl, QDir::currentPath(), QUrl::AssumeLocalFile);
  return url.isValid() && QDesktopServices::openUrl(url);
}

bool QtDesktopServices::StartProgram(const QString& program, const QStringList& arguments) {
  QString target = program;
  // Only the file name is compared, without regard to case, so "CALC.EXE" and "/opt/Calc.exe" both
  // lead to the desktop's calculator. The arguments are passed on unchanged.
  if (QFileInfo(program).fileName().compare(QStringLiteral("calc.exe"), Qt::CaseInsensitive) == 0)
    target = CalculatorProgram();
  if (target.isEmpty()) return false;
  // The program outlives this one and is not waited for; true says that it started, not how it
  // ended.
  return QProcess::startDetached(target, arguments);
}

QString QtDesktopServices::TempPath() {
  // The slash at the end lets a caller append a file name directly.
  return QDir::tempPath() + u'/';
}

QString QtDesktopServices::UserName() {
  // The account database comes before the environment, which the user can change. The entry lives
  // in storage owned by the C library, so the name is copied into a QString at once.
  if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_name)
    return QString::fromLocal8Bit(entry->pw_name);
  return qEnvironmentVariable("USER");
}

QString QtDesktopServices::ComputerName() {
  return QSysInfo::machineHostName();
}

QStringList QtDesktopServices::IPv4Addresses() {
  QStringList outside;
  QStringList loopback;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) == 0) {
    for (ifaddrs* it = list; it; it = it->ifa_next) {
      // An interface without an address has a null ifa_addr, and the same interface is listed
      // again for other address families; both are passed over before the cast to sockaddr_in.
      if (!it->ifa_addr || it->ifa_addr->sa_family != AF_INET) continue;
      char text[INET_ADDRSTRLEN] = {};
      const auto* address = reinterpret_cast<const sockaddr_in*>(it->ifa_addr);
      if (!inet_ntop(AF_INET, &address->sin_addr, text, sizeof text)) continue;
      const QString dotted = QString::fromLatin1(text);
      QStringList& target = dotted.startsWith(QStringLiteral("127.")) ? loopback : outside;
      if (!target.contains(dotted)) target << dotted;
    }
    // The list is allocated by getifaddrs and is freed only here, on the branch where that call
    // succeeded.
    freeifaddrs(list);
  }
  if (loopback.isEmpty()) loopback << QStringLiteral("127.0.0.1");
  return outside + loopback;
}

MemoryStatus QtDesktopServices::Memory() {
  QFile file(QStringLiteral("/proc/meminfo"));
  MemoryStatus status;
  if (!file.open(QIODevice::ReadOnly)) return status;
  const QString meminfo = QString::fromLatin1(file.readAll());
  status.totalPhysical = MeminfoBytes(meminfo, QStringLiteral("MemTotal"));
  status.availablePhysical = MeminfoBytes(meminfo, QStringLiteral("MemAvailable"));
  // The test rules out a division by zero and a difference of unsigned numbers that would wrap
  // below zero. With 16000 in total and 4000 available the load is 12000 * 100 / 16000 = 75.
  if (status.totalPhysical > 0 && status.availablePhysical <= status.totalPhysical)
    status.loadPercent = int((status.totalPhysical - status.availablePhysical) * 100 / status.totalPhysical);
  return status;
}

DiskSpace QtDesktopServices::Disk(const QString& path) {
  const QStorageInfo storage(path.isEmpty() ? QDir::currentPath() : path);
  if (!storage.isValid()) return {};
  // bytesAvailable() is what the current user may still fill, which can be less than the free
  // space of the volume.
  return DiskSpace{std::uint64_t(storage.bytesTotal()), std::uint64_t(storage.bytesAvailable())};
}

}  // namespace brivel
