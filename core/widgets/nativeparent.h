// A dialog shown modal to a window of another library, known only by its native window id.
#pragma once

#include <QPointer>
#include <QWindow>

class QWidget;

namespace vdn {

// Makes `dialog` transient for the native window `nativeParent` while this object lives.
// A window of this process is used as it is; for any other, the foreign-window wrapper Qt
// makes is ours and goes when this object goes, so opening an editor again and again does
// not leave one wrapper behind each time.
class TNativeParent {
 public:
  TNativeParent(QWidget& dialog, void* nativeParent);
  ~TNativeParent();
  TNativeParent(const TNativeParent&) = delete;
  TNativeParent& operator=(const TNativeParent&) = delete;

  // The wrapper made for a window of another process, if any.
  QWindow* foreignWindow() const { return foreign_; }

 private:
  QPointer<QWindow> dialogWindow_;
  QPointer<QWindow> foreign_;
};

}  // namespace vdn
