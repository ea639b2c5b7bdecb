// The progress window, offscreen.
#include "gui/progressform.h"

#include "gui/cwsim.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>

#include <gtest/gtest.h>

namespace vdn {
namespace {

// The QApplication is built once, on the first call, and shared by every test. argc and argv are
// static because QApplication keeps references to them for its whole life.
QApplication& app() {
  static int argc = 1;
  static char name[] = "test";
  static char* argv[] = {name, nullptr};
  static QApplication a(argc, argv);
  return a;
}

// The window starts at 150×44 with the bar hidden. A long message widens it to the label's width +
// 50, and shorter messages never narrow it again. The label stays centred at whatever width the
// window has.
TEST(SimdocProgress, MessagesOnlyWidenTheWindow) {
  app();
  TProgressForm form;
  EXPECT_EQ(form.width(), 150);
  EXPECT_EQ(form.height(), 44);
  EXPECT_FALSE(form.progressBar()->isVisibleTo(&form));
  const QString longText = "Building the Analysis of a document with a long name";
  form.SetMsg(longText);
  const int wide = form.width();
  EXPECT_EQ(wide, form.label()->width() + 50);
  EXPECT_GT(wide, 150);
  form.SetMsg("Short");
  EXPECT_EQ(form.width(), wide);
  // Centred: the same room either side.
  EXPECT_EQ(form.label()->x(), (form.width() - form.label()->width()) / 2);
  form.SetMsg("A");
  EXPECT_EQ(form.width(), wide);
}

// The timer runs every 500 ms and starts only with StartSimTimer. setProgress shows the bar, and
// incProgress stops at 100: 45 + 500 gives 100. Once a document is attached, each tick shows that
// document's progress.
TEST(SimdocProgress, FollowsTheDocument) {
  app();
  TProgressForm form;
  EXPECT_FALSE(form.timer()->isActive());
  EXPECT_EQ(form.timer()->interval(), 500);
  // No document: a tick changes nothing.
  form.tick();
  EXPECT_FALSE(form.progressBar()->isVisibleTo(&form));
  EXPECT_EQ(form.progressBar()->value(), 0);
  form.setProgress(30);
  EXPECT_TRUE(form.progressBar()->isVisibleTo(&form));
  form.incProgress(15);
  EXPECT_EQ(form.progressBar()->value(), 45);
  form.incProgress(500);
  EXPECT_EQ(form.progressBar()->value(), 100);

  TCWSimulation sim;
  sim.setLastSaved(0);
  form.setProgress(0);
  form.StartSimTimer(&sim);
  EXPECT_TRUE(form.timer()->isActive());
  // A document that never read anything reports 0.
  form.tick();
  EXPECT_EQ(form.progressBar()->value(), 0);
  sim.createSimulation("<cwsimulation name=\"x\"/>", false);  // ends at 100
  form.tick();
  EXPECT_EQ(form.progressBar()->value(), 100);
  form.StopSimTimer();
  EXPECT_FALSE(form.timer()->isActive());
}

}  // namespace
}  // namespace vdn
