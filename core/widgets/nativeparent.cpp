#include "core/widgets/nativeparent.h"

#include <QGuiApplication>
#include <QWidget>

namespace vdn {

TNativeParent::TNativeParent(QWidget& dialog, void* nativeParent) {
  if (!nativeParent) return;
  dialog.winId();  // makes the dialog's own window
  dialogWindow_ = dialog.windowHandle();
  if (!dialogWindow_) return;
  const WId id = reinterpret_cast<WId>(nativeParent);
  // The program loads its editors in its own process: its window is one of ours already.
  for (QWindow* w : QGuiApplication::allWindows())
    if (w != dialogWindow_ && w->handle() && w->winId() == id) {
      dialogWindow_->setTransientParent(w);
      return;
    }
  foreign_ = QWindow::fromWinId(id);
  if (foreign_) dialogWindow_->setTransientParent(foreign_);
}

TNativeParent::~TNativeParent() {
  if (dialogWindow_ && dialogWindow_->transientParent() == foreign_)
    dialogWindow_->setTransientParent(nullptr);
  delete foreign_.data();
}

}  // namespace vdn
