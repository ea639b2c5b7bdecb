#pragma once

#include <QApplication>

namespace vdn {

// The wait cursor for as long as it lives, also when the work it covers throws. Without a
// widget application (a console program using the same code) it does nothing.
class TWaitCursor {
 public:
  explicit TWaitCursor(Qt::CursorShape shape = Qt::WaitCursor)
      : FOn(qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr) {
    if (FOn) QApplication::setOverrideCursor(shape);
  }
  ~TWaitCursor() {
    if (FOn) QApplication::restoreOverrideCursor();
  }
  TWaitCursor(const TWaitCursor&) = delete;
  TWaitCursor& operator=(const TWaitCursor&) = delete;

 private:
  bool FOn;
};

}  // namespace vdn
