#pragma once
// Desktop services for tests: questions and dialogs take answers queued in advance, everything
// shown or opened is recorded, and nothing ever waits for a person. A message box with a single
// OK button needs no answer (it is recorded and answered Ok); any other box, dialog or modal form
// without a queued answer of its kind raises UnexpectedDialog, which names what was asked.

#include <QColor>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <stdexcept>
#include <variant>
#include <vector>

#include "platform/DesktopServices.h"

namespace brivel {

// Raised for a question or dialog the test did not script. Deliberately not an rtl::Exception,
// so the system's own error handling does not swallow it.
class UnexpectedDialog final : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

class ScriptedDesktopServices final : public DesktopServices {
 public:
  // Fills the dialog (find its children by objectName) and returns its modal result.
  using ModalScript = std::function<int(QWidget& form)>;

  struct ShownMessage {
    MessageBoxRequest request;
    MsgResult answer = MsgResult::None;
  };
  struct StartedProgram {
    QString program;
    QStringList arguments;
  };

  ScriptedDesktopServices();

  // Answers, consumed in order by the next call of the matching kind.
  void QueueAnswer(MsgResult answer);                 // a message box that is a question
  void QueueOpenFile(std::optional<QString> file);    // OpenFileName; nullopt = cancel
  void QueueSaveFile(std::optional<QString> file);    // SaveFileName; nullopt = cancel
  void QueueFolder(std::optional<QString> folder);    // FolderName; nullopt = cancel
  void QueueColor(std::optional<QColor> color);       // ChooseColor; nullopt = cancel
  void QueueModal(ModalScript script);                // ShowModal
  void QueueModalResult(int modalResult);             // ShowModal without touching the form
  void QueuePrinter(std::optional<QString> pdfFile);  // AskPrinter: print to this PDF; nullopt = cancel
  // Number of queued answers not yet consumed.
  std::size_t PendingAnswers() const { return queue_.size(); }

  // What happened, in order.
  const std::vector<ShownMessage>& Messages() const { return messages_; }
  const QStringList& OpenedDocuments() const { return opened_; }
  const std::vector<StartedProgram>& StartedPrograms() const { return started_; }
  // objectName (else class name) of every form shown modally.
  const QStringList& ModalForms() const { return modalForms_; }
  const std::vector<FileDialogRequest>& FileDialogs() const { return fileDialogs_; }
  // Texts of all messages, for quick assertions.
  QStringList MessageTexts() const;
  void ClearRecords();

  // Workstation facts the tests control.
  void SetTempPath(const QString& path);  // a "/" is appended when missing
  void SetUserName(const QString& name) { userName_ = name; }
  void SetComputerName(const QString& name) { computerName_ = name; }
  void SetIPv4Addresses(const QStringList& addresses) { addresses_ = addresses; }
  void SetMemory(const MemoryStatus& memory) { memory_ = memory; }
  void SetDisk(const DiskSpace& disk) { disk_ = disk; }
  // What OpenDocument and StartProgram report (true by default).
  void SetOpenSucceeds(bool succeeds) { openSucceeds_ = succeeds; }
  void SetStartSucceeds(bool succeeds) { startSucceeds_ = succeeds; }

  using DesktopServices::MessageBox;
  MsgResult MessageBox(const MessageBoxRequest& request) override;
  std::optional<QString> OpenFileName(const FileDialogRequest& request) override;
  std::optional<QString> SaveFileName(const FileDialogRequest& request) override;
  std::optional<QString> FolderName(const QString& title, const QString& initialDir) override;
  std::optional<QColor> ChooseColor(const QColor& initial) override;
  int ShowModal(QWidget& form) override;
  bool AskPrinter(QPrinter& printer, QWidget* parent) override;
  bool OpenDocument(const QString& pathOrUrl) override;
  bool StartProgram(const QString& program, const QStringList& arguments) override;
  QString TempPath() override { return tempPath_; }
  QString UserName() override { return userName_; }
  QString ComputerName() override { return computerName_; }
  QStringList IPv4Addresses() override { return addresses_; }
  MemoryStatus Memory() override { return memory_; }
  DiskSpace Disk(const QString& path) override { return disk_; }

 private:
  struct OpenFileAnswer {
    std::optional<QString> file;
  };
  struct SaveFileAnswer {
    std::optional<QString> file;
  };
  struct FolderAnswer {
    std::optional<QString> folder;
  };
  struct ColorAnswer {
    std::optional<QColor> color;
  };
  struct PrinterAnswer {
    std::optional<QString> pdfFile;
  };
  using Answer = std::variant<MsgResult, OpenFileAnswer, SaveFileAnswer, FolderAnswer, ColorAnswer,
                              ModalScript, PrinterAnswer>;

  template <class T>
  T Take(const QString& what);

  std::deque<Answer> queue_;
  std::vector<ShownMessage> messages_;
  QStringList opened_;
  std::vector<StartedProgram> started_;
  QStringList modalForms_;
  std::vector<FileDialogRequest> fileDialogs_;
  QString tempPath_;
  QString userName_ = QStringLiteral("prueba");
  QString computerName_ = QStringLiteral("ESTACION01");
  QStringList addresses_{QStringLiteral("192.168.10.20"), QStringLiteral("127.0.0.1")};
  MemoryStatus memory_{8ull << 30, 4ull << 30, 50};
  DiskSpace disk_{100ull << 30, 40ull << 30};
  bool openSucceeds_ = true;
  bool startSucceeds_ = true;
};

}  // namespace brivel
