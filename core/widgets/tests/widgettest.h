// Shared by the widget tests: a shown, active window holding the control under test and a
// second widget to move the focus to, and a recorder for the error messages.
#pragma once

#include <QLineEdit>
#include <QString>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <vector>

#include "core/widgets/editerror.h"

// Lets failures print the texts.
inline std::ostream& operator<<(std::ostream& os, const QString& s) {
  return os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QString& s, std::ostream* os) { *os << s; }

namespace vdn::test {

struct Message {
  QString title;
  QString text;
};

struct MessageLog {
  std::vector<Message> shown;
  TMessageHook hook() {
    return [this](QWidget*, const QString& title, const QString& text) {
      shown.push_back({title, text});
    };
  }
};

template <class Control>
struct FocusWindow {
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  Control* control = new Control(window.get());
  QLineEdit* other = new QLineEdit(window.get());

  FocusWindow() {
    auto* layout = new QVBoxLayout(window.get());
    layout->addWidget(control);
    layout->addWidget(other);
    window->show();
    window->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
    control->setFocus(Qt::TabFocusReason);
  }

  // Replaces the whole text the way a user does: select everything, then type.
  void type(const QString& keys) {
    control->setFocus(Qt::TabFocusReason);
    control->selectAll();
    if (keys.isEmpty())
      QTest::keyClick(control, Qt::Key_Backspace);
    else
      QTest::keyClicks(control, keys);
  }

  // Moves the focus on (as Tab does); true when the control kept it.
  bool leave() {
    other->setFocus(Qt::TabFocusReason);
    return control->hasFocus();
  }
};

}  // namespace vdn::test
