// The program's guard around every event: an exception out of a slot, an event handler, a
// timer, a queued call or a shortcut is shown in an error box, and the event loop goes on.
#include "gui/verdaneapp.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <stdexcept>

namespace vdn {
namespace {

TVerdaneApp& app() { return *static_cast<TVerdaneApp*>(QCoreApplication::instance()); }

// A widget whose key handler fails.
class TFailingKeys : public QWidget {
 protected:
  // Throwing an int rather than a std::exception sends the failure down the guard's catch-all
  // path, which the last case expects to show TVerdaneApp::unknownErrorText().
  void keyPressEvent(QKeyEvent*) override { throw 42; }
};

// Every error box that opens is read and closed.
struct BoxWatcher {
  QStringList texts;
  QTimer timer;
  // The message box runs its own modal loop, which still dispatches this 5 ms timer, so every box
  // is read and closed with Ok from inside that loop. The texts are collected in the order the
  // boxes opened.
  BoxWatcher() {
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [this] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        texts << box->text();
        box->done(QMessageBox::Ok);
      }
    });
    timer.start();
  }
};

// qWait keeps events flowing between checks, for up to 30 seconds. The last call to done() decides
// the result, so a condition met just at the timeout still counts.
bool waitFor(const std::function<bool()>& done) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < 30000) QTest::qWait(5);
  return done();
}

// Each case fails on a different dispatch path: a timer, a queued call, a mouse click, a shortcut
// and a key handler.
TEST(VerdaneApp, AnExceptionOfAnyEventIsShownAndTheLoopGoesOn) {
  struct Case {
    const char* what;
    std::function<void(QWidget& window)> raise;
    QString shown;
  } cases[] = {
      {"a timer's slot",
       [](QWidget&) {
         QTimer::singleShot(0, [] { throw std::runtime_error("The timer failed"); });
       },
       "The timer failed"},
      {"a queued call",
       [](QWidget& window) {
         QMetaObject::invokeMethod(
             &window,
             [] { throw std::runtime_error("The simulation sim has no factors to build an "
                                           "analysis from"); },
             Qt::QueuedConnection);
       },
       "The simulation sim has no factors to build an analysis from"},
      {"a button's clicked slot",
       [](QWidget& window) {
         auto* button = new QPushButton("Show report", &window);
         button->show();
         QObject::connect(button, &QPushButton::clicked,
                          [] { throw std::logic_error("Show report failed"); });
         QTest::mouseClick(button, Qt::LeftButton);
       },
       "Show report failed"},
      {"a shortcut's action",
       [](QWidget& window) {
         auto* action = new QAction(&window);
         action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
         window.addAction(action);
         QObject::connect(action, &QAction::triggered,
                          [] { throw std::runtime_error("The command failed"); });
         QTest::keyClick(&window, Qt::Key_R, Qt::ControlModifier);
       },
       "The command failed"},
      {"a key handler throwing no std::exception",
       [](QWidget& window) {
         auto* keys = new TFailingKeys;
         keys->setParent(&window);
         keys->setFocusPolicy(Qt::StrongFocus);
         keys->show();
         keys->setFocus();
         QTest::keyClick(keys, Qt::Key_A);
       },
       TVerdaneApp::unknownErrorText()},
  };
  for (const Case& c : cases) {
    QWidget window;
    window.resize(200, 100);
    // The window is shown, activated and exposed so that the simulated click and the Ctrl+R
    // shortcut actually reach it.
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window)) << c.what;
    // The watcher must exist before raise runs, because a click or key press is dispatched at once
    // and its error box opens inside that call.
    BoxWatcher boxes;
    c.raise(window);
    ASSERT_TRUE(waitFor([&] { return !boxes.texts.isEmpty(); })) << c.what;
    // Exactly one box is expected, and its text must be the exception's message.
    EXPECT_EQ(boxes.texts, QStringList{c.shown}) << c.what;
    // The loop goes on: later events are dispatched and a loop run after ends as asked.
    int later = 0;
    QTimer::singleShot(0, [&] { ++later; });
    QEventLoop loop;
    // exec returns 7 only if this fresh loop dispatches its timer. The counter checks that the
    // earlier single shot ran exactly once.
    QTimer::singleShot(0, &loop, [&] { loop.exit(7); });
    EXPECT_EQ(loop.exec(), 7) << c.what;
    EXPECT_EQ(later, 1) << c.what;
    EXPECT_TRUE(window.isVisible()) << c.what;
  }
}

// The shower stands in for the error box. While it runs, qWait dispatches a second failing timer,
// so that failure arrives during the showing of the first.
TEST(VerdaneApp, AnEventFailingAgainWhileItsErrorShowsOpensNoSecondBox) {
  QStringList shown;
  int failures = 0;
  // The first error's box dispatches the next failing event.
  app().setErrorShower([&](const QString& text) {
    shown << text;
    QTimer::singleShot(0, [&] {
      ++failures;
      throw std::runtime_error("again");
    });
    QTest::qWait(50);
  });
  QTimer::singleShot(0, [&] {
    ++failures;
    throw std::runtime_error("first");
  });
  // failures reaching 2 proves the second event did throw, although only "first" may have been
  // shown.
  ASSERT_TRUE(waitFor([&] { return failures == 2; }));
  QTest::qWait(20);
  // An empty shower restores the real message box, which the BoxWatcher below then reads.
  app().setErrorShower({});
  EXPECT_EQ(shown, QStringList{"first"});
  // Once that box is gone, the next error is shown again.
  BoxWatcher boxes;
  QTimer::singleShot(0, [] { throw std::runtime_error("later"); });
  ASSERT_TRUE(waitFor([&] { return !boxes.texts.isEmpty(); }));
  EXPECT_EQ(boxes.texts, QStringList{"later"});
}

TEST(VerdaneApp, AWaitCursorLeftByAFailedCommandIsTakenBack) {
  BoxWatcher boxes;
  QTimer::singleShot(0, [] {
    // The override cursor is left set when the throw happens, so only the guard can take it back
    // and leave overrideCursor() null.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    throw std::runtime_error("failed while busy");
  });
  ASSERT_TRUE(waitFor([&] { return !boxes.texts.isEmpty(); }));
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

}  // namespace
}  // namespace vdn

int main(int argc, char** argv) {
  // The offscreen platform lets the tests run without a display, unless the caller has already
  // chosen a platform.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // TVerdaneApp is built before any test runs, because app() casts the application instance to
  // this type.
  vdn::TVerdaneApp app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
