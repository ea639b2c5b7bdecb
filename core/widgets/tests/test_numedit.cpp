/*
 * Tests the numeric edit controls: TRealEdit and TDoubleEdit, which share TFloatEdit's behaviour
 * for float and double values, and TIntEdit for 32-bit integers in decimal or "$"-prefixed hex.
 * Values are shown multiplied by a scale and rounded to a number of decimals. Values outside the
 * range are refused. Keys are filtered as they are typed, and the entry is checked when the focus
 * leaves. FocusWindow gives a control the focus, types into it and leaves it. MessageLog, attached
 * through setMessageHook, catches the messages that would be shown. QSignalSpy counts changed and
 * exited.
 */
#include "core/widgets/numedit.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/stdmath.h"
#include "core/widgets/tests/widgettest.h"

namespace vdn {
namespace {

using test::FocusWindow;
using test::MessageLog;

// A new float control holds 0 within 0 to 1 and allows blanks. A new integer control holds 0
// within ±999999 and refuses blanks.
TEST(NumEditDefaults, NewControlsStartAtZeroWithTheirRanges) {
  TRealEdit real;
  EXPECT_EQ(real.text(), "0");
  EXPECT_EQ(real.Value(), 0.0f);
  EXPECT_EQ(real.MinValue(), 0.0f);
  EXPECT_EQ(real.MaxValue(), 1.0f);
  EXPECT_EQ(real.Scale(), 1.0f);
  EXPECT_EQ(real.DecPlaces(), 0);
  EXPECT_TRUE(real.BlankAllowed());
  EXPECT_FALSE(real.AlwaysChange());

  TDoubleEdit dbl;
  EXPECT_EQ(dbl.text(), "0");
  EXPECT_EQ(dbl.MaxValue(), 1.0);

  TIntEdit integer;
  EXPECT_EQ(integer.text(), "0");
  EXPECT_EQ(integer.Base(), Integers);
  EXPECT_EQ(integer.Min(), -999999);
  EXPECT_EQ(integer.Max(), 999999);
  EXPECT_FALSE(integer.BlankAllowed());
}

// ---------------------------------------------------------------------------------------------
// Text shown for a value

struct ShownCase {
  double value;
  double scale;
  int decPlaces;
  const char* text;
};

// The text is the value times the scale, rounded to DecPlaces decimals with halves going to even.
// For example, 0.25 at scale 100 shows "25", and -2.5 shows "-2". A tiny negative value shows as
// "0.0", not "-0.0". The decimals stop at 15, while Value keeps the exact number given.
TEST(NumEditText, ShowsScaledValueWithItsDecimalsAndAPoint) {
  const ShownCase cases[] = {
      {0.25, 100, 0, "25"},  // a fraction shown as a percentage
      {0.5, 1, 2, "0.50"},
      {1.0 / 3.0, 1, 3, "0.333"},
      {0.66666, 1, 1, "0.7"},
      {-0.001, 1, 1, "0.0"},  // no "-0.0"
      {-2.5, 1, 0, "-2"},     // halves to even, as the text form rounds
      {1234567.5, 1, 1, "1234567.5"},
      {0.5, 1, 40, "0.500000000000000"},  // no more than 15 decimals
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TDoubleEdit edit;
    // Wide limits keep every case clear of clamping.
    edit.setMinValue(-1E9);
    edit.setMaxValue(1E9);
    edit.setScale(c.scale);
    edit.setDecPlaces(c.decPlaces);
    edit.setValue(c.value);
    EXPECT_EQ(edit.text(), c.text);
    EXPECT_EQ(edit.Value(), c.value) << "the value is not read back from the rounded text";
  }
}

// A zero scale is ignored: the scale stays 100, so 0.5 still shows "50".
TEST(NumEditText, ScaleZeroIsIgnored) {
  TRealEdit edit;
  edit.setScale(100);
  edit.setValue(0.5f);
  edit.setScale(0);
  EXPECT_EQ(edit.Scale(), 100.0f);
  EXPECT_EQ(edit.text(), "50");
}

// ---------------------------------------------------------------------------------------------
// Value and limit setters

TEST(NumEditLimits, ValueIsClampedAndMinimumWinsOverMaximum) {
  // setValue clamps to the limits: 12 becomes 10, and -3 becomes the default minimum 0. Lowering
  // the maximum to 5 pulls 8 down to 5. A minimum of 7 above the maximum of 5 wins, so the value
  // becomes 7 and a later 6 is raised to 7.
  TRealEdit edit;
  edit.setMaxValue(10);
  edit.setValue(12);
  EXPECT_EQ(edit.Value(), 10.0f);
  edit.setValue(-3);
  EXPECT_EQ(edit.Value(), 0.0f);
  edit.setValue(8);
  edit.setMaxValue(5);
  EXPECT_EQ(edit.Value(), 5.0f);
  EXPECT_EQ(edit.text(), "5");
  edit.setMinValue(7);  // above the maximum
  EXPECT_EQ(edit.Value(), 7.0f);
  edit.setValue(6);
  EXPECT_EQ(edit.Value(), 7.0f);
}

// With blanks allowed, BLANK_VALUE shows as empty text and the limit setters leave it as it is.
// With blanks refused, it is only a very low number and is clamped to the minimum, -1.
TEST(NumEditLimits, BlankValueSurvivesLimitSettersWhenBlanksAreAllowed) {
  TRealEdit real;
  real.setValue(BLANK_VALUE);
  EXPECT_EQ(real.text(), "");
  EXPECT_EQ(real.Value(), BLANK_VALUE);
  real.setMinValue(0.5f);
  real.setMaxValue(0.8f);
  EXPECT_EQ(real.Value(), BLANK_VALUE);
  EXPECT_EQ(real.text(), "");

  TDoubleEdit dbl;
  dbl.setValue(BLANK_DOUBLE);
  dbl.setMinValue(0.5);
  EXPECT_EQ(dbl.Value(), BLANK_DOUBLE);

  TRealEdit strict;
  strict.setBlankAllowed(false);
  strict.setMinValue(-1);
  strict.setValue(BLANK_VALUE);  // not a blank here, just a very low number
  EXPECT_EQ(strict.Value(), -1.0f);
  EXPECT_EQ(strict.text(), "-1");
}

// ---------------------------------------------------------------------------------------------
// Key filter

TEST(NumEditKeys, OnlyDigitsPointAndALeadingMinusAreTyped) {
  // Letters, the comma, a minus that is not at the start, and 'e' are refused, and each one is
  // reported through OnEditReject. "a1,2.5-e" leaves "12.5".
  FocusWindow<TRealEdit> w;
  std::vector<QChar> rejected;
  w.control->setOnEditReject([&](QChar c) { rejected.push_back(c); });
  w.control->setMinValue(-100);
  w.control->setMaxValue(100);
  w.type("a1,2.5-e");
  EXPECT_EQ(w.control->text(), "12.5");
  EXPECT_EQ(rejected, (std::vector<QChar>{'a', ',', '-', 'e'}));

  rejected.clear();
  QTest::keyClick(w.control, Qt::Key_Home);
  // The first minus typed at the start is taken. The second is refused because the text already
  // starts with one.
  QTest::keyClicks(w.control, "--");
  EXPECT_EQ(w.control->text(), "-12.5");
  EXPECT_EQ(rejected, (std::vector<QChar>{'-'}));
  EXPECT_EQ(w.control->Value(), -12.5f);

  rejected.clear();
  // A selection that includes the leading minus may be replaced by typed text that starts with a
  // minus.
  w.control->selectAll();
  QTest::keyClicks(w.control, "-3");
  EXPECT_EQ(w.control->text(), "-3") << "a selected minus may be replaced";
  EXPECT_TRUE(rejected.empty());

  // Return reaches the reject hook as '\r'.
  QTest::keyClick(w.control, Qt::Key_Return);
  EXPECT_EQ(rejected, (std::vector<QChar>{'\r'}));
  QTest::keyClick(w.control, Qt::Key_End);
  QTest::keyClick(w.control, Qt::Key_Backspace);
  EXPECT_EQ(w.control->text(), "-");
}

// ---------------------------------------------------------------------------------------------
// Change notification: the value follows the typing while it is in range

TEST(NumEditChange, ValueFollowsTypingOnlyWhileInRange) {
  // changed is emitted on each edit whose text is a lone minus or an in-range value, and the value
  // then follows the text. "-50" is outside -10 to 10, so it is neither passed on nor taken as the
  // value. With AlwaysChange, "-500" is still passed on, but the value stays -5.
  FocusWindow<TRealEdit> w;
  w.control->setMinValue(-10);
  w.control->setMaxValue(10);
  QSignalSpy changed(w.control, &TFloatEdit::changed);
  w.type("-");
  EXPECT_EQ(changed.count(), 1) << "a lone minus is passed on";
  QTest::keyClicks(w.control, "5");
  EXPECT_EQ(changed.count(), 2);
  EXPECT_EQ(w.control->Value(), -5.0f);
  QTest::keyClicks(w.control, "0");
  EXPECT_EQ(w.control->text(), "-50");
  EXPECT_EQ(changed.count(), 2) << "out of range: not passed on";
  EXPECT_EQ(w.control->Value(), -5.0f) << "an out-of-range entry never replaces the value";

  w.control->setAlwaysChange(true);
  QTest::keyClicks(w.control, "0");
  EXPECT_EQ(changed.count(), 3);
  EXPECT_EQ(w.control->Value(), -5.0f);
}

// Emptying the text sets the value to BLANK_VALUE. A new control allows blanks, so leaving it
// shows no message.
TEST(NumEditChange, EmptyingAKeepsTheBlankValue) {
  FocusWindow<TRealEdit> w;
  w.control->setValue(0.5f);
  w.type("");
  EXPECT_EQ(w.control->text(), "");
  EXPECT_EQ(w.control->Value(), BLANK_VALUE);
  MessageLog log;
  w.control->setMessageHook(log.hook());
  EXPECT_FALSE(w.leave());
  EXPECT_TRUE(log.shown.empty());
  EXPECT_EQ(w.control->Value(), BLANK_VALUE);
}

// ---------------------------------------------------------------------------------------------
// Leaving the control

struct LeaveCase {
  bool dbl;
  double minValue, maxValue, scale;
  int decPlaces;
  const char* typed;
  bool accepted;
  // Expected value after leaving when accepted.
  double value;  // after leaving; the old value 0 stays when refused
};

TEST(NumEditLeave, RangeCheckOnTheGridOfTheShownDecimals) {
  const LeaveCase cases[] = {
      {false, 0, 100, 1, 1, "150", false, 0},
      {false, 0, 100, 1, 1, "99.95", true, 99.95},
      {false, 0, 100, 1, 1, "100", true, 100},
      {false, 0, 1, 100, 0, "30", true, 0.3},  // percentages
      {false, 0, 1, 100, 0, "101", false, 0},
      {false, -5, -1, 1, 0, "-1", true, -1},  // the maximum itself is in range
      {true, -5, -1, 1, 0, "-1", true, -1},
      {false, -5, -1, 1, 0, "-5", true, -5},
      {false, -5, -1, 1, 0, "-5.5", false, 0},  // nor is the minimum widened
      {true, -5, -1, 1, 0, "-0.5", false, 0},
      {true, 0, 0.125, 1, 2, "0.125", false, 0},  // 12.5 rounds to 12 (halves to even)
      {true, 0, 0.125, 1, 2, "0.12", true, 0.12},
      {true, 0, 0.135, 1, 2, "0.135", true, 0.135},
      {false, 0, 0.125, 1, 2, "0.125", false, 0},  // the single control floors
      {false, 0, 1, 1, 0, "1.2.3", false, 0},      // not a number
      {false, 0, 1, 1, 0, ".", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.typed << (c.dbl ? " double" : " real") << " max " << c.maxValue);
    MessageLog log;
    // A generic lambda, so the same steps run against both the float and the double control.
    auto check = [&](auto& w) {
      w.control->setMessageHook(log.hook());
      w.control->setMinValue(c.minValue);
      w.control->setMaxValue(c.maxValue);
      w.control->setScale(c.scale);
      w.control->setDecPlaces(c.decPlaces);
      const auto before = w.control->Value();
      // Setting the whole text at once goes past the key filter, so "1.2.3" reaches the check on
      // leaving.
      w.control->setText(c.typed);  // in one piece, as pasted
      const bool kept = w.leave();
      EXPECT_EQ(kept, !c.accepted);
      EXPECT_EQ(log.shown.size(), c.accepted ? 0u : 1u);
      if (c.accepted)
        EXPECT_NEAR(w.control->Value(), c.value, std::fabs(c.value) * 1E-6);
      else
        EXPECT_EQ(w.control->Value(), before);
    };
    if (c.dbl) {
      FocusWindow<TDoubleEdit> w;
      check(w);
    } else {
      FocusWindow<TRealEdit> w;
      check(w);
    }
  }
}

// 1E300 times 1E15 overflows a double, yet the maximum still holds: 1E300 is valid and 2E300 is
// not.
TEST(NumEditLeave, LimitTooLargeForTheDecimalGridStillHolds) {
  TDoubleEdit edit;
  edit.setMaxValue(1E300);
  edit.setDecPlaces(15);  // 1E300 * 1E15 overflows
  edit.setText("1" + QString(300, '0'));
  EXPECT_TRUE(edit.IsValid());
  edit.setText("2" + QString(300, '0'));
  EXPECT_FALSE(edit.IsValid());
}

// The limits in the message are written with the control's decimals, as "0.0" and "100.0". A
// refused entry keeps the focus, emits no exited, and keeps the typed text.
TEST(NumEditLeave, OutOfRangeMessageNamesTheLimitsAndKeepsTheFocus) {
  FocusWindow<TRealEdit> w;
  MessageLog log;
  QSignalSpy exited(w.control, &TFloatEdit::exited);
  w.control->setMessageHook(log.hook());
  w.control->setMaxValue(100);
  w.control->setDecPlaces(1);
  w.type("150");
  EXPECT_TRUE(w.leave());
  ASSERT_EQ(log.shown.size(), 1u);
  EXPECT_EQ(log.shown[0].title, "Error - Out of range");
  EXPECT_EQ(log.shown[0].text, "Minimum: 0.0\nMaximum: 100.0");
  EXPECT_EQ(exited.count(), 0);
  EXPECT_EQ(w.control->text(), "150") << "the entry stays for the user to mend";

  w.type("50");
  EXPECT_FALSE(w.leave());
  EXPECT_EQ(exited.count(), 1);
  EXPECT_EQ(w.control->Value(), 50.0f);
}

// Blanks refused: the empty entry shows the blank-value message, and the value 0.5 is kept.
TEST(NumEditLeave, BlankIsRefusedWhenNotAllowed) {
  FocusWindow<TDoubleEdit> w;
  MessageLog log;
  w.control->setMessageHook(log.hook());
  w.control->setBlankAllowed(false);
  w.control->setValue(0.5);
  w.type("");
  EXPECT_FALSE(w.control->IsValid());
  EXPECT_TRUE(w.leave());
  ASSERT_EQ(log.shown.size(), 1u);
  EXPECT_EQ(log.shown[0].title, "Error - Blank value");
  EXPECT_EQ(log.shown[0].text, "This field must have a value.");
  EXPECT_EQ(w.control->Value(), 0.5);
}

// A handler replaces the message. It receives keepFocus already true, together with the limits
// written as shown text. At scale 100 the limits 0.1 and the default 1 appear as "10" and "100".
// The typed 5 is 0.05, below 0.1, so it gives derrRange. Whether or not the focus goes, the value
// stays 0.1.
TEST(NumEditLeave, ErrorHandlerReplacesTheMessageAndDecidesTheFocus) {
  for (const bool keep : {true, false}) {
    SCOPED_TRACE(keep);
    FocusWindow<TRealEdit> w;
    MessageLog log;
    w.control->setMessageHook(log.hook());
    w.control->setScale(100);
    w.control->setMinValue(0.1f);
    std::vector<TEditError> errors;
    QString sMin, sMax;
    w.control->setOnEditError([&](TFloatEdit& sender, TEditError error, bool& keepFocus,
                                  const QString& lo, const QString& hi) {
      EXPECT_EQ(&sender, w.control);
      EXPECT_TRUE(keepFocus);
      errors.push_back(error);
      sMin = lo;
      sMax = hi;
      keepFocus = keep;
    });
    QSignalSpy exited(w.control, &TFloatEdit::exited);
    w.type("5");
    EXPECT_EQ(w.leave(), keep);
    EXPECT_EQ(errors, std::vector<TEditError>{derrRange});
    EXPECT_EQ(sMin, "10");
    EXPECT_EQ(sMax, "100");
    EXPECT_TRUE(log.shown.empty());
    EXPECT_EQ(exited.count(), keep ? 0 : 1);
    EXPECT_EQ(w.control->Value(), 0.1f) << "refused even when the focus goes";
  }
}

// A focus-out caused by switching windows runs no check, so no message appears.
TEST(NumEditLeave, LeavingForAnotherWindowIsNoCheck) {
  FocusWindow<TRealEdit> w;
  MessageLog log;
  w.control->setMessageHook(log.hook());
  w.type("7");
  QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
  QApplication::sendEvent(w.control, &out);
  EXPECT_TRUE(log.shown.empty());
}

// ---------------------------------------------------------------------------------------------
// TIntEdit

struct IntTextCase {
  TNumbers base;
  const char* text;
  std::int32_t value;
};

// A "$" prefix is read as hex in either base, and 8 hex digits wrap around, so $FFFFFFFF is -1.
// Text that overflows 32 bits, has no digits, or has a stray character reads as 0.
TEST(IntEdit, ValueIsReadFromTheText) {
  const IntTextCase cases[] = {
      {Integers, "26", 26},
      {Integers, "-26", -26},
      {Integers, "$1A", 26},
      {Hex, "$1A", 26},
      {Hex, "$ffffffff", -1},
      {Hex, "$7FFFFFFF", 2147483647},
      {Integers, "2147483648", 0},
      {Hex, "$123456789", 0},
      {Hex, "$", 0},
      {Integers, "", 0},
      {Integers, "12a", 0},
      {Hex, "$-1", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TIntEdit edit;
    edit.setBase(c.base);
    edit.setText(c.text);
    EXPECT_EQ(edit.Value(), c.value);
  }
}

// Hex shows "$" followed by upper-case digits. Changing the base rewrites the text from the value.
// An empty control in hex shows only "$", with the caret after it.
TEST(IntEdit, HexModeWritesDollarAndHexDigits) {
  TIntEdit edit;
  edit.setValue(26);
  edit.setBase(Hex);
  EXPECT_EQ(edit.text(), "$1A") << "switching the base keeps the value";
  edit.setValue(0);
  EXPECT_EQ(edit.text(), "$0");
  edit.setValue(-1);
  EXPECT_EQ(edit.text(), "$FFFFFFFF");
  EXPECT_EQ(edit.Value(), -1);
  edit.setValue(255);
  edit.setBase(Integers);
  EXPECT_EQ(edit.text(), "255");

  edit.clear();
  edit.setBase(Hex);
  EXPECT_EQ(edit.text(), "$") << "a blank stays blank";
  EXPECT_EQ(edit.cursorPosition(), 1);
}

// The decimal filter drops letters, the point and any minus that is not at the start, so "1a-2.5"
// becomes "125".
TEST(IntEdit, DecimalKeyFilter) {
  FocusWindow<TIntEdit> w;
  w.type("1a-2.5");
  EXPECT_EQ(w.control->text(), "125");
  QTest::keyClick(w.control, Qt::Key_Home);
  QTest::keyClicks(w.control, "--");
  EXPECT_EQ(w.control->text(), "-125");
  w.control->selectAll();
  QTest::keyClicks(w.control, "-");
  EXPECT_EQ(w.control->text(), "-") << "a selection holding the minus may be replaced by one";
}

// The hex filter upper-cases hex digits, drops other keys and keeps the "$" in front. Typing at
// Home goes after the "$", and backspace cannot remove it. Clearing everything leaves "$". Text
// set without the prefix gains it on the next key typed.
TEST(IntEdit, HexKeyFilterKeepsTheDollar) {
  FocusWindow<TIntEdit> w;
  w.control->setBase(Hex);
  w.control->setMax(0x7FFFFFFF);
  w.type("f0g-Z9");
  EXPECT_EQ(w.control->text(), "$F09");
  EXPECT_EQ(w.control->Value(), 0xF09);

  QTest::keyClick(w.control, Qt::Key_Home);
  QTest::keyClicks(w.control, "a");
  EXPECT_EQ(w.control->text(), "$AF09") << "typing at the start goes behind the dollar";
  QTest::keyClick(w.control, Qt::Key_Home);
  QTest::keyClick(w.control, Qt::Key_Right);
  QTest::keyClick(w.control, Qt::Key_Backspace);
  EXPECT_EQ(w.control->text(), "$AF09");
  w.control->selectAll();
  QTest::keyClick(w.control, Qt::Key_Backspace);
  EXPECT_EQ(w.control->text(), "$");

  w.control->setText("12");  // a pasted text without the prefix
  w.control->setCursorPosition(2);
  QTest::keyClicks(w.control, "3");
  EXPECT_EQ(w.control->text(), "$123");

  MessageLog log;
  w.control->setMessageHook(log.hook());
  w.control->setBlankAllowed(true);
  w.control->clear();
  EXPECT_FALSE(w.leave());
  w.control->setFocus(Qt::TabFocusReason);
  EXPECT_EQ(w.control->text(), "$") << "entering an empty hex control writes the prefix";
}

TEST(IntEdit, ClickBeforeTheDollarPutsTheCaretBehindIt) {
  FocusWindow<TIntEdit> w;
  w.control->setBase(Hex);
  w.control->setValue(0x12);
  // A click at x=1 falls before the "$", and the caret is moved to just behind it.
  QTest::mouseClick(w.control, Qt::LeftButton, {}, QPoint(1, w.control->height() / 2));
  EXPECT_EQ(w.control->cursorPosition(), 1);
  QTest::mouseDClick(w.control, Qt::LeftButton, {}, QPoint(1, w.control->height() / 2));
  EXPECT_NE(w.control->selectionStart(), 0);
  QTest::keyClicks(w.control, "3");
  EXPECT_TRUE(w.control->text().startsWith('$')) << w.control->text();
}

// A limit that would cross the other is ignored. A minimum of 5 above the maximum of 3 leaves
// -999999, and a maximum of 2 below the minimum of 3 leaves 3.
TEST(IntEdit, LimitSettersIgnoreACrossedRange) {
  TIntEdit edit;
  edit.setMax(3);
  edit.setMin(5);
  EXPECT_EQ(edit.Min(), -999999);
  edit.setMin(3);
  EXPECT_EQ(edit.Min(), 3);
  edit.setMax(2);
  EXPECT_EQ(edit.Max(), 3);
}

struct IntLeaveCase {
  TNumbers base;
  bool blankAllowed;
  const char* text;
  bool accepted;
  const char* title;  // of the message when refused
  const char* message;
};

// The range is -10 to 10, and the base is set after the limits. A lone "-" counts as out of range
// rather than blank, while in hex a lone "$" is blank. "$0A0B0C0D0" and "$G" read as 0 but are
// still refused with the range message. An allowed blank keeps its text, "$" in hex.
TEST(IntEdit, LeavingChecksBlankAndRange) {
  const IntLeaveCase cases[] = {
      {Integers, false, "10", true, "", ""},
      {Integers, false, "11", false, "Error - Out of range", "Minimum: -10\nMaximum: 10"},
      {Integers, false, "-11", false, "Error - Out of range", "Minimum: -10\nMaximum: 10"},
      {Integers, false, "", false, "Error - Blank value", "This field must have a value."},
      {Integers, true, "", true, "", ""},
      {Integers, false, "-", false, "Error - Out of range", "Minimum: -10\nMaximum: 10"},
      {Hex, false, "$A", true, "", ""},
      {Hex, false, "$B", false, "Error - Out of range", "Minimum: -10\nMaximum: 10"},
      {Hex, false, "$", false, "Error - Blank value", "This field must have a value."},
      {Hex, true, "$", true, "", ""},
      {Hex, false, "$0A0B0C0D0", false, "Error - Out of range", "Minimum: -10\nMaximum: 10"},
      {Hex, false, "$G", false, "Error - Out of range", "Minimum: -10\nMaximum: 10"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.text << " base " << c.base);
    FocusWindow<TIntEdit> w;
    MessageLog log;
    QSignalSpy exited(w.control, &TIntEdit::exited);
    w.control->setMessageHook(log.hook());
    w.control->setMin(-10);
    w.control->setMax(10);
    w.control->setBase(c.base);
    w.control->setBlankAllowed(c.blankAllowed);
    w.control->setText(c.text);
    EXPECT_EQ(w.leave(), !c.accepted);
    EXPECT_EQ(exited.count(), c.accepted ? 1 : 0);
    if (c.accepted) {
      EXPECT_TRUE(log.shown.empty());
      EXPECT_EQ(w.control->text(), c.text) << "an allowed blank stays blank";
    } else {
      ASSERT_EQ(log.shown.size(), 1u);
      EXPECT_EQ(log.shown[0].title, c.title);
      EXPECT_EQ(log.shown[0].text, c.message);
    }
  }
}

// With blanks refused by default, the empty entry gives derrBlank, and 1000000 is past 999999, so
// it gives derrRange. The handler clears keepFocus, so both leaves let the focus go and no message
// is shown.
TEST(IntEdit, ErrorHandlerGetsTheKindAndMayLetTheFocusGo) {
  FocusWindow<TIntEdit> w;
  MessageLog log;
  w.control->setMessageHook(log.hook());
  std::vector<TEditError> errors;
  w.control->setOnEditError([&](TIntEdit&, TEditError error, bool& keepFocus) {
    errors.push_back(error);
    keepFocus = false;
  });
  w.type("");
  EXPECT_FALSE(w.leave());
  w.type("1000000");
  EXPECT_FALSE(w.leave());
  EXPECT_EQ(errors, (std::vector<TEditError>{derrBlank, derrRange}));
  EXPECT_TRUE(log.shown.empty());
}

}  // namespace
}  // namespace vdn
