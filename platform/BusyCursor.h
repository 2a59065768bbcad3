#pragma once

#include <QCursor>
// Busy cursor for the length of a command: the constructor shows the hourglass, the destructor puts
// back what was there, also when an exception passes. Without a GUI application it does nothing.

namespace brivel {

class BusyCursor final {
 public:
  BusyCursor();
  ~BusyCursor();
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;

  // Number of BusyCursor guards alive in the process.
  static int Depth();
};

// Drops every override cursor (the default cursor shows again), as after an unhandled error.
void ResetCursor();

// The process's numbered screen cursors: `cursor` is kept under `number` until replaced;
// ScreenCursor gives the arrow for a number never set.
void SetScreenCursor(int number, const QCursor& cursor);
QCursor ScreenCursor(int number);

}  // namespace brivel
