/*
 * Draws the bands of the designer's page and turns mouse and key input into edits of the report
 * model. Painting and hit testing both take band order from orderedBands and positions from
 * bandOrigin, so what is drawn matches what can be grabbed. The selection lives in ReportDesigner
 * and is asked for when needed. A drag starts in the press handler, which records the start
 * geometry, continues through moves that write to the model, and ends at release. Key edits go
 * through the designer's own methods.
 */
#include "platform/report/DesignCanvas.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "platform/report/ReportDesigner.h"
#include "platform/report/ReportModel.h"

namespace brivel::report {
namespace {

constexpr int kOuter = 10;  // grey border around the page
constexpr int kStrip = 18;  // caption strip above each band
constexpr int kGap = 4;     // space between bands
constexpr int kHandle = 6;  // size of the resize corner
constexpr int kEdge = 3;    // tolerance of a band's lower edge

QString kindText(BandKind kind) {
  switch (kind) {
    case BandKind::PageHeader:
      return QStringLiteral("Encabezado de página");
    case BandKind::ColumnHeader:
      return QStringLiteral("Encabezado de columnas");
    case BandKind::MasterData:
      return QStringLiteral("Datos");
    case BandKind::PageFooter:
      return QStringLiteral("Pie de página");
  }
  return {};
}

}  // namespace

DesignCanvas::DesignCanvas(ReportDesigner& designer) : designer_(designer) {
  setObjectName(QStringLiteral("DesignCanvas"));
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);
  relayout();
}

std::vector<Band*> DesignCanvas::orderedBands() const {
  std::vector<Band*> bands;
  for (const auto& band : designer_.page().bands) bands.push_back(band.get());
  // The sort is stable, so bands of one kind keep their order on the page; the kinds themselves
  // follow their enum values.
  std::stable_sort(bands.begin(), bands.end(),
                   [](const Band* a, const Band* b) { return a->kind < b->kind; });
  return bands;
}

// Adds strip, height and gap for each band above the target. If the first band is 50 high, its
// origin lies at y = 10 + 18 = 28 and the next one's at 10 + 18 + 50 + 4 + 18 = 100. The target is
// matched by address, so a band of another page gives (0, 0).
QPoint DesignCanvas::bandOrigin(const Band& target) const {
  const Page& page = designer_.page();
  double y = kOuter;
  for (const Band* band : orderedBands()) {
    if (band == &target) return QPoint(kOuter + qRound(page.leftMargin * kUnitsPerMm), qRound(y + kStrip));
    y += kStrip + band->height + kGap;
  }
  return {};
}

QRect DesignCanvas::bandArea(const Band& band) const {
  return QRect(bandOrigin(band), QSize(qRound(designer_.page().usableWidth()), qRound(band.height)));
}

QRect DesignCanvas::objectRect(const QString& objectName) const {
  for (const Band* band : orderedBands())
    for (const auto& object : band->objects)
      if (object->name.compare(objectName, Qt::CaseInsensitive) == 0)
        return QRectF(QPointF(bandOrigin(*band)) + QPointF(object->left, object->top),
                      QSizeF(object->width, object->height))
            .toRect();
  return {};
}

void DesignCanvas::relayout() {
  const Page& page = designer_.page();
  double height = kOuter;
  for (const Band* band : orderedBands()) height += kStrip + band->height + kGap;
  setMinimumSize(qRound(page.printedWidth() * kUnitsPerMm) + 2 * kOuter, qRound(height) + kOuter);
  resize(minimumSize());
  update();
}

void DesignCanvas::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor(160, 160, 160));
  const Page& page = designer_.page();
  p.fillRect(QRect(kOuter, kOuter, qRound(page.printedWidth() * kUnitsPerMm), height() - 2 * kOuter),
             Qt::white);
  // Qt converts point sizes with the screen's resolution, while report units count 96 to the inch;
  // at 120 dpi the factor is 0.8.
  const double fontScale = 96.0 / logicalDpiY();
  for (const Band* band : orderedBands()) {
    const QRect area = bandArea(*band);
    const QRect strip(area.left(), area.top() - kStrip, area.width(), kStrip);
    // Selecting an object selects its band too, so the strip is highlighted only while no object
    // is selected.
    const bool bandSelected = band == designer_.selectedBand() && !designer_.selectedObject();
    p.fillRect(strip, bandSelected ? QColor(255, 220, 150) : QColor(225, 232, 240));
    p.setPen(Qt::darkGray);
    p.setFont(QFont(QStringLiteral("Arial"), 8));
    p.drawText(strip.adjusted(4, 0, 0, 0), Qt::AlignVCenter,
               band->name + QStringLiteral(": ") + kindText(band->kind));
    p.setPen(QPen(Qt::lightGray, 1, Qt::DashLine));
    p.drawRect(area.adjusted(0, 0, -1, -1));
    for (const auto& object : band->objects) {
      const QRectF r(QPointF(area.topLeft()) + QPointF(object->left, object->top),
                     QSizeF(object->width, object->height));
      if (object->kind() == ReportObject::Kind::Memo) {
        const auto& memo = static_cast<const Memo&>(*object);
        if (memo.background.isValid()) p.fillRect(r, memo.background);
        p.setPen(memo.font.color);
        p.setFont(memo.font.toFont(fontScale));
        p.drawText(r.adjusted(2, 1, -2, -1), Qt::TextWordWrap, memo.designText());
      } else {
        p.fillRect(r, QColor(235, 235, 235));
        p.setPen(Qt::gray);
        p.drawText(r, Qt::AlignCenter, QStringLiteral("Imagen"));
      }
      const bool selected = designer_.selectedObject() == object.get();
      p.setPen(QPen(selected ? QColor(0, 90, 200) : QColor(180, 180, 180), selected ? 2 : 1));
      p.drawRect(r);
      if (selected)
        p.fillRect(QRectF(r.bottomRight() - QPointF(kHandle, kHandle), QSizeF(kHandle, kHandle)),
                   QColor(0, 90, 200));
    }
  }
}

