#include "host/HostWindow.h"

#include <QCloseEvent>
#include <QVBoxLayout>

namespace brivel::host {

HostWindow::HostWindow() : clientArea_(new QWidget(this)) {
  setObjectName(QStringLiteral("FrmAdmon"));
  setWindowTitle(QStringLiteral("BriveL"));
  clientArea_->setObjectName(QStringLiteral("PnlCliente"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(clientArea_);
  // The screen's own client area is 866 x 554; leave room for the 18 and 2 pixels it gives back.
  resize(868, 572);
}

void HostWindow::closeEvent(QCloseEvent* event) {
  if (OnClose) OnClose();
  QWidget::closeEvent(event);
}

}  // namespace brivel::host
