/*
 * Exercises TDateEdit, a text control that holds a packed day-month-year date, shows it in one of
 * several styles and checks typed text against optional limits. Some tests drive the control
 * directly through its setters. Others put it in a FocusWindow so that text can be typed and the
 * focus taken away. A MessageLog is attached through setMessageHook to catch the messages the
 * control would show, and QSignalSpy counts dateChanged and exited. Hooks, handlers and ranges are
 * always installed before typing or leaving, so that the control's first check already uses them.
 */
#include "core/widgets/dateedit.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <vector>

#include "core/widgets/tests/widgettest.h"

namespace vdn {
namespace {

using test::FocusWindow;
using test::MessageLog;

TEST(DateEdit, NewControlShowsFirstOfJanuary1995) {
  TDateEdit edit;
  EXPECT_EQ(edit.text(), "1 Jan 1995");
  EXPECT_EQ(edit.CurrDate(), packDate(1, 1, 1995));
  EXPECT_EQ(edit.DateType(), dtDMY);
  EXPECT_EQ(edit.Style(), dsDMY);
  EXPECT_TRUE(edit.CheckOnExit());
  EXPECT_FALSE(edit.BlankAllowed());
  // Min() is empty text for a new control; SetRange is what gives it a minimum.
  EXPECT_EQ(edit.Min(), "") << "no limit until a range is set";
  EXPECT_TRUE(edit.GetAvail());
  // setStyle rewrites the same date in another order, so the text changes while CurrDate stays 1
  // Jan 1995.
  edit.setStyle(dsYMD);
  EXPECT_EQ(edit.text(), "1995 Jan 1");
  edit.setStyle(dsMDY);
  EXPECT_EQ(edit.text(), "Jan 1 1995");
}

TEST(DateEdit, SetRangeTakesOnlyTwoCompleteDatesInOrder) {
  TDateEdit edit;
  // With dpEnd, SetRange moves the current date to the range's end, so 31 March is expected below,
  // not 1 March.
  edit.setDefaultPos(dpEnd);
  edit.SetRange(packDate(1, 3, 2001), packDate(31, 3, 2001));
  EXPECT_EQ(edit.CurrDate(), packDate(31, 3, 2001));
  EXPECT_EQ(edit.text(), "31 Mar 2001");
  EXPECT_EQ(edit.Min(), "1 Mar 2001");
  EXPECT_EQ(edit.Max(), "31 Mar 2001");

  // Each pair must be refused as a whole, so the earlier limits and date stay. In the "empty" row
  // the minimum equals the maximum, which leaves no room between them.
  const TPackedDate refused[][2] = {
      {packDate(31, 3, 2001), packDate(1, 3, 2001)},  // reversed
      {packDate(5, 5, 2005), packDate(5, 5, 2005)},   // empty
      {packDate(0, 1, 2002), packDate(0, 6, 2002)},   // month-year dates
      {packDate(31, 2, 2002), packDate(1, 6, 2002)},  // no such day
      {NO_DATE, packDate(1, 6, 2002)},
  };
  for (const auto& r : refused) {
    // The first date of the pair labels any failure, since the loop runs the same checks for every
    // row.
    SCOPED_TRACE(r[0]);
    edit.SetRange(r[0], r[1]);
    EXPECT_EQ(edit.Min(), "1 Mar 2001");
    EXPECT_EQ(edit.Max(), "31 Mar 2001");
    EXPECT_EQ(edit.CurrDate(), packDate(31, 3, 2001));
  }
}

// One row per date type: the date, text and limits the control should have after switching to that
// type from 15 Mar 1995.
struct TypeCase {
  TDateType type;
  TDefPos pos;
  TPackedDate date;
  const char* text;
  const char* min;
  const char* max;
};

// A type without a day, month or year zeroes that part. The default position then picks the start
// or end of what remains. For example, dtDM with dpEnd gives 31 Dec with year 0, and dtMY with
// dpStart keeps March 1995 with day 0. The limits after the switch span the year of the date, or
// the whole year-less range for dtDM and dtM.
TEST(DateEdit, DateTypeSetsItsLimitsAndDate) {
  const TypeCase cases[] = {
      {dtDM, dpStart, packDate(1, 1, 0), "1 Jan", "1 Jan", "31 Dec"},
      {dtDM, dpEnd, packDate(31, 12, 0), "31 Dec", "1 Jan", "31 Dec"},
      {dtMY, dpStart, packDate(0, 3, 1995), "Mar 1995", "Jan 1995", "Dec 1995"},
      {dtM, dpStart, packDate(0, 3, 0), "Mar", "Jan", "Dec"},
      {dtY, dpEnd, packDate(0, 0, 1995), "1995", "1995", "1995"},
      {dtDMY, dpStart, packDate(15, 3, 1995), "15 Mar 1995", "1 Jan 1995", "31 Dec 1995"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TDateEdit edit;
    edit.setDefaultPos(c.pos);
    // The date is set before the type, so every row starts from the same 15 March.
    edit.setCurrDate(packDate(15, 3, 1995));
    edit.setDateType(c.type);
    EXPECT_EQ(edit.CurrDate(), c.date);
    EXPECT_EQ(edit.text(), c.text);
    EXPECT_EQ(edit.Min(), c.min);
    EXPECT_EQ(edit.Max(), c.max);
  }
}

// SetRange leaves the date at 31 Jan 2001. Switching to dtMY drops the day, and MoveDate then
// steps the month to February.
TEST(DateEdit, BackToDayMonthYearGivesAValidDay) {
  TDateEdit edit;
  edit.SetRange(packDate(31, 1, 2001), packDate(31, 3, 2001));
  edit.setDateType(dtMY);
  edit.MoveDate(0, 1, 0);
  EXPECT_EQ(edit.CurrDate(), packDate(0, 2, 2001));
  edit.setDateType(dtDMY);  // the day comes from 31 January
  // 2001 is not a leap year, so the remembered day 31 is cut to the last day of February, 28.
  EXPECT_EQ(edit.CurrDate(), packDate(28, 2, 2001));
}

// ---------------------------------------------------------------------------------------------
// Leaving the control

struct LeaveCase {
  const char* name;
  bool blankAllowed;
  bool handler;  // an OnEditError handler that leaves keepFocus as it comes
  bool checkOnExit;
  const char* typed;
  bool keepsFocus;
  TPackedDate date;  // afterwards
  const char* text;  // afterwards
  // Errors passed to the OnEditError handler, in the order they were raised.
  std::vector<TEditError> errors;
  // How many messages reached the message hook.
  int messages;
  // How many times dateChanged was emitted.
  int changes;
};

// Each row runs in a fresh window whose range is the year 1995. With no handler, an out-of-range
// entry shows one message and keeps the focus. An unreadable entry, such as 31/2/1995, silently
// returns to 1 Jan 1995 and lets the focus go. With a handler, the handler receives the error
// instead of a message being shown. An allowed blank empties the text. Text that cannot be read is
// not taken as blank.
TEST(DateEditLeave, ChecksTheEntry) {
  const TPackedDate jan1 = packDate(1, 1, 1995);
  const char* shown = "1 Jan 1995";
  const LeaveCase cases[] = {
      {"valid",
       false,
       false,
       true,
       "15/6/95",
       false,
       packDate(15, 6, 1995),
       "15 Jun 1995",
       {},
       0,
       1},
      {"same date", false, false, true, "1 jan 1995", false, jan1, shown, {}, 0, 0},
      {"no such day", false, false, true, "31/2/1995", false, jan1, shown, {}, 0, 0},
      {"no such day, handler",
       false,
       true,
       true,
       "31/2/1995",
       false,
       jan1,
       shown,
       {derrInvalid},
       0,
       0},
      {"after the maximum", false, false, true, "1 Jan 1996", true, jan1, shown, {}, 1, 0},
      {"after the maximum, handler",
       false,
       true,
       true,
       "1 Jan 1996",
       false,
       jan1,
       shown,
       {derrRange},
       0,
       0},
      {"before the minimum", false, false, true, "31 Dec 1994", true, jan1, shown, {}, 1, 0},
      {"blank allowed", true, false, true, "", false, jan1, "", {}, 0, 0},
      {"blank refused", false, true, true, "", false, jan1, shown, {derrInvalid}, 0, 0},
      {"unreadable is not blank", true, false, true, "Junk", false, jan1, shown, {}, 0, 0},
      {"no check on exit", false, false, false, "Junk", false, jan1, "Junk", {}, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FocusWindow<TDateEdit> w;
    MessageLog log;
    std::vector<TEditError> errors;
    w.control->setMessageHook(log.hook());
    w.control->SetRange(packDate(1, 1, 1995), packDate(31, 12, 1995));
    w.control->setBlankAllowed(c.blankAllowed);
    w.control->setCheckOnExit(c.checkOnExit);
    if (c.handler)
      w.control->setOnEditError([&](TDateEdit& sender, TEditError error, bool& keepFocus) {
        EXPECT_EQ(&sender, w.control);
        EXPECT_FALSE(keepFocus);
        errors.push_back(error);
      });
    QSignalSpy changed(w.control, &TDateEdit::dateChanged);
    QSignalSpy exited(w.control, &TDateEdit::exited);
    w.type(c.typed);
    // A new control reports GetAvail true; typing into it makes it report false.
    EXPECT_FALSE(w.control->GetAvail());
    // leave() returns true when the control kept the focus, and exited is only emitted when the
    // focus went.
    EXPECT_EQ(w.leave(), c.keepsFocus);
    EXPECT_EQ(exited.count(), c.keepsFocus ? 0 : 1);
    EXPECT_EQ(w.control->CurrDate(), c.date);
    EXPECT_EQ(w.control->text(), c.text);
    EXPECT_EQ(errors, c.errors);
    EXPECT_EQ(static_cast<int>(log.shown.size()), c.messages);
    EXPECT_EQ(changed.count(), c.changes);
  }
}

// The out-of-range message lists each limit that is set. Once the minimum is cleared, only the
// maximum line remains.
TEST(DateEditLeave, OutOfRangeMessageNamesTheLimits) {
  FocusWindow<TDateEdit> w;
  MessageLog log;
  w.control->setMessageHook(log.hook());
  w.control->SetRange(packDate(1, 3, 2001), packDate(31, 3, 2001));
  w.type("1 Apr 2001");
  EXPECT_TRUE(w.leave());
  ASSERT_EQ(log.shown.size(), 1u);
  EXPECT_EQ(log.shown[0].title, "Error - Out of range");
  EXPECT_EQ(log.shown[0].text, "Minimum: 1 Mar 2001\nMaximum: 31 Mar 2001");

  log.shown.clear();
  // An empty text removes the minimum rather than being refused.
  w.control->setMin("");
  w.type("1 Apr 2001");
  EXPECT_TRUE(w.leave());
  ASSERT_EQ(log.shown.size(), 1u);
  EXPECT_EQ(log.shown[0].text, "Maximum: 31 Mar 2001");
}

// A handler that sets keepFocus keeps the focus, and the out-of-range 2002 entry is not taken.
TEST(DateEditLeave, HandlerMayKeepTheFocus) {
  FocusWindow<TDateEdit> w;
  w.control->SetRange(packDate(1, 1, 1995), packDate(31, 12, 1995));
  w.control->setOnEditError([](TDateEdit&, TEditError, bool& keepFocus) { keepFocus = true; });
  w.type("2 Feb 2002");
  EXPECT_TRUE(w.leave());
  EXPECT_EQ(w.control->CurrDate(), packDate(1, 1, 1995));
}

// In the fixed style the mask gives each digit its part by position. So "05031995" reads as day
// 05, month 03 and year 1995, and the date is then written out as "5 Mar 1995".
TEST(DateEditLeave, FixedPositionsFollowTheMask) {
  FocusWindow<TDateEdit> w;
  w.control->setStyle(dsFixed);
  w.control->setMask("DDMMYYYY");
  w.type("05031995");
  EXPECT_FALSE(w.leave());
  EXPECT_EQ(w.control->CurrDate(), packDate(5, 3, 1995));
  EXPECT_EQ(w.control->text(), "5 Mar 1995");
}

// ---------------------------------------------------------------------------------------------
// Setters and moves

TEST(DateEdit, PartSettersTakeOnlyValidDatesOfTheType) {
  // Each part setter keeps the date only if the result is a valid date of the current type;
  // otherwise the date is left as it was. setYear(5) on 1 Jan 1995 yields 1905. setDay(31) in
  // February is refused. A zero day or zero year would change the date's type. Month 13 does not
  // exist.
  TDateEdit edit;
  edit.setYear(5);
  EXPECT_EQ(edit.CurrDate(), packDate(1, 1, 1905));
  edit.setMonth(2);
  edit.setDay(31);  // no 31 February
  EXPECT_EQ(edit.CurrDate(), packDate(1, 2, 1905));
  edit.setDay(0);   // would make a month-year date
  edit.setYear(0);  // would make a day-month date
  edit.setMonth(13);
  EXPECT_EQ(edit.CurrDate(), packDate(1, 2, 1905));
  edit.setDay(28);
  EXPECT_EQ(edit.CurrDate(), packDate(28, 2, 1905));
  EXPECT_EQ(edit.text(), "28 Feb 1905");

  // In dtDM the year is pinned to 0, and 29 February is accepted because no year rules it out.
  edit.setDateType(dtDM);
  edit.setYear(2000);
  EXPECT_EQ(edit.Year(), 0);
  edit.setDay(29);  // a date without a year may be 29 February
  edit.setMonth(2);
  EXPECT_EQ(edit.CurrDate(), packDate(29, 2, 0));

  // In dtY the month is pinned to 0, so setMonth is ignored.
  edit.setDateType(dtY);
  edit.setMonth(4);
  EXPECT_EQ(edit.Month(), 0);
}

// setCurrDate reports each refusal to the handler. An impossible day and a date of the wrong type
// both give derrInvalid, and a date past the maximum gives derrRange. A refused date neither
// replaces the date nor emits dateChanged.
TEST(DateEdit, CurrDateTakesOnlyDatesOfTheTypeWithinTheLimits) {
  TDateEdit edit;
  edit.SetRange(packDate(1, 1, 1995), packDate(31, 12, 1995));
  QSignalSpy changed(&edit, &TDateEdit::dateChanged);
  std::vector<TEditError> errors;
  edit.setOnEditError([&](TDateEdit&, TEditError e, bool&) { errors.push_back(e); });

  edit.setCurrDate(packDate(10, 10, 1995));
  EXPECT_EQ(edit.CurrDate(), packDate(10, 10, 1995));
  EXPECT_EQ(changed.count(), 1);

  edit.setCurrDate(packDate(30, 2, 1995));  // invalid
  edit.setCurrDate(packDate(0, 3, 1995));   // a month-year date
  edit.setCurrDate(packDate(1, 1, 1996));   // after the maximum
  EXPECT_EQ(edit.CurrDate(), packDate(10, 10, 1995));
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(errors, (std::vector<TEditError>{derrInvalid, derrInvalid, derrRange}));
  EXPECT_EQ(edit.text(), "10 Oct 1995");

  edit.setBlankAllowed(true);
  // With blanks allowed, NO_DATE empties the text but CurrDate still returns the last real date.
  edit.setCurrDate(NO_DATE);
  EXPECT_EQ(edit.text(), "");
  EXPECT_EQ(edit.CurrDate(), packDate(10, 10, 1995));
}

// setMax and setMin parse their text. Unreadable text, or text of another date type, is ignored
// and the old limit kept. "30/6/95" is read as 30 June 1995 and then holds for later dates.
TEST(DateEdit, UnreadableLimitIsRefused) {
  TDateEdit edit;
  edit.SetRange(packDate(1, 1, 1995), packDate(31, 12, 1995));
  edit.setMax("not a date");
  edit.setMin("Mar 1995");  // a month-year text in a day-month-year control
  EXPECT_EQ(edit.Max(), "31 Dec 1995");
  EXPECT_EQ(edit.Min(), "1 Jan 1995");
  edit.setCurrDate(packDate(1, 7, 1995));
  EXPECT_EQ(edit.CurrDate(), packDate(1, 7, 1995));

  edit.setMax("30/6/95");
  EXPECT_EQ(edit.Max(), "30 Jun 1995");
  edit.setCurrDate(packDate(2, 7, 1995));
  EXPECT_EQ(edit.CurrDate(), packDate(1, 7, 1995)) << "a new maximum holds for later dates";
  edit.setMax("");
  edit.setCurrDate(packDate(2, 7, 1996));
  EXPECT_EQ(edit.CurrDate(), packDate(2, 7, 1996)) << "an empty limit is no limit";
}

// MoveDate keeps the day within the target month: one month from 31 January lands on 28 February
// 2001. A move that would leave the range is dropped whole. Going back 59 days from 28 February
// passes 28 days to 31 January and 31 more to 31 December 2000, which is out of range. Going back
// 58 days reaches 1 January 2001. Only the two moves that were taken emit dateChanged.
TEST(DateEdit, MoveDateStaysWithinTheLimits) {
  TDateEdit edit;
  edit.SetRange(packDate(1, 1, 2001), packDate(31, 3, 2001));
  edit.setCurrDate(packDate(31, 1, 2001));
  QSignalSpy changed(&edit, &TDateEdit::dateChanged);
  edit.MoveDate(0, 1, 0);
  EXPECT_EQ(edit.CurrDate(), packDate(28, 2, 2001));
  EXPECT_EQ(edit.text(), "28 Feb 2001");
  edit.MoveDate(0, 2, 0);  // 28 April: past the range
  EXPECT_EQ(edit.CurrDate(), packDate(28, 2, 2001));
  edit.MoveDate(-59, 0, 0);  // 31 December 2000: before the range
  EXPECT_EQ(edit.CurrDate(), packDate(28, 2, 2001));
  edit.MoveDate(-58, 0, 0);
  EXPECT_EQ(edit.CurrDate(), packDate(1, 1, 2001));
  EXPECT_EQ(changed.count(), 2);
}

// The caret is held at the same distance from the end of the text. "9 Jan 1995" has 10 characters,
// so caret 2 is 8 from the end. In the 11-character "10 Jan 1995" that distance puts the caret at
// 3.
TEST(DateEdit, RefreshKeepsTheCaretsDistanceFromTheEnd) {
  FocusWindow<TDateEdit> w;
  w.control->setCurrDate(packDate(9, 1, 1995));
  w.control->setCursorPosition(2);  // "9 |Jan 1995": 8 from the end
  w.control->MoveDate(1, 0, 0);
  EXPECT_EQ(w.control->text(), "10 Jan 1995");
  EXPECT_EQ(w.control->cursorPosition(), 3);
}

struct CursorCase {
  TDateType type;
  TDateStyle style;
  // One entry per space-separated piece of the shown text.
  std::vector<TDatePos> parts;  // at the start of each part of the text, in order
};

// GetCursorPos reports which part begins at the caret, following the order the style writes the
// parts in. The fixed style reports no part at all.
TEST(DateEdit, CursorPositionNamesThePartUnderTheCaret) {
  const CursorCase cases[] = {
      {dtDMY, dsDMY, {dpDay, dpMonth, dpYear}},
      {dtDMY, dsMDY, {dpMonth, dpDay, dpYear}},
      {dtDMY, dsYMD, {dpYear, dpMonth, dpDay}},
      {dtDMY, dsFixed, {dpNone, dpNone, dpNone}},
      {dtDM, dsDMY, {dpDay, dpMonth}},
      {dtDM, dsYMD, {dpMonth, dpDay}},
      {dtMY, dsMDY, {dpMonth, dpYear}},
      {dtMY, dsYMD, {dpYear, dpMonth}},
      {dtM, dsYMD, {dpMonth}},
      {dtY, dsDMY, {dpYear}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " style " << c.style);
    FocusWindow<TDateEdit> w;
    w.control->setCurrDate(packDate(15, 6, 1995));
    w.control->setDateType(c.type);
    w.control->setStyle(c.style);
    const QStringList pieces = w.control->text().split(' ');
    ASSERT_EQ(pieces.size(), static_cast<qsizetype>(c.parts.size())) << w.control->text();
    // Each piece starts one space past the end of the last. In "15 Jun 1995" the starts are 0, 3
    // and 7.
    int start = 0;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
      w.control->setCursorPosition(start);
      EXPECT_EQ(w.control->GetCursorPos(), c.parts[static_cast<std::size_t>(i)]) << i;
      start += static_cast<int>(pieces[i].size()) + 1;
    }
  }
}

// The part under the caret is only known while the control has focus and its text has not been
// edited. Typing "5" at the end, or moving the focus away, makes GetCursorPos report dpNone.
TEST(DateEdit, CursorPositionNeedsFocusAndAnUneditedText) {
  FocusWindow<TDateEdit> w;
  w.control->setCursorPosition(0);
  EXPECT_EQ(w.control->GetCursorPos(), dpDay);
  QTest::keyClick(w.control, Qt::Key_End);
  QTest::keyClicks(w.control, "5");
  EXPECT_EQ(w.control->GetCursorPos(), dpNone);
  w.other->setFocus(Qt::TabFocusReason);
  EXPECT_EQ(w.control->GetCursorPos(), dpNone);
}

// IsValid fills in the reason for a refusal: "Invalid date" for an impossible day, or the limits
// for an out-of-range date. A refused text leaves CurrDate unchanged.
TEST(DateEdit, IsValidReportsWhy) {
  TDateEdit edit;
  edit.SetRange(packDate(1, 1, 1995), packDate(31, 12, 1995));
  QString why;
  edit.setText("30 Feb 1995");
  EXPECT_FALSE(edit.IsValid(why));
  EXPECT_EQ(why, "Invalid date");
  edit.setText("");
  EXPECT_FALSE(edit.IsValid(why));
  edit.setText("5 May 1996");
  EXPECT_FALSE(edit.IsValid(why));
  EXPECT_EQ(why, "Minimum: 1 Jan 1995\nMaximum: 31 Dec 1995");
  EXPECT_EQ(edit.CurrDate(), packDate(1, 1, 1995));
  edit.setText("may 5 95");
  // setStyle rewrites the text from the current date, so the entry is set again after the switch
  // and read month-first.
  edit.setStyle(dsMDY);
  edit.setText("may 5 95");
  // An accepted text becomes the current date, 5 May 1995, and is rewritten in the control's
  // style.
  EXPECT_TRUE(edit.IsValid(why));
  EXPECT_EQ(edit.CurrDate(), packDate(5, 5, 1995));
  EXPECT_EQ(edit.text(), "May 5 1995");
  edit.setBlankAllowed(true);
  edit.setText("");
  // An allowed blank is valid but does not replace the date held.
  EXPECT_TRUE(edit.IsValid(why));
  EXPECT_EQ(edit.CurrDate(), packDate(5, 5, 1995));
}

}  // namespace
}  // namespace vdn
