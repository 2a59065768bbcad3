#pragma once
// The host's main window: a client area that the module's screen fills. Closing it runs OnClose
// first (the host unloads the module there).

#include <QWidget>
#include <functional>

namespace brivel::host {

class HostWindow final : public QWidget {
 public:
  HostWindow();

  QWidget& ClientArea() { return *clientArea_; }
  std::function<void()> OnClose;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  QWidget* clientArea_;
};

}  // namespace brivel::host
