#pragma once
// Covers a widget that repaints slowly after a resize (the PDF view renders its pages again for each
// new size) with the last picture it painted, stretched to the new size, until the resizing has been
// quiet for a moment. Without it the view stays blank for as long as the window's edge is dragged.

#include <QObject>

class QLabel;
class QTimer;
class QWidget;

class ResizeStill final : public QObject {
 public:
  // Watches `widget`, which owns the cover; `quietMs` is how long after the last resize it goes.
  explicit ResizeStill(QWidget& widget, int quietMs = 250);

  // True while the cover is up.
  bool Covering() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Cover();
  void Fit();

  QWidget& FWidget;
  QLabel* FCover = nullptr;
  QTimer* FQuiet = nullptr;
};