void DesignCanvas::mousePressEvent(QMouseEvent* event) {
  setFocus();
  pressAt_ = event->position().toPoint();
  drag_ = Drag::None;
  dragChanged_ = false;
  // Gives each press its own undo key, so two drags of the same object are two undo steps.
  ++dragCount_;
  const std::vector<Band*> bands = orderedBands();
  // Objects first (the last drawn is on top), then band edges, then band areas.
  for (Band* band : bands) {
    for (auto it = band->objects.rbegin(); it != band->objects.rend(); ++it) {
      ReportObject& object = **it;
      const QRect r = objectRect(object.name);
      // QRect's right and bottom are the last pixels inside, so the extra pixel lets the drawn
      // border be hit as well.
      if (!r.adjusted(0, 0, 1, 1).contains(pressAt_)) continue;
      designer_.select(object.name);
      // For an object covering x 100 to 149, the corner zone starts at 149 - 6 = 143.
      const bool corner = pressAt_.x() >= r.right() - kHandle && pressAt_.y() >= r.bottom() - kHandle;
      drag_ = corner ? Drag::Resize : Drag::Move;
      // Kept in band coordinates, as the model stores them; moves add the mouse distance to it.
      startGeometry_ = QRectF(object.left, object.top, object.width, object.height);
      return;
    }
  }
  for (Band* band : bands) {
    const QRect area = bandArea(*band);
    // The tolerance reaches into the band and into the gap below it, so edges are tested before
    // whole band areas.
    const bool onEdge = std::abs(pressAt_.y() - (area.top() + qRound(band->height))) <= kEdge &&
                        pressAt_.x() >= area.left() && pressAt_.x() <= area.right();
    if (onEdge) {
      designer_.selectBand(band);
      drag_ = Drag::BandHeight;
      dragBand_ = band;
      startGeometry_ = QRectF(0, 0, 0, band->height);
      return;
    }
  }
  for (Band* band : bands) {
    if (bandArea(*band).adjusted(0, -kStrip, 0, 0).contains(pressAt_)) {
      designer_.selectBand(band);
      return;
    }
  }
}

void DesignCanvas::mouseMoveEvent(QMouseEvent* event) {
  // Hovering and moves without the left button change nothing.
  if (drag_ == Drag::None || !(event->buttons() & Qt::LeftButton)) return;
  const QPoint delta = event->position().toPoint() - pressAt_;
  // Jitter without distance opens no undo step. Once something has changed, a zero distance must
  // still be applied, or the object could not be dragged back to its start.
  if (delta.isNull() && !dragChanged_) return;
  // The snapshot has to be taken before the first write, so that undo returns to the geometry at
  // the press.
  if (!dragChanged_) designer_.beginChange(QStringLiteral("drag%1").arg(dragCount_));
  dragChanged_ = true;
  if (drag_ == Drag::BandHeight) {
    dragBand_->height = std::max(4.0, startGeometry_.height() + delta.y());
  } else if (ReportObject* object = designer_.selectedObject()) {
    if (drag_ == Drag::Move) {
      // Counted from the start geometry, not from the last move, so clamping does not add up: from
      // left 5, a distance of -20 gives 0, and coming back to -2 gives 3.
      object->left = std::max(0.0, startGeometry_.left() + delta.x());
      object->top = std::max(0.0, startGeometry_.top() + delta.y());
    } else {
      object->width = std::max(4.0, startGeometry_.width() + delta.x());
      object->height = std::max(4.0, startGeometry_.height() + delta.y());
    }
  }
  designer_.changed();
}

void DesignCanvas::mouseReleaseEvent(QMouseEvent*) {
  drag_ = Drag::None;
}

void DesignCanvas::keyPressEvent(QKeyEvent* event) {
  const double step = event->modifiers() & Qt::ControlModifier ? 8 : 1;
  const bool resize = event->modifiers() & Qt::ShiftModifier;
  double dx = 0, dy = 0;
  switch (event->key()) {
    case Qt::Key_Left:
      dx = -step;
      break;
    case Qt::Key_Right:
      dx = step;
      break;
    case Qt::Key_Up:
      dy = -step;
      break;
    case Qt::Key_Down:
      dy = step;
      break;
    case Qt::Key_Delete:
      designer_.deleteSelected();
      return;
    default:
      // The base class ignores the event, which lets it reach the parent; Escape can close the
      // dialog this way.
      QWidget::keyPressEvent(event);
      return;
  }
  if (resize)
    designer_.resizeSelected(dx, dy);
  else
    designer_.moveSelected(dx, dy);
}

}  // namespace brivel::report
