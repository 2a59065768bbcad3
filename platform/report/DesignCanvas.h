#pragma once
// The drawing surface of the report designer: the page's bands stacked top to bottom, each with a
// caption strip, and their memos and pictures. One report unit is one pixel. Mouse: click selects,
// dragging moves, dragging the bottom-right corner resizes, dragging a band's lower edge changes
// its height. Keyboard: arrows move by one unit (Ctrl: eight), Shift+arrows resize, Delete removes.

#include <QWidget>

namespace brivel::report {

class Band;
class ReportDesigner;
class ReportObject;

class DesignCanvas final : public QWidget {
 public:
  explicit DesignCanvas(ReportDesigner& designer);

  // Widget rectangles of a band's area (below its caption strip) and of an object.
  QRect bandArea(const Band& band) const;
  QRect objectRect(const QString& objectName) const;
  // Recomputes the size after the page or a band height changed.
  void relayout();

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  enum class Drag { None, Move, Resize, BandHeight };
  std::vector<Band*> orderedBands() const;
  QPoint bandOrigin(const Band& band) const;

  ReportDesigner& designer_;
  Drag drag_ = Drag::None;
  QPoint pressAt_;
  QRectF startGeometry_;
  Band* dragBand_ = nullptr;
  bool dragChanged_ = false;
  int dragCount_ = 0;
};

}  // namespace brivel::report
