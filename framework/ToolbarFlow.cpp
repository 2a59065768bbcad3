/*
 * Arranges the tool band's items in rows and fits the band's height to them. Layout does the
 * arithmetic both for Reflow, which moves the items, and for HeightAt, which only measures. Reflow
 * runs from the constructor, from Add and from the event filter, so a resized band or an item
 * shown or hidden is laid out anew.
 */
#include "framework/ToolbarFlow.h"

#include <QEvent>
#include <QWidget>
#include <algorithm>

namespace brivel {

namespace {
constexpr int kTop = 4;
constexpr int kRowGap = 2;
constexpr int kBottom = 4;
constexpr int kMinimumHeight = 65;
}  // namespace

ToolbarFlow::ToolbarFlow(QWidget& band, QWidget& logo, std::vector<Group> groups)
    : QObject(&band), band_(band), logo_(logo), groups_(std::move(groups)) {
  band_.installEventFilter(this);
  for (const Group& group : groups_)
    for (QWidget* item : group.items) item->installEventFilter(this);
  band_.setMinimumWidth(MinimumWidth());
  Reflow();
}

int ToolbarFlow::Layout(int width, bool place) const {
  int y = kTop;
  int bottom = kTop;
  for (const Group& group : groups_) {
    int x = group.left;
    int rowHeight = 0;
    y = (bottom > kTop ? bottom + kRowGap : y) + group.top;
    for (QWidget* item : group.items) {
      if (item->isHidden()) continue;
      const int w = item->width();
      // The first item of a row never wraps, however wide it is; otherwise it would leave an empty
      // row above it.
      if (x > group.left && x + w > width) {
        y += rowHeight + kRowGap;
        x = group.left;
        rowHeight = 0;
      }
      if (place) item->move(x, y);
      x += w + group.gap;
      rowHeight = std::max(rowHeight, item->height());
    }
    bottom = y + rowHeight;
  }
  // Two rows of 28 and 24 with 3 above the second: 4 + 28 + 2 + 3 + 24 + 4 = 65.
  return std::max(kMinimumHeight, bottom + kBottom);
}

void ToolbarFlow::Add(std::size_t group, QWidget* item) {
  groups_.at(group).items.push_back(item);
  item->installEventFilter(this);
  band_.setMinimumWidth(MinimumWidth());
  Reflow();
}

void ToolbarFlow::Reflow() {
  const int height = Layout(band_.width() - logo_.width(), true);
  // Setting the height resizes the band, which brings the event filter back here; the comparison
  // ends that round.
  if (band_.height() != height || band_.minimumHeight() != height) band_.setFixedHeight(height);
}

int ToolbarFlow::MinimumWidth() const {
  int widest = 0;
  // Hidden items count too, so showing one later needs no wider band.
  for (const Group& group : groups_)
    for (QWidget* item : group.items) widest = std::max(widest, group.left + item->width() + group.left);
  return widest + logo_.width();
}

int ToolbarFlow::HeightAt(int width) const {
  return Layout(width - logo_.width(), false);
}

bool ToolbarFlow::eventFilter(QObject* watched, QEvent* event) {
  // An item shown or hidden (the date panel) takes or gives back its place in the rows.
  const bool shownOrHidden = event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent;
  if ((watched == &band_ && event->type() == QEvent::Resize) || (watched != &band_ && shownOrHidden))
    Reflow();
  return QObject::eventFilter(watched, event);
}

}  // namespace brivel
