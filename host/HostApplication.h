#pragma once
// The host's QApplication: an exception that escapes an event handler goes to the application
// object's exception hook instead of ending the process.

#include <QApplication>

namespace brivel::host {

class HostApplication final : public QApplication {
 public:
  HostApplication(int& argc, char** argv) : QApplication(argc, argv) {}
  bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace brivel::host
