/*
 * Tests packed dates, which store year * 65536 + month * 256 + day in one integer, so integer
 * order is date order. A day or month of 0 means it is missing, and year 0 holds day-month dates
 * in a leap year. The checks cover validity, day of year, differences, stepping, shifting and text
 * formatting. They also cover conversion to and from a platform day count that starts at 30
 * December 1899. Long loops compare dateDiff and shiftDate against that day count.
 */
#include "core/stddate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>

namespace vdn {
namespace {

TEST(StdDate, PackingAndParts) {
  // 1995 * 65536 = 130744320, and adding 1 * 256 + 1 gives 130744577. For 31 December the sum is
  // 130744320 + 3072 + 31.
  EXPECT_EQ(packDate(1, 1, 1995), 130744577);
  EXPECT_EQ(packDate(31, 12, 1995), 130747423);
  // All -1 parts sum to -65793. Its low byte reads as 255, the next byte as 254, and an arithmetic
  // shift by 16 gives -2.
  EXPECT_EQ(packDate(-1, -1, -1), NO_DATE);
  EXPECT_EQ(packedDay(NO_DATE), 255);
  EXPECT_EQ(packedMonth(NO_DATE), 254);
  EXPECT_EQ(packedYear(NO_DATE), -2);
  const TPackedDate d = packDate(29, 2, 2000);
  EXPECT_EQ(packedDay(d), 29);
  EXPECT_EQ(packedMonth(d), 2);
  EXPECT_EQ(packedYear(d), 2000);
  EXPECT_EQ(packedYear(packDate(0, 0, 32767)), 32767);
  // Integer order is chronological, a missing day sorting before the month's first day.
  EXPECT_LT(packDate(28, 2, 2001), packDate(0, 3, 2001));
  EXPECT_LT(packDate(0, 3, 2001), packDate(1, 3, 2001));
  EXPECT_LT(packDate(31, 12, 2000), packDate(1, 1, 2001));
}

// 1900 and 2100 are not leap years but 2000 and year 0 are, following the Gregorian rule.
TEST(StdDate, LeapYearsAndMonthLengths) {
  const struct {
    int year;
    bool leap;
  } years[] = {{2000, true}, {1900, false}, {2004, true}, {2001, false}, {0, true}, {2100, false}};
  for (const auto& y : years)
    EXPECT_EQ(isLeap(static_cast<std::int16_t>(y.year)), y.leap) << y.year;

  const struct {
    int month, year, days;
  } months[] = {{0, 2001, 31},  {1, 2001, 31},  {2, 2001, 28},  {2, 2000, 29}, {2, 1900, 28},
                {2, 0, 29},     {4, 2001, 30},  {6, 2001, 30},  {9, 2001, 30}, {11, 2001, 30},
                {12, 2001, 31}, {13, 2001, 31}, {200, 2001, 31}};
  // A month of 0, or above 12, is given 31 days.
  for (const auto& m : months)
    EXPECT_EQ(daysInMonth(m.month, m.year), m.days) << m.month << "/" << m.year;
}

// A missing day is valid with any real month, and a year-only date needs day and month both 0. The
// all-zero value and NO_DATE are invalid.
TEST(StdDate, Validity) {
  const struct {
    TPackedDate d;
    bool valid;
  } cases[] = {
      {packDate(29, 2, 2000), true},
      {packDate(29, 2, 1900), false},
      {packDate(29, 2, 0), true},
      {packDate(0, 2, 0), true},
      {packDate(5, 0, 1990), false},
      {packDate(0, 0, 1990), true},
      {0, false},
      {NO_DATE, false},
      {packDate(31, 4, 2001), false},
      {packDate(30, 4, 2001), true},
      {packDate(31, 12, 2001), true},
      {packDate(32, 1, 2001), false},
      {packDate(1, 13, 2001), false},
      {packDate(0, 13, 2001), false},
      {packDate(30, 2, 2000), false},
      {packDate(15, 6, 0), true},
      {packDate(0, 6, 1990), true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(isValidDate(c.d), c.valid)
        << packedDay(c.d) << "/" << packedMonth(c.d) << "/" << packedYear(c.d);
}

TEST(StdDate, DayOfYear) {
  const struct {
    TPackedDate d;
    bool calendarYear;
    int expected;
  } cases[] = {{packDate(1, 3, 2001), false, 61},   {packDate(1, 3, 2001), true, 60},
               {packDate(1, 3, 2000), true, 61},    {packDate(31, 12, 2001), true, 365},
               {packDate(31, 12, 2000), true, 366}, {packDate(15, 1, 2001), true, 15},
               {packDate(29, 2, 2001), false, 60},  {packDate(5, 0, 2001), true, 0},
               {packDate(5, 13, 2001), true, 0}};
  // With the calendar-year flag false, the count runs as if February had 29 days, so 1 March 2001
  // is day 61 and 29 February 2001 is day 60. A month outside 1 to 12 gives 0.
  for (const auto& c : cases) EXPECT_EQ(packedDayOfYear(c.d, c.calendarYear), c.expected);
}

TEST(StdDate, DateDiffAndDaysUntil) {
  const struct {
    TPackedDate a, b;
    int diff;
  } cases[] = {
      {packDate(1, 1, 2000), packDate(1, 3, 2000), 60},
      {packDate(1, 3, 2000), packDate(1, 1, 2000), -60},
      {0, packDate(1, 3, 2000), 0},
      {packDate(1, 3, 2000), 0, 0},
      {packDate(31, 12, 1999), packDate(1, 1, 2000), 1},
      {packDate(1, 1, 1999), packDate(1, 1, 2000), 365},
      {packDate(1, 1, 2000), packDate(1, 1, 2001), 366},
      {packDate(1, 1, 1900), packDate(1, 1, 2000), 36524},
      {packDate(28, 2, 2000), packDate(1, 3, 2000), 2},
      {packDate(28, 2, 2001), packDate(1, 3, 2001), 1},
      // A missing month counts as 1 January; a day of 0 as the month's day before the 1st.
      {packDate(0, 0, 1999), packDate(0, 0, 2000), 365},
      {packDate(0, 3, 2001), packDate(1, 3, 2001), 1},
      // Day-month dates fall in year 0, which is leap.
      {packDate(1, 1, 0), packDate(1, 3, 0), 60},
      {packDate(5, 3, 0), packDate(5, 3, 0), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(dateDiff(c.a, c.b), c.diff) << c.a << " " << c.b;

  // daysUntil only counts forward for day-month dates, so going back five days wraps through year
  // 0: 366 - 5 = 361.
  EXPECT_EQ(daysUntil(packDate(5, 3, 0), packDate(10, 3, 0)), 5);
  EXPECT_EQ(daysUntil(packDate(10, 3, 0), packDate(5, 3, 0)), 361);
  EXPECT_EQ(daysUntil(packDate(1, 1, 0), packDate(1, 1, 0)), 0);
}

// Steps 12000 days, about 33 years, comparing each day's dateDiff with the platform day count and
// with the negated reverse difference.
TEST(StdDate, DateDiffMatchesTheDayCountOverDecades) {
  const TPackedDate base = packDate(17, 7, 1987);
  const double baseDays = packedToDateTime(base);
  TPackedDate d = base;
  for (int i = 0; i < 12000; ++i) {
    ASSERT_EQ(dateDiff(base, d), static_cast<int>(packedToDateTime(d) - baseDays)) << d;
    ASSERT_EQ(dateDiff(d, base), -dateDiff(base, d));
    stepDay(d);
  }
}

TEST(StdDate, StepDay) {
  const struct {
    TPackedDate from, to;
  } cases[] = {
      {packDate(31, 12, 1999), packDate(1, 1, 2000)},
      {packDate(28, 2, 2001), packDate(1, 3, 2001)},
      {packDate(28, 2, 2000), packDate(29, 2, 2000)},
      {packDate(29, 2, 2000), packDate(1, 3, 2000)},
      {packDate(31, 12, 0), packDate(1, 1, 0)},
      {packDate(28, 2, 0), packDate(29, 2, 0)},
      {packDate(30, 4, 2001), packDate(1, 5, 2001)},
      {packDate(14, 7, 2001), packDate(15, 7, 2001)},
  };
  for (const auto& c : cases) {
    TPackedDate d = c.from;
    stepDay(d);
    EXPECT_EQ(d, c.to) << dateToText(c.from);
  }
}

TEST(StdDate, ShiftDate) {
  const struct {
    TPackedDate d;
    int days, months, years;
    TPackedDate expected;
  } cases[] = {
      {packDate(31, 1, 2001), 0, 1, 0, packDate(28, 2, 2001)},
      {packDate(1, 3, 2000), -1, 0, 0, packDate(29, 2, 2000)},
      {packDate(0, 11, 0), 0, 2, 0, packDate(0, 1, 0)},
      {packDate(0, 0, 1990), 0, 30, 0, packDate(0, 0, 1990)},
      {packDate(0, 0, 1990), 0, 0, 2, packDate(0, 0, 1992)},
      {packDate(15, 6, 0), 0, 0, 5, packDate(15, 6, 0)},
      {packDate(1, 1, 2001), -1, 0, 0, packDate(31, 12, 2000)},
      {packDate(15, 3, 2000), 365, 0, 0, packDate(15, 3, 2001)},
      {packDate(1, 1, 2000), 1000, 0, 0, packDate(27, 9, 2002)},
      {packDate(1, 1, 2000), -1000, 0, 0, packDate(6, 4, 1997)},
      {packDate(31, 3, 2001), 0, -1, 0, packDate(28, 2, 2001)},
      {packDate(15, 1, 2000), 0, -13, 0, packDate(15, 12, 1998)},
      {packDate(10, 1, 0), 0, -1, 0, packDate(10, 12, 0)},
      {packDate(29, 2, 2000), 0, 0, 1, packDate(28, 2, 2001)},
      {packDate(31, 12, 0), 1, 0, 0, packDate(1, 1, 0)},
      {packDate(0, 5, 2001), 40, 0, 0, packDate(0, 5, 2001)},
  };
  for (const auto& c : cases)
    EXPECT_EQ(dateToText(shiftDate(c.d, c.days, c.months, c.years)), dateToText(c.expected))
        << dateToText(c.d) << " + " << c.days << "d " << c.months << "m " << c.years << "y";
}

TEST(StdDate, ShiftDateByManyDaysMatchesTheDayCount) {
  const TPackedDate starts[] = {packDate(1, 1, 2000), packDate(31, 1, 1999), packDate(29, 2, 2004),
                                packDate(15, 7, 1601)};
  // 146097 is the number of days in a 400-year Gregorian cycle, and the shifts one day either side
  // cross it.
  const int shifts[] = {1,      -1,      59,         -366,    146097, -146097,
                        146098, -146098, 2 * 146097, 1000000, -500000};
  for (TPackedDate start : starts)
    for (int days : shifts)
      EXPECT_EQ(shiftDate(start, days, 0, 0), dateTimeToPacked(packedToDateTime(start) + days))
          << dateToText(start) << " + " << days;
  // Day-month dates cycle through year 0, which has 366 days.
  EXPECT_EQ(shiftDate(packDate(1, 3, 0), 366 * 5000 + 1, 0, 0), packDate(2, 3, 0));
  EXPECT_EQ(shiftDate(packDate(1, 3, 0), -366 * 5000 - 1, 0, 0), packDate(29, 2, 0));
}

TEST(StdDate, FormatPackedDate) {
  const TPackedDate d2004 = packDate(5, 3, 2004);
  const struct {
    TPackedDate d;
    const char* pattern;
    const char* text;
  } cases[] = {
      {d2004, "DD/MM/YYYY", "05/03/2004"},
      {d2004, "D-mm-yy", "5- 3-2004"},
      {packDate(5, 3, 1995), "yy", "95"},
      {packDate(5, 3, 1900), "yy", "00"},
      {packDate(5, 3, 1905), "yy", "05"},
      {packDate(5, 3, 2000), "YY", "00"},
      {d2004, "YY", "04"},
      {packDate(5, 3, 0), "YYYY", ""},
      {packDate(5, 3, 0), "yy", ""},
      {packDate(5, 3, 995), "YYYY", " 995"},
      {packDate(5, 3, 995), "yy", "0995"},
      {packDate(1, 1, 1995), "yyyy", "9595"},
      {d2004, "Y m d", "Y m d"},
      {d2004, "mmm", "Mar"},
      {packDate(5, 0, 2004), "[mmm][MM][D]", "[][][5]"},
      {packDate(0, 12, 2004), "DD.dd.D|mmm", "..|Dec"},
      {packDate(25, 12, 2004), "dd mmm YYYY", "25 Dec 2004"},
      {d2004, "M/D", "3/5"},
      {d2004, "", ""},
  };
  // D is the day unpadded and DD is zero-padded. mm is the month space-padded, M unpadded, and mmm
  // its short name. YY is always two digits. yy is two digits within the 1900s and four otherwise.
  // YYYY is space-padded to four. A missing part, or year 0, formats as "", and a lone Y, m or d
  // is copied as written.
  for (const auto& c : cases) EXPECT_EQ(formatPackedDate(c.d, c.pattern), c.text) << c.pattern;
}

TEST(StdDate, DateToText) {
  const struct {
    TPackedDate d;
    const char* text;
  } cases[] = {
      {packDate(1, 1, 1995), " 1 Jan 1995"},
      {packDate(15, 8, 0), "15 Aug"},
      {packDate(0, 3, 0), "Mar"},
      {packDate(0, 3, 1995), "Mar 1995"},
      {packDate(0, 0, 1995), "1995"},
      {packDate(5, 0, 1990), ""},
      {packDate(5, 0, 0), ""},
      {0, ""},
  };
  // The day is space-padded to width 2 and year 0 is left out. A day without a month, or the zero
  // value, gives "".
  for (const auto& c : cases) EXPECT_EQ(dateToText(c.d), c.text);
}

TEST(StdDate, PlatformDateTime) {
  // Day 0 is 30 December 1899, so 1 January 1900 is day 2.
  EXPECT_EQ(packedToDateTime(packDate(30, 12, 1899)), 0.0);
  EXPECT_EQ(packedToDateTime(packDate(1, 1, 1900)), 2.0);
  EXPECT_EQ(packedToDateTime(packDate(1, 1, 2000)), 36526.0);
  EXPECT_EQ(packedToDateTime(packDate(1, 1, 1)), -693593.0);
  EXPECT_EQ(dateTimeToPacked(36526.75), packDate(1, 1, 2000));
  EXPECT_EQ(dateTimeToPacked(0.5), packDate(30, 12, 1899));
  // The fraction is dropped towards minus infinity, so -1.25 falls on 29 December 1899.
  EXPECT_EQ(dateTimeToPacked(-1.25), packDate(29, 12, 1899));
  EXPECT_EQ(dateTimeToPacked(packedToDateTime(packDate(29, 2, 2000))), packDate(29, 2, 2000));

  // A missing day, 31 April, year 0, month 13, 29 February 2001 and NO_DATE all fail, each with
  // the same message.
  const TPackedDate bad[] = {packDate(0, 1, 2000),  packDate(31, 4, 2000), packDate(1, 1, 0),
                             packDate(1, 13, 2000), packDate(29, 2, 2001), NO_DATE};
  for (TPackedDate d : bad) {
    try {
      packedToDateTime(d);
      ADD_FAILURE() << "converted " << d;
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), "Invalid argument to date encode");
    }
  }
  EXPECT_THROW(dateTimeToPacked(NAN), std::invalid_argument);
  // NaN and a day count far beyond the representable years are refused.
  EXPECT_THROW(dateTimeToPacked(1e12), std::invalid_argument);
}

}  // namespace
}  // namespace vdn
