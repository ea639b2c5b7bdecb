#include "core/widgets/nativeparent.h"

#include <QDialog>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

namespace vdn {
namespace {

// An editor opened many times over the program's window is transient for that very window
// and leaves no window behind.
TEST(NativeParent, EachOpenOverTheProgramWindowUsesItAndLeavesNoWindowBehind) {
  QWidget program;
  program.show();
  void* id = reinterpret_cast<void*>(program.winId());
  const auto before = QGuiApplication::allWindows().size();
  for (int open = 0; open < 5; ++open) {
    QDialog dlg;
    TNativeParent parent(dlg, id);
    EXPECT_EQ(parent.foreignWindow(), nullptr);
    ASSERT_NE(dlg.windowHandle(), nullptr);
    EXPECT_EQ(dlg.windowHandle()->transientParent(), program.windowHandle());
  }
  EXPECT_EQ(QGuiApplication::allWindows().size(), before);
}

// A window of another process: the wrapper lives as long as the dialog's use of it.
TEST(NativeParent, AWrapperForAnotherWindowGoesWithTheDialog) {
  QWindow other;
  other.create();
  const WId id = other.winId();
  const auto before = QGuiApplication::allWindows().size();
  {
    QDialog dlg;
    other.destroy();  // no longer ours: the id must be wrapped
    TNativeParent parent(dlg, reinterpret_cast<void*>(id));
    if (!parent.foreignWindow())
      GTEST_SKIP() << "this window system has no foreign windows";
    EXPECT_EQ(dlg.windowHandle()->transientParent(), parent.foreignWindow());
  }
  EXPECT_LE(QGuiApplication::allWindows().size(), before);
}

TEST(NativeParent, NoParentMakesNoWindow) {
  const auto before = QGuiApplication::allWindows().size();
  {
    QDialog dlg;
    TNativeParent parent(dlg, nullptr);
    EXPECT_EQ(parent.foreignWindow(), nullptr);
    EXPECT_EQ(dlg.windowHandle(), nullptr);
  }
  EXPECT_EQ(QGuiApplication::allWindows().size(), before);
}

}  // namespace
}  // namespace vdn
