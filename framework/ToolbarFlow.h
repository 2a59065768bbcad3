#pragma once
// The master form's tool band: its buttons and boxes laid out in rows from the left, wrapping to a
// new row before one would pass under the logo at the right, and the band growing to hold the
// rows. Each group starts a row of its own (the command buttons, then the company and filters).
// Hidden items take no place; showing or hiding one reflows the band.

#include <QObject>
#include <vector>

class QWidget;

namespace brivel {

class ToolbarFlow final : public QObject {
 public:
  struct Group {
    std::vector<QWidget*> items;
    int left = 2;  // where its rows start
    int gap = 0;   // between items
    int top = 0;   // extra room above its first row
  };

  // `band` holds the items and `logo` at its right; they stay owned by the form.
  ToolbarFlow(QWidget& band, QWidget& logo, std::vector<Group> groups);

  // Appends `item` to group number `group` (a screen's own buttons after the form's) and reflows.
  void Add(std::size_t group, QWidget* item);
  // Places the items for the band's current width and sets the band's height.
  void Reflow();
  // The narrowest band at which every item still fits beside the logo.
  int MinimumWidth() const;
  // The band's height at `width`.
  int HeightAt(int width) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Lays the items out for an area `width` wide; with `place` false only measures. Returns the height.
  int Layout(int width, bool place) const;

  QWidget& band_;
  QWidget& logo_;
  std::vector<Group> groups_;
};

}  // namespace brivel
