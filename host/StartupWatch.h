#pragma once
// What the host tells its caller when the screen could not start: the module ends the
// application object during its start-up (no session, access refused) after showing why. The
// host's desktop services pass everything on to the real ones and keep the last error shown, so
// the host can exit with that reason.

#include <QString>
#include <memory>

#include "platform/DesktopServices.h"

namespace brivel::host {

class RecordingDesktopServices final : public DesktopServices {
 public:
  explicit RecordingDesktopServices(std::unique_ptr<DesktopServices> inner) : inner_(std::move(inner)) {}

  // Text of the last message box shown with the error or warning icon (empty when none).
  const QString& LastError() const { return lastError_; }

  using DesktopServices::MessageBox;
  MsgResult MessageBox(const MessageBoxRequest& request) override;
  std::optional<QString> OpenFileName(const FileDialogRequest& r) override { return inner_->OpenFileName(r); }
  std::optional<QString> SaveFileName(const FileDialogRequest& r) override { return inner_->SaveFileName(r); }
  std::optional<QString> FolderName(const QString& title, const QString& dir) override {
    return inner_->FolderName(title, dir);
  }
  std::optional<QColor> ChooseColor(const QColor& initial) override { return inner_->ChooseColor(initial); }
  int ShowModal(QWidget& form) override { return inner_->ShowModal(form); }
  bool AskPrinter(QPrinter& printer, QWidget* parent) override { return inner_->AskPrinter(printer, parent); }
  bool AskPrinterSetup(QPrinter& printer, QWidget* parent) override {
    return inner_->AskPrinterSetup(printer, parent);
  }
  bool OpenDocument(const QString& pathOrUrl) override { return inner_->OpenDocument(pathOrUrl); }
  bool StartProgram(const QString& program, const QStringList& arguments) override {
    return inner_->StartProgram(program, arguments);
  }
  QString TempPath() override { return inner_->TempPath(); }
  QString UserName() override { return inner_->UserName(); }
  QString ComputerName() override { return inner_->ComputerName(); }
  QStringList IPv4Addresses() override { return inner_->IPv4Addresses(); }
  MemoryStatus Memory() override { return inner_->Memory(); }
  DiskSpace Disk(const QString& path) override { return inner_->Disk(path); }

 private:
  std::unique_ptr<DesktopServices> inner_;
  QString lastError_;
};

// Exit status of a host whose screen did not start.
inline constexpr int kScreenDidNotStart = 3;

// The line the host prints then: "La pantalla no se inició: <reason>" (line breaks of the
// reason become blanks; without a reason, the generic text).
QString StartupFailureLine(const QString& reason);

}  // namespace brivel::host
