/*
 * Hides a widget's slow repaint behind a stretched snapshot. The event filter takes the picture at
 * the first resize, refits it at later ones and restarts a single-shot timer, which hides the
 * cover once resizes stop.
 */
#include "module/ResizeStill.h"

#include <QEvent>
#include <QLabel>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

ResizeStill::ResizeStill(QWidget& widget, int quietMs) : QObject(&widget), FWidget(widget) {
  FCover = new QLabel(&widget);
  FCover->setObjectName(widget.objectName() + QStringLiteral("Quieta"));
  FCover->setScaledContents(true);
  FCover->setAttribute(Qt::WA_TransparentForMouseEvents);
  FCover->hide();
  FQuiet = new QTimer(this);
  FQuiet->setSingleShot(true);
  FQuiet->setInterval(quietMs);
  connect(FQuiet, &QTimer::timeout, FCover, &QWidget::hide);
  widget.installEventFilter(this);
}

bool ResizeStill::Covering() const {
  return FCover->isVisible();
}

bool ResizeStill::eventFilter(QObject* watched, QEvent* event) {
  // Taken before the widget sees its new size, while it still paints the old picture.
  if (watched == &FWidget && event->type() == QEvent::Resize && FWidget.isVisible()) {
    // Only the first resize of a series grabs; a later grab would photograph the cover itself.
    if (!FCover->isVisible()) Cover();
    FQuiet->start();
    // Deferred to the event loop, so the cover is fitted after the widget has handled this resize.
    QTimer::singleShot(0, this, [this] { Fit(); });
  }
  return QObject::eventFilter(watched, event);
}

void ResizeStill::Cover() {
  const QPixmap still = FWidget.grab();
  if (still.isNull()) return;
  FCover->setPixmap(still);
  FCover->setGeometry(FWidget.rect());
  FCover->show();
  FCover->raise();
}

void ResizeStill::Fit() {
  if (FCover->isVisible()) FCover->setGeometry(FWidget.rect());
}
