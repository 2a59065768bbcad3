#pragma once
// The real desktop: Qt dialogs and message boxes, xdg-open through QDesktopServices, QProcess.
// Unattended mode (the host's screenshot run, and any run on a platform that shows nothing, such
// as offscreen) never shows a window: message boxes go to standard
// error and take their default answer, dialogs (printer dialog included) are cancelled and modal forms give
// mrCancel.

#include "platform/DesktopServices.h"

namespace brivel {

class QtDesktopServices final : public DesktopServices {
 public:
  explicit QtDesktopServices(bool unattended = false) : unattended_(unattended) {}

  // True when asked for, without a QApplication, or on the offscreen and minimal platforms.
  bool Unattended() const;
  void SetUnattended(bool unattended) { unattended_ = unattended; }

  using DesktopServices::MessageBox;
  MsgResult MessageBox(const MessageBoxRequest& request) override;
  std::optional<QString> OpenFileName(const FileDialogRequest& request) override;
  std::optional<QString> SaveFileName(const FileDialogRequest& request) override;
  std::optional<QString> FolderName(const QString& title, const QString& initialDir) override;
  std::optional<QColor> ChooseColor(const QColor& initial) override;
  int ShowModal(QWidget& form) override;
  bool AskPrinter(QPrinter& printer, QWidget* parent) override;
  bool AskPrinterSetup(QPrinter& printer, QWidget* parent) override;
  bool OpenDocument(const QString& pathOrUrl) override;
  bool StartProgram(const QString& program, const QStringList& arguments) override;
  QString TempPath() override;
  QString UserName() override;
  QString ComputerName() override;
  QStringList IPv4Addresses() override;
  MemoryStatus Memory() override;
  DiskSpace Disk(const QString& path) override;

 private:
  bool unattended_ = false;
};

// The Qt name filter for a classic "Description|pattern|..." filter ("Texto (*.txt);;...").
QString QtNameFilter(const QString& classicFilter);

}  // namespace brivel
