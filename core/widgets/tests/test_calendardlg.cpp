/*
 * Google Test cases drive TCalendarDlg through Prepare (date, two range bounds and a range-check
 * flag), its month list, its editable year box and its day buttons. They then read the outcome
 * from CDay, CMonth, CYear, RangeCheck and ChosenDate. Dates are built with packDate(day, month,
 * year), where a zero part means that part is absent. The year-box tests show and activate the
 * dialog, because a typed year is checked only when focus leaves the box. A MessageLog hook
 * records the refusals in place of message boxes.
 */
#include "core/widgets/calendardlg.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include "core/widgets/tests/widgettest.h"

namespace vdn {
namespace {

using test::MessageLog;

// Which day buttons are shown, and which of them can be pressed.
struct DayButtons {
  // Highest day number whose button is visible, which is the month's length.
  int shown = 0;
  // Zero when no visible day is enabled. The same holds for lastEnabled and for checked with no
  // pressed day.
  int firstEnabled = 0;
  int lastEnabled = 0;
  int checked = 0;
};

// Scans buttons 1 to 31 and skips hidden ones. For June with a range ending 20 June it gives shown
// 30, firstEnabled 1 and lastEnabled 20.
DayButtons dayButtons(const TCalendarDlg& dlg) {
  DayButtons r;
  for (int day = 1; day <= 31; ++day) {
    const QAbstractButton* b = dlg.dayButton(day);
    if (b->isHidden()) continue;
    r.shown = day;
    if (b->isEnabled()) {
      if (r.firstEnabled == 0) r.firstEnabled = day;
      r.lastEnabled = day;
    }
    if (b->isChecked()) r.checked = day;
  }
  return r;
}

// List rows start at 0, so month 3 (March) is row 2. Setting the row acts as the user's choice.
void chooseMonth(TCalendarDlg& dlg, int month) { dlg.monthBox()->setCurrentRow(month - 1); }

void typeYear(TCalendarDlg& dlg, const QString& keys, QWidget& elsewhere) {
  dlg.yearBox()->setFocus(Qt::TabFocusReason);
  // Selecting all first makes the typed keys replace the year shown.
  dlg.yearBox()->lineEdit()->selectAll();
  QTest::keyClicks(dlg.yearBox()->lineEdit(), keys);
  // Moving focus away is what makes the dialog check the typed year.
  elsewhere.setFocus(Qt::TabFocusReason);
}

struct MonthCase {
  TPackedDate date;
  int shown;
  int checked;
};

TEST(CalendarDlg, DayButtonsFollowTheMonthsLength) {
  const MonthCase cases[] = {
      {packDate(31, 1, 2001), 31, 31},
      {packDate(31, 2, 2001), 28, 28},  // CDay lowered to the month's end
      {packDate(29, 2, 2000), 29, 29},
      {packDate(10, 2, 1900), 28, 10},
      {packDate(29, 2, 0), 29, 29},  // a date without a year may be 29 February
      {packDate(31, 4, 2001), 30, 30},
      {packDate(0, 6, 2001), 30, 0},  // a month-year date has no day pressed
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.date);
    TCalendarDlg dlg;
    // No range and no range check, so every shown day should be enabled.
    dlg.Prepare(c.date, 0, 0, false);
    const DayButtons b = dayButtons(dlg);
    EXPECT_EQ(b.shown, c.shown);
    EXPECT_EQ(b.firstEnabled, 1);
    EXPECT_EQ(b.lastEnabled, c.shown);
    EXPECT_EQ(b.checked, c.checked);
  }
}

TEST(CalendarDlg, ShowsTheDateAndTheRangesYears) {
  TCalendarDlg dlg;
  EXPECT_EQ(dlg.windowTitle(), "Calendar");
  ASSERT_EQ(dlg.monthBox()->count(), 12);
  EXPECT_EQ(dlg.monthBox()->item(0)->text(), "January");
  EXPECT_EQ(dlg.monthBox()->item(11)->text(), "December");
  EXPECT_EQ(dlg.okButton()->text(), "OK");

  dlg.Prepare(packDate(15, 6, 2000), packDate(1, 1, 2002), packDate(1, 1, 1998), false);
  EXPECT_FALSE(dlg.yearBox()->isHidden());
  ASSERT_EQ(dlg.yearBox()->count(), 5) << "the swapped range gives 1998 to 2002";
  EXPECT_EQ(dlg.yearBox()->itemText(0), "1998");
  EXPECT_EQ(dlg.yearBox()->itemText(4), "2002");
  EXPECT_EQ(dlg.yearBox()->currentText(), "2000");
  EXPECT_EQ(dlg.monthBox()->currentRow(), 5);

  dlg.Prepare(packDate(15, 6, 2000), 0, 0, false);  // no range: a century around the year
  // 1950 to 2050 inclusive is 101 years centred on 2000.
  EXPECT_EQ(dlg.yearBox()->itemText(0), "1950");
  EXPECT_EQ(dlg.yearBox()->count(), 101);
}

TEST(CalendarDlg, RangeDisablesDaysAndPullsAChosenMonthBack) {
  TCalendarDlg dlg;
  // Range 1 June to 20 June 2000 with checking on. June 15 is inside, so days 1 to 20 are enabled.
  dlg.Prepare(packDate(15, 6, 2000), packDate(1, 6, 2000), packDate(20, 6, 2000), true);
  DayButtons b = dayButtons(dlg);
  EXPECT_EQ(b.firstEnabled, 1);
  EXPECT_EQ(b.lastEnabled, 20);
  EXPECT_EQ(b.shown, 30);
  EXPECT_EQ(b.checked, 15);

  chooseMonth(dlg, 7);  // 15 July lies after the range
  EXPECT_EQ(dlg.CMonth(), 6);
  // The day drops to the range's last day, 20, and the month list returns to June.
  EXPECT_EQ(dlg.CDay(), 20);
  EXPECT_EQ(dlg.monthBox()->currentRow(), 5);
  EXPECT_EQ(dayButtons(dlg).checked, 20);

  QTest::mouseClick(dlg.dayButton(7), Qt::LeftButton);
  EXPECT_EQ(dlg.CDay(), 7);
  dlg.accept();
  EXPECT_EQ(dlg.ChosenDate(), packDate(7, 6, 2000));
}

// Range 10 March to 5 September. Day 3 of March is raised to the first allowed day, 10. In
// September day 10 lies after the 5th, so it drops to 5.
TEST(CalendarDlg, StartMonthRaisesTheDay) {
  TCalendarDlg dlg;
  dlg.Prepare(packDate(3, 3, 2000), packDate(10, 3, 2000), packDate(5, 9, 2000), true);
  const DayButtons b = dayButtons(dlg);
  EXPECT_EQ(b.firstEnabled, 10);
  EXPECT_EQ(b.lastEnabled, 31);
  EXPECT_EQ(b.checked, 10);
  chooseMonth(dlg, 9);
  EXPECT_EQ(dayButtons(dlg).lastEnabled, 5);
  EXPECT_EQ(dlg.CDay(), 5);
}

TEST(CalendarDlg, CancelGivesTheDateMovedIntoTheRange) {
  TCalendarDlg dlg;
  // 15 July lies after the range, so checking moves it to 20 June before anything is pressed, and
  // Cancel returns that moved date.
  dlg.Prepare(packDate(15, 7, 2000), packDate(1, 6, 2000), packDate(20, 6, 2000), true);
  EXPECT_EQ(dlg.CMonth(), 6) << "the shown date starts in the range";
  dlg.reject();
  EXPECT_EQ(dlg.ChosenDate(), packDate(20, 6, 2000));

  // Without the range check the date is left as given, whether the dialog is cancelled or
  // accepted.
  dlg.Prepare(packDate(15, 7, 2000), packDate(1, 6, 2000), packDate(20, 6, 2000), false);
  dlg.reject();
  EXPECT_EQ(dlg.ChosenDate(), packDate(15, 7, 2000));
  dlg.Prepare(packDate(15, 7, 2000), packDate(1, 6, 2000), packDate(20, 6, 2000), false);
  dlg.accept();
  EXPECT_EQ(dlg.ChosenDate(), packDate(15, 7, 2000));
}

TEST(CalendarDlg, DateWithoutAYearHidesTheYearBox) {
  TCalendarDlg dlg;
  // The date has no year, so the 1995 range does not restrict it. February shows all 29 days and
  // December 31 can be chosen, keeping year 0.
  dlg.Prepare(packDate(10, 2, 0), packDate(1, 1, 1995), packDate(31, 12, 1995), true);
  EXPECT_TRUE(dlg.yearBox()->isHidden());
  EXPECT_EQ(dayButtons(dlg).lastEnabled, 29);
  chooseMonth(dlg, 12);
  QTest::mouseClick(dlg.dayButton(31), Qt::LeftButton);
  dlg.accept();
  EXPECT_EQ(dlg.ChosenDate(), packDate(31, 12, 0));
}

TEST(CalendarDlg, YearOnlyDateGetsAMonthAndADay) {
  TCalendarDlg dlg;
  // Month 0 opens on January, and the day comes from the button pressed.
  dlg.Prepare(packDate(0, 0, 2003), 0, 0, false);
  EXPECT_EQ(dlg.monthBox()->currentRow(), 0);
  QTest::mouseClick(dlg.dayButton(4), Qt::LeftButton);
  dlg.accept();
  EXPECT_EQ(dlg.ChosenDate(), packDate(4, 1, 2003));
}

TEST(CalendarDlg, UnusableRangeIsNoRange) {
  TCalendarDlg dlg;
  // Both bounds are zero, so RangeCheck reports false even though checking was asked for, and any
  // month can be chosen.
  dlg.Prepare(packDate(15, 6, 2000), 0, 0, true);
  EXPECT_FALSE(dlg.RangeCheck());
  chooseMonth(dlg, 8);
  dlg.accept();
  EXPECT_EQ(dlg.ChosenDate(), packDate(15, 8, 2000));
}

// ---------------------------------------------------------------------------------------------
// Year box

struct YearCase {
  const char* typed;
  bool rangeCheck;
  bool accepted;
  int year;             // CYear afterwards
  const char* message;  // when refused
};

// Range 1998 to 2002 with the shown year 2000. A refused year leaves CYear at 2000, keeps focus in
// the box, and makes OK stay open without a second message.
TEST(CalendarDlgYear, TypedYearIsCheckedAgainstTheRange) {
  const YearCase cases[] = {
      {"2001", true, true, 2001, ""},
      {"1998", true, true, 1998, ""},
      {"2005", true, false, 2000, "Year must be between 1998 and 2002."},
      {"1997", true, false, 2000, "Year must be between 1998 and 2002."},
      {"99", true, true, 1999, ""},  // two digits are 1900-1999
      {"", true, true, 2000, ""},    // an empty box shows the year again
      {"2005", false, true, 2005, ""},
      {"0", false, false, 2000, "Year must be between 1 and 9999."},
      {"12x4", false, true, 124, ""},     // only digits can be typed
      {"123456", false, true, 1234, ""},  // and no more than four
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    // The owner widget deletes the dialog at the end of each case.
    QWidget owner;
    auto* dlg = new TCalendarDlg(&owner);
    MessageLog log;
    dlg->setMessageHook(log.hook());
    dlg->Prepare(packDate(15, 6, 2000), packDate(1, 1, 1998), packDate(31, 12, 2002), c.rangeCheck);
    dlg->show();
    dlg->activateWindow();
    // Focus changes, and so the year check, only happen in an active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(dlg));
    typeYear(*dlg, c.typed, *dlg->monthBox());
    EXPECT_EQ(dlg->CYear(), c.year);
    if (c.accepted) {
      EXPECT_TRUE(log.shown.empty());
      EXPECT_EQ(dlg->yearBox()->currentText(), QString::number(c.year));
      EXPECT_TRUE(dlg->monthBox()->hasFocus());
    } else {
      ASSERT_EQ(log.shown.size(), 1u);
      EXPECT_EQ(log.shown[0].text, c.message);
      EXPECT_TRUE(dlg->yearBox()->hasFocus()) << "the focus returns to the year box";
      dlg->accept();
      EXPECT_TRUE(dlg->isVisible()) << "OK does not close on a refused year";
      EXPECT_EQ(log.shown.size(), 1u) << "and does not tell it twice";
    }
  }
}

TEST(CalendarDlgYear, YearChosenFromTheListMovesTheDateIntoTheRange) {
  TCalendarDlg dlg;
  dlg.Prepare(packDate(1, 1, 2001), packDate(15, 6, 2000), packDate(31, 12, 2001), true);
  ASSERT_EQ(dlg.yearBox()->itemText(0), "2000");
  // Emitting activated acts as a choice from the drop-down list without opening it.
  emit dlg.yearBox()->activated(0);
  EXPECT_EQ(dlg.CYear(), 2000);
  EXPECT_EQ(dlg.CMonth(), 6);
  EXPECT_EQ(dlg.CDay(), 15);
  EXPECT_EQ(dayButtons(dlg).firstEnabled, 15);
}

// Enter in the box is simulated by setting the text without leaving it, so accept itself must
// commit the year. 29 February 2000 moved to 2001, which is not a leap year, becomes 28 February.
TEST(CalendarDlgYear, OkCommitsATypedYear) {
  TCalendarDlg dlg;
  MessageLog log;
  dlg.setMessageHook(log.hook());
  dlg.Prepare(packDate(29, 2, 2000), packDate(1, 1, 1998), packDate(31, 12, 2002), true);
  dlg.yearBox()->setEditText("2001");  // typed, then Enter without leaving the box
  dlg.accept();
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_EQ(dlg.ChosenDate(), packDate(28, 2, 2001));

  dlg.Prepare(packDate(29, 2, 2000), packDate(1, 1, 1998), packDate(31, 12, 2002), true);
  dlg.yearBox()->setEditText("2003");
  dlg.accept();
  // The out-of-range 2003 is refused at OK, so the result is not Accepted even after the first
  // round, and the refusal is reported once.
  EXPECT_EQ(dlg.result(), QDialog::Rejected);
  ASSERT_EQ(log.shown.size(), 1u);
  EXPECT_EQ(log.shown[0].text, "Year must be between 1998 and 2002.");
}

TEST(CalendarDlg, GetCalDateRunsTheDialog) {
  TCalendarDlg dlg;
  // Zero delay runs the clicks once GetCalDate's modal loop has started. Choosing March and day 9,
  // then OK, ends it.
  QTimer::singleShot(0, &dlg, [&dlg] {
    chooseMonth(dlg, 3);
    QTest::mouseClick(dlg.dayButton(9), Qt::LeftButton);
    QTest::mouseClick(dlg.okButton(), Qt::LeftButton);
  });
  EXPECT_EQ(
      dlg.GetCalDate(packDate(15, 6, 2000), packDate(1, 1, 2000), packDate(31, 12, 2000), true),
      packDate(9, 3, 2000));
}

}  // namespace
}  // namespace vdn
