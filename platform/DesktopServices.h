#pragma once
// The desktop behind one interface: message boxes, file/folder/colour dialogs, modal forms, shell
// open, starting programs and facts about the workstation. Code asks Desktop() for every such
// interaction; the program uses the Qt implementation, tests install ScriptedDesktopServices
// (see ScriptedDesktopServices.h) so that nothing ever waits on a real dialog:
//
//   brivel::ScopedDesktopServices<brivel::ScriptedDesktopServices> desktop;
//   desktop->QueueAnswer(brivel::MsgResult::Yes);
//   ... code under test ...
//   EXPECT_EQ(desktop->Messages().size(), 1u);

#include <QColor>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

class QPrinter;
class QWidget;

namespace brivel {

enum class MsgIcon { None, Information, Warning, Error, Question };
enum class MsgButtons { Ok, OkCancel, YesNo, YesNoCancel, AbortRetryIgnore, RetryCancel };
// The answer of a message box; None only when a box could not be shown.
enum class MsgResult { None, Ok, Cancel, Yes, No, Abort, Retry, Ignore };

// Results of a modal form, numbered as the form code expects them.
inline constexpr int mrNone = 0;
inline constexpr int mrOk = 1;
inline constexpr int mrCancel = 2;
inline constexpr int mrAbort = 3;
inline constexpr int mrRetry = 4;
inline constexpr int mrIgnore = 5;
inline constexpr int mrYes = 6;
inline constexpr int mrNo = 7;

struct MessageBoxRequest {
  QString text;  // "\r" and "\n" both break lines
  QString caption;
  MsgIcon icon = MsgIcon::None;
  MsgButtons buttons = MsgButtons::Ok;
  // The answer of Enter and of unattended runs; None means the first button.
  MsgResult defaultResult = MsgResult::None;
  // A line under the text, and a text behind a details button (both optional, both copyable).
  QString informative{};
  QString details{};
};

// Returns the answer that Enter gives for `request` (its default, else the first button).
MsgResult DefaultAnswer(const MessageBoxRequest& request);

// A file dialog. `filter` is in the classic form "Description|pattern;pattern|Description|pattern".
struct FileDialogRequest {
  QString title;
  QString initialDir;
  QString fileName;
  QString filter;
  int filterIndex = 1;  // 1-based, as in the classic filter
  QString defaultExt;   // appended (with a dot) to a chosen name without extension
  bool overwritePrompt = true;
};

struct MemoryStatus {
  std::uint64_t totalPhysical = 0;      // bytes
  std::uint64_t availablePhysical = 0;  // bytes
  int loadPercent = 0;                  // 0..100, share of physical memory in use
};

struct DiskSpace {
  std::uint64_t total = 0;  // bytes
  std::uint64_t free = 0;   // bytes available to this user
};

class DesktopServices {
 public:
  virtual ~DesktopServices() = default;

  // Shows a message box and returns the button chosen.
  virtual MsgResult MessageBox(const MessageBoxRequest& request) = 0;

  // Returns the chosen existing file, or nullopt when the user cancels.
  virtual std::optional<QString> OpenFileName(const FileDialogRequest& request) = 0;
  // Returns the chosen target file (default extension applied), or nullopt when cancelled.
  virtual std::optional<QString> SaveFileName(const FileDialogRequest& request) = 0;
  // Returns the chosen folder, or nullopt when cancelled.
  virtual std::optional<QString> FolderName(const QString& title, const QString& initialDir) = 0;
  // Returns the chosen colour, or nullopt when cancelled.
  virtual std::optional<QColor> ChooseColor(const QColor& initial) = 0;

  // Shows `form` modally and returns its modal result (mrOk, mrCancel ...); a QDialog's exec()
  // result is returned as is, except that a plain rejection (0) gives mrCancel. A form that is not
  // a QDialog is modal until it hides and reports its result in the int property "ModalResult".
  virtual int ShowModal(QWidget& form) = 0;

  // Shows the printer dialog for `printer` (over `parent`, else the active window); true iff the
  // user chose to print, with the choices stored in `printer`.
  virtual bool AskPrinter(QPrinter& printer, QWidget* parent) = 0;
  // Shows the printer set-up dialog for `printer`: the printer and its properties, without the pages
  // to print; true iff the user accepted, with the choices stored in `printer`. By default the
  // printer dialog serves.
  virtual bool AskPrinterSetup(QPrinter& printer, QWidget* parent) { return AskPrinter(printer, parent); }

  // Opens a file or address with the desktop's default program; true iff it was handed over.
  virtual bool OpenDocument(const QString& pathOrUrl) = 0;
  // Starts a program detached ("Calc.exe" means the desktop's calculator); true iff it started.
  virtual bool StartProgram(const QString& program, const QStringList& arguments = {}) = 0;

  // The temporary folder, always ending in "/".
  virtual QString TempPath() = 0;
  // The login name of the desktop user.
  virtual QString UserName() = 0;
  // The workstation's name.
  virtual QString ComputerName() = 0;
  // The workstation's IPv4 addresses in dotted form, non-loopback ones first ("127.0.0.1" last).
  virtual QStringList IPv4Addresses() = 0;
  virtual MemoryStatus Memory() = 0;
  // Space of the file system holding `path` (the working folder when empty).
  virtual DiskSpace Disk(const QString& path = QString()) = 0;

  // Conveniences over MessageBox.
  MsgResult MessageBox(const QString& text, const QString& caption, MsgIcon icon = MsgIcon::None,
                       MsgButtons buttons = MsgButtons::Ok);
  // An information box with the application title as caption.
  void ShowMessage(const QString& text);
};

// The services in use. Until one is installed, the Qt implementation is created on first use.
DesktopServices& Desktop();

// Installs `services` (nullptr restores the Qt implementation) and returns the previous ones.
std::unique_ptr<DesktopServices> SetDesktopServices(std::unique_ptr<DesktopServices> services);

// Installs a T for the guard's lifetime and puts the previous services back afterwards.
template <class T>
class ScopedDesktopServices final {
 public:
  template <class... Args>
  explicit ScopedDesktopServices(Args&&... args) {
    auto owned = std::make_unique<T>(std::forward<Args>(args)...);
    services_ = owned.get();
    previous_ = SetDesktopServices(std::move(owned));
  }
  ~ScopedDesktopServices() { SetDesktopServices(std::move(previous_)); }
  ScopedDesktopServices(const ScopedDesktopServices&) = delete;
  ScopedDesktopServices& operator=(const ScopedDesktopServices&) = delete;

  T* operator->() const { return services_; }
  T& operator*() const { return *services_; }

 private:
  T* services_ = nullptr;
  std::unique_ptr<DesktopServices> previous_;
};

}  // namespace brivel
