/*
 * Checks TTimeValue, which holds a moment as a day number, whole seconds into that day and a
 * fraction of a second, and TTimeStep, a start and a finish moment read from and written to DDML
 * timestep records. The calendar tests build moments from dates, Julian dates, day-based
 * date-times, ANSI date text and packed dates, and compare the results with known day numbers and
 * with each other. Further tests advance moments by calendar and clock units and probe the
 * sub-second tolerance of the comparisons. The step tests trace a record's six members through
 * reading and writing, and through changes made to a record between reads.
 */
#include "framework/timevalue.h"

#include "core/ddmlvalue.h"
#include "core/stddate.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace vdn {
namespace {

TEST(TimeValue, CalendarMomentOfNewYear2000) {
  TTimeValue t(2000, 1, 1, 0, 0, 0.0);
  // Day numbers follow Julian day numbering, so 1 Jan 2000 is day 2451545. Because the held day
  // starts at midnight, the Julian date at 00:00 is half a day lower, 2451544.5, and asDateTime
  // counts days from 30 Dec 1899, which gives 36526.
  EXPECT_EQ(t.getDay(), 2451545);
  EXPECT_EQ(t.getSec(), 0);
  EXPECT_DOUBLE_EQ(t.asJulianDate(), 2451544.5);
  // The seconds field is printed with a single integer digit, "0.00", not padded to two.
  EXPECT_EQ(t.asDateTimeStr(), "01/01/2000 00:00:0.00");
  EXPECT_EQ(t.asDateStr(), "01/01/2000");
  EXPECT_DOUBLE_EQ(t.asDateTime(), 36526.0);
}

TEST(TimeValue, TimeOfDayStaysExact) {
  TTimeValue t(2000, 1, 1, 10, 0, 0.0);
  // 10 h is held as 36000 whole seconds, with a fraction of 0.
  EXPECT_EQ(t.getSec(), 36000);
  EXPECT_DOUBLE_EQ(t.getSecPart(), 0.0);
  TTimeValue u(2000, 1, 1, 10, 30, 15.25);
  // The ISO-style text puts the year first with slashes and keeps 15.25 seconds as given.
  EXPECT_EQ(u.asISODateTimeStr(), "2000/01/01 10:30:15.25");
  TTimeValue v;
  // 36526.5 is day 2451545 plus half a day, which is 43200 s.
  v.setFromTDateTime(36526.5);
  EXPECT_EQ(v.getDay(), 2451545);
  EXPECT_EQ(v.getSec(), 43200);
  EXPECT_DOUBLE_EQ(v.asDateTime(), 36526.5);
}

TEST(TimeValue, DateTimesAcrossTheCalendar) {
  struct Case {
    int year, month, day, hour, min;
    double sec;
    double expected;  // days since 30 December 1899
  } const cases[] = {
      {1899, 12, 30, 0, 0, 0.0, 0.0},
      {1900, 1, 1, 6, 0, 0.0, 2.25},
      {2000, 2, 29, 18, 0, 0.0, 36585.75},
      {9999, 12, 31, 12, 0, 0.5, 2958465.5 + 0.5 / 86400},
      {1, 1, 1, 0, 0, 0.0, -693595.0},  // in the older calendar
      {1582, 10, 15, 0, 0, 0.0, -115858.0},
      {1582, 10, 4, 0, 0, 0.0, -115859.0},  // the day before, in the older calendar
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.year) + "-" + std::to_string(c.month) + "-" +
                 std::to_string(c.day));
    const TTimeValue t(c.year, c.month, c.day, c.hour, c.min, c.sec);
    EXPECT_NEAR(t.asDateTime(), c.expected, 1e-9);
    // Seconds beyond the day are folded in first: the same moment, said otherwise.
    const TTimeValue later(t.getDay() - 1, t.getSec() + 86400, t.getSecPart());
    EXPECT_EQ(later.asDateTime(), t.asDateTime());
  }
}

struct AnsiCase {
  const char* text;
  const char* error;  // nullptr: accepted
  int day;
  int sec;
};

TEST(TimeValue, SetFromAnsiDate) {
  // Spaces, slashes and dots separate the parts, leading spaces are skipped, and a time follows as
  // hours:minutes, so 10:30 gives 10 × 3600 + 30 × 60 = 37800. Each error message ends with the
  // value that was read, for example month 0 for both "2000-1-1" and the empty string.
  const AnsiCase cases[] = {
      {"1995 10 9", nullptr, 2450000, 0},
      {"2000/01/01", nullptr, 2451545, 0},
      {"  2000.1.2 10:30", nullptr, 2451546, 37800},
      {"2000/1/1 10:30:45", nullptr, 2451545, 37800},  // seconds are not read
      {"2000-1-1", "Invalid month in date string 0", 0, 0},
      {"2001/02/29", "Invalid day in date string 29", 0, 0},
      {"2000/02/29", nullptr, 2451604, 0},
      {"2001/05", "Invalid day in date string 0", 0, 0},
      {"2000/13/01", "Invalid month in date string 13", 0, 0},
      {"10000/1/1", "Invalid year in date string 10000", 0, 0},
      {"2000/1/1 24:00", "Invalid hour in date string 24", 0, 0},
      {"2000/1/1 12:60", "Invalid minute in date string 60", 0, 0},
      {"", "Invalid month in date string 0", 0, 0},
  };
  for (const auto& c : cases) {
    // A set moment that a rejected text must leave unchanged in all three parts.
    TTimeValue t(7, 8, 0.5);
    if (c.error) {
      try {
        t.setFromAnsiDate(c.text);
        ADD_FAILURE() << c.text << " was accepted";
      } catch (const TimeValueError& e) {
        EXPECT_STREQ(e.what(), c.error) << c.text;
      }
      EXPECT_EQ(t.getDay(), 7) << c.text;
      EXPECT_EQ(t.getSec(), 8) << c.text;
      EXPECT_DOUBLE_EQ(t.getSecPart(), 0.5) << c.text;
    } else {
      // On success setFromAnsiDate returns true and clears the sub-second part.
      EXPECT_TRUE(t.setFromAnsiDate(c.text)) << c.text;
      EXPECT_EQ(t.getDay(), c.day) << c.text;
      EXPECT_EQ(t.getSec(), c.sec) << c.text;
      EXPECT_DOUBLE_EQ(t.getSecPart(), 0.0) << c.text;
    }
  }
}

struct StepCase {
  const char* what;
  TTimeValue from;
  double amount;
  TTimeUnit unit;
  TTimeValue to;
};

TEST(TimeValue, AdvancesByUnits) {
  // Month and year steps keep the day of the month but clamp it to the month's end: 31 Jan plus a
  // month is 28 Feb 2001, and 29 Feb 2000 plus one year is 28 Feb 2001, but plus four years is 29
  // Feb 2004. Day steps drop the fraction (1.9 days is one), while minute steps keep it (1.5 min
  // is 90 s).
  const StepCase cases[] = {
      {"month from the 31st", {2001, 1, 31, 10, 15, 0}, 1, tuMonth, {2001, 2, 28, 10, 15, 0}},
      {"month back from the 31st", {2001, 3, 31, 0, 0, 0}, -1, tuMonth, {2001, 2, 28, 0, 0, 0}},
      {"thirteen months", {2001, 1, 31, 0, 0, 0}, 13, tuMonth, {2002, 2, 28, 0, 0, 0}},
      {"year from 29 February", {2000, 2, 29, 6, 0, 0}, 1, tuYear, {2001, 2, 28, 6, 0, 0}},
      {"four years to 29 February", {2000, 2, 29, 0, 0, 0}, 4, tuYear, {2004, 2, 29, 0, 0, 0}},
      {"over the new year", {2000, 12, 15, 0, 0, 0}, 1, tuMonth, {2001, 1, 15, 0, 0, 0}},
      {"1.9 days is one", {2000, 1, 1, 12, 0, 0}, 1.9, tuDay, {2000, 1, 2, 12, 0, 0}},
      {"1.5 minutes is 90 s", {2000, 1, 1, 0, 0, 0}, 1.5, tuMinute, {2000, 1, 1, 0, 1, 30}},
      {"hours", {2000, 1, 1, 23, 0, 0}, 2, tuHour, {2000, 1, 2, 1, 0, 0}},
      {"seconds over midnight", {2000, 1, 1, 23, 59, 30}, 45, tuSecond, {2000, 1, 2, 0, 0, 15}},
      {"seconds back over midnight",
       {2000, 1, 2, 0, 0, 10},
       -20,
       tuSecond,
       {2000, 1, 1, 23, 59, 50}},
  };
  for (const auto& c : cases) {
    // A copy is built through the three-part constructor so that advTime changes a value of its
    // own, leaving the const case untouched.
    TTimeValue t(c.from.getDay(), c.from.getSec(), c.from.getSecPart());
    t.advTime(c.amount, c.unit);
    EXPECT_EQ(t.getDay(), c.to.getDay()) << c.what;
    // Only the day and whole seconds are compared.
    EXPECT_EQ(t.getSec(), c.to.getSec()) << c.what;
  }
}

TEST(TimeValue, ComparisonsAndTheirTolerance) {
  const TTimeValue a(2451545, 100, 0.0);
  // b is 0.5 ms after a; the rows show that GreaterThan and LessThan still see this gap, while
  // Equal, NotEqual and the "or equal" forms treat the two as equal.
  const TTimeValue b(2451545, 100, 0.0005);
  const TTimeValue next(2451546, 0, 0.0);
  // A default-built value compares as earlier than a set moment.
  const TTimeValue unset;
  struct Row {
    const char* what;
    const TTimeValue& x;
    const TTimeValue& y;
    bool gt, lt, ge, le, eq, ne;
  };
  const Row rows[] = {
      {"same", a, a, false, false, true, true, true, false},
      {"0.5 ms later", b, a, true, false, true, true, true, false},
      {"0.5 ms earlier", a, b, false, true, true, true, true, false},
      {"next day", next, a, true, false, true, false, false, true},
      {"earlier day", a, next, false, true, false, true, false, true},
      {"unset before set", unset, a, false, true, false, true, false, true},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(TTimeValue::GreaterThan(r.x, r.y), r.gt) << r.what;
    EXPECT_EQ(TTimeValue::LessThan(r.x, r.y), r.lt) << r.what;
    EXPECT_EQ(TTimeValue::GreaterThanOrEqual(r.x, r.y), r.ge) << r.what;
    EXPECT_EQ(TTimeValue::LessThanOrEqual(r.x, r.y), r.le) << r.what;
    EXPECT_EQ(TTimeValue::Equal(r.x, r.y), r.eq) << r.what;
    EXPECT_EQ(TTimeValue::NotEqual(r.x, r.y), r.ne) << r.what;
  }
  const TTimeValue c(2451545, 100, 0.002);
  // At 2 ms the gap is beyond the tolerance, so a is unequal to c and not at or after it.
  EXPECT_FALSE(TTimeValue::GreaterThanOrEqual(a, c));
  EXPECT_TRUE(TTimeValue::NotEqual(a, c));
}

TEST(TimeValue, PackedDatesAndDayOfYear) {
  // Packed dates and the calendar name the same day.
  EXPECT_EQ(TTimeValue(2450000, 0, 0).asStdDate(), packDate(9, 10, 1995));
  EXPECT_EQ(TTimeValue(2450001, 0, 0).asStdDate(), packDate(10, 10, 1995));
  EXPECT_EQ(TTimeValue(1995, 10, 9, 0, 0, 0).asStdDate(), packDate(9, 10, 1995));
  EXPECT_EQ(TTimeValue(1960, 2, 29, 0, 0, 0).asStdDate(), packDate(29, 2, 1960));
  EXPECT_EQ(TTimeValue(2451545, 0, 0).asStdDate(), packDate(1, 1, 2000));
  TTimeValue t(2451545, 500, 0.25);
  // Setting from a packed date resets the time to midnight. 1 Mar 2000 is 2451545 + 31 (January) +
  // 29 (leap February) = 2451605.
  t.setFromStdDate(packDate(1, 3, 2000));
  EXPECT_EQ(t.getDay(), 2451605);
  EXPECT_EQ(t.getSec(), 0);
  EXPECT_DOUBLE_EQ(t.getSecPart(), 0.0);
  EXPECT_EQ(TTimeValue::DateToDayNo(packDate(9, 10, 1995)), 2450000);
  EXPECT_EQ(TTimeValue::DateToDayNo(packDate(1, 1, 2000)), 2451545);

  // 23:00 on 1 January is still day 1; 1 March 2000 is 31 + 29 + 1 = 61, and 31 Dec 2001, in a
  // common year, is 365.
  EXPECT_EQ(TTimeValue(2000, 1, 1, 23, 0, 0).dayOfYear(), 1);
  EXPECT_EQ(TTimeValue(2000, 3, 1, 0, 0, 0).dayOfYear(), 61);
  EXPECT_EQ(TTimeValue(2001, 12, 31, 0, 0, 0).dayOfYear(), 365);
  // Given the year (as the time server keeps it), the same day of the year on every day and
  // through leap years, the century years and the calendar change.
  for (const int first : {2415021, 2299150, 2451500, 2488060})
    for (int d = first; d < first + 800; ++d)
      for (const int sec : {0, 43200, 86399}) {
        const TTimeValue t(d, sec, 0.0);
        int yr, mon, day, hr, min;
        double s;
        t.asDateTime(yr, mon, day, hr, min, s);
        // The expected day of the year is counted from the day number of 1 January in the year
        // that asDateTime reports.
        const int fromNewYear = d - TTimeValue(yr, 1, 1, 0, 0, 0).getDay() + 1;
        ASSERT_EQ(t.dayOfYear(yr), fromNewYear) << d << " " << sec;
        ASSERT_EQ(t.dayOfYear(), fromNewYear) << d << " " << sec;
      }
}

TEST(TimeValue, JulianDateRoundTrip) {
  // A single double is read as a Julian date, whose days start at noon, so 2451545.0 is 12:00 on 1
  // Jan 2000: day 2451545 and 43200 s.
  TTimeValue t(2451545.0);  // noon
  EXPECT_EQ(t.getDay(), 2451545);
  EXPECT_EQ(t.getSec(), 43200);
  int y, m, d, h, mi;
  double s;
  t.asDateTime(y, m, d, h, mi, s);
  EXPECT_EQ(y, 2000);
  EXPECT_EQ(m, 1);
  EXPECT_EQ(d, 1);
  EXPECT_EQ(h, 12);
  EXPECT_EQ(mi, 0);
  EXPECT_DOUBLE_EQ(s, 0.0);
  // Before the Gregorian reform the Julian calendar counts.
  EXPECT_EQ(TTimeValue(1582, 10, 4, 0, 0, 0).getDay() + 2,
            TTimeValue(1582, 10, 16, 0, 0, 0).getDay());
}

}  // namespace
}  // namespace vdn

namespace vdn {
namespace {

// Start and finish, each as day, whole seconds and sub-second part, in that order; both ways of
// reading a step depend on this order of members.
const char* const TIMESTEP_TYPE =
    "<type name=\"timestep\">"
    "<field name=\"startDay\" kind=\"integer4\" unit=\"d\"/>"
    "<field name=\"startSec\" kind=\"integer4\" unit=\"s\"/>"
    "<field name=\"startSecPart\" kind=\"double\" unit=\"s\"/>"
    "<field name=\"endDay\" kind=\"integer4\" unit=\"d\"/>"
    "<field name=\"endSec\" kind=\"integer4\" unit=\"s\"/>"
    "<field name=\"endSecPart\" kind=\"double\" unit=\"s\"/></type>";

TEST(TimeStep, ReadsAndWritesTheTimestepRecord) {
  TDDMLValue rec(TIMESTEP_TYPE, "");
  TTimeStep step;
  step.setStart(TTimeValue(2451545, 0, 0.0));
  step.setFinish(TTimeValue(2451545, 86399, 0.75));
  // Writes the step's six parts into the record's members.
  step.getTypedValue(rec);
  EXPECT_EQ(rec.getFieldByName("startDay")->asInteger(), 2451545);
  EXPECT_EQ(rec.getFieldByName("endSec")->asInteger(), 86399);
  EXPECT_DOUBLE_EQ(rec.getFieldByName("endSecPart")->asDouble(), 0.75);

  // Through the data block, as it travels with the tick event.
  TDDMLValue received(TIMESTEP_TYPE, "");
  // Only the raw data block is copied, into a separate value of the same type.
  received.setData(rec.getData());
  TTimeStep back;
  back.setValue(received);
  EXPECT_EQ(back.Start().getDay(), 2451545);
  EXPECT_EQ(back.Finish().getSec(), 86399);
  EXPECT_DOUBLE_EQ(back.Finish().getSecPart(), 0.75);

  // The step keeps its own values: changing the source afterwards changes nothing.
  TTimeValue start(1, 2, 0.0);
  back.setStart(start);
  start.advDay(5);
  EXPECT_EQ(back.Start().getDay(), 1);

  // A record of one member cannot hold a step, so reading it throws TimeValueError.
  TDDMLValue tooShort("<type><field name=\"startDay\" kind=\"integer4\"/></type>", "");
  EXPECT_THROW(back.setValue(tooShort), TimeValueError);
}

// A record of six or more members is read straight from its members; every other value goes
// through getMember. Both read the same six members, and both refuse a value without six.
TEST(TimeStep, SixMembersReadStraightAwayAsThroughGetMember) {
  // SEVEN is the six timestep fields plus one extra; FIVE is one member short.
  const char* const SEVEN =
      "<type name=\"timestep\">"
      "<field name=\"startDay\" kind=\"integer4\"/><field name=\"startSec\" kind=\"integer4\"/>"
      "<field name=\"startSecPart\" kind=\"double\"/><field name=\"endDay\" kind=\"integer4\"/>"
      "<field name=\"endSec\" kind=\"integer4\"/><field name=\"endSecPart\" kind=\"double\"/>"
      "<field name=\"note\" kind=\"integer4\"/></type>";
  const char* const FIVE =
      "<type><field name=\"a\" kind=\"integer4\"/><field name=\"b\" kind=\"integer4\"/>"
      "<field name=\"c\" kind=\"double\"/><field name=\"d\" kind=\"integer4\"/>"
      "<field name=\"e\" kind=\"integer4\"/></type>";
  const struct {
    const char* type;
    int elements;  // for an array: how many it is given
    bool valid;
  } cases[] = {
      {TIMESTEP_TYPE, 0, true},
      {SEVEN, 0, true},
      {"<type array=\"T\" kind=\"double\"/>", 6, true},
      {"<type array=\"T\" kind=\"double\"/>", 5, false},
      {"<type kind=\"double\"/>", 0, false},
      {FIVE, 0, false},
  };
  // Values to fill the members; the seventh is used only by SEVEN.
  const double given[7] = {2451545, 3600, 0.25, 2451546, 7200, 0.5, 9};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    TDDMLValue rec(c.type, "");
    // An array is sized before it is filled; a scalar has no members, so the loop sets nothing for
    // it.
    if (rec.isArray()) rec.setElementCount(c.elements);
    for (int i = 0; i < rec.memberCount() && !rec.isScalar(); ++i)
      rec.getMember(i + 1)->setValue(given[i]);
    TTimeStep step;
    if (!c.valid) {
      EXPECT_THROW(step.setValue(rec), TimeValueError);
      // An invalid shape is refused both when reading it and when writing into it.
      EXPECT_THROW(step.getTypedValue(rec), TimeValueError);
      continue;
    }
    step.setValue(rec);
    EXPECT_EQ(step.Start().getDay(), static_cast<int>(rec.getMember(1)->asInteger()));
    EXPECT_EQ(step.Start().getSec(), static_cast<int>(rec.getMember(2)->asInteger()));
    EXPECT_DOUBLE_EQ(step.Start().getSecPart(), rec.getMember(3)->asDouble());
    EXPECT_EQ(step.Finish().getDay(), static_cast<int>(rec.getMember(4)->asInteger()));
    EXPECT_EQ(step.Finish().getSec(), static_cast<int>(rec.getMember(5)->asInteger()));
    EXPECT_DOUBLE_EQ(step.Finish().getSecPart(), rec.getMember(6)->asDouble());
    // Written into a fresh value of the same type: the same six members, any further one untouched.
    TDDMLValue out(c.type, "");
    if (out.isArray()) out.setElementCount(c.elements);
    step.getTypedValue(out);
    for (int i = 1; i <= 6; ++i)
      EXPECT_DOUBLE_EQ(out.getMember(i)->asDouble(), rec.getMember(i)->asDouble()) << i;
    if (out.memberCount() > 6) {
      // rec holds 9 in the seventh member, but the fresh value keeps 0 there, so writing touches
      // only the first six.
      EXPECT_EQ(out.getMember(7)->asInteger(), 0);
    }
  }
}

// A value whose kind and whole form can be changed in place, as descendants do.
struct Reshapable : TDDMLValue {
  using TDDMLValue::TDDMLValue;
  using TTypedValue::initFromValue;
  using TTypedValue::setBaseType;
};

// A step that reads one record again and again reads what a new step reads from it, whatever
// changed in the record since the last read: its data, a member's kind or name, its members.
TEST(TimeStep, ARecordReadAgainReadsAsANewStepReadsIt) {
  struct Case {
    const char* what;
    std::function<void(Reshapable& rec)> change;
  };
  const auto member = [](Reshapable& rec, int i) {
    // getMember returns a base pointer; the cast to Reshapable is needed to reach setBaseType and
    // holds because every member is added as a Reshapable.
    return static_cast<Reshapable*>(rec.getMember(i));
  };
  const Case cases[] = {
      {"nothing", [](Reshapable&) {}},
      {"data written",
       [&](Reshapable& rec) {
         // This sets 10, 20, 30.5, 40, 50, 60.5: members 3 and 6 get an added 0.5 from i % 3 == 0.
         for (int i = 1; i <= 6; ++i) member(rec, i)->setValue(i * 10 + 0.5 * (i % 3 == 0));
       }},
      {"a day became a double",
       [&](Reshapable& rec) {
         member(rec, 1)->setBaseType(btyDouble);
         member(rec, 1)->setValue(2451600.0);
       }},
      {"a part became a single",
       [&](Reshapable& rec) {
         member(rec, 3)->setBaseType(btySingle);
         member(rec, 3)->setValue(0.125f);
       }},
      {"a second became an integer8",
       [&](Reshapable& rec) {
         member(rec, 5)->setBaseType(btyInt8);
         member(rec, 5)->setValue(std::int64_t{4000});
       }},
      {"a day became a text",
       [&](Reshapable& rec) {
         member(rec, 4)->setBaseType(btyString);
         member(rec, 4)->setValue("2451700");
       }},
      {"a part became a text that is no number",
       [&](Reshapable& rec) {
         member(rec, 6)->setBaseType(btyString);
         member(rec, 6)->setValue("late");
       }},
      {"a member renamed", [&](Reshapable& rec) { member(rec, 2)->setName("second"); }},
      {"a member added", [](Reshapable& rec) { rec.addScalar("note", btyInt4); }},
      {"rebuilt with five members",
       [](Reshapable& rec) {
         TDDMLValue five(
             "<type><field name=\"a\" kind=\"integer4\"/><field name=\"b\" kind=\"integer4\"/>"
             "<field name=\"c\" kind=\"double\"/><field name=\"d\" kind=\"integer4\"/>"
             "<field name=\"e\" kind=\"integer4\"/></type>",
             "");
         // initFromValue reshapes rec in place to the five-member record.
         rec.initFromValue(five);
       }},
      {"rebuilt with doubles only",
       [](Reshapable& rec) {
         TDDMLValue doubles("<type array=\"T\" kind=\"double\"/>", "");
         doubles.setElementCount(6);
         for (int i = 1; i <= 6; ++i) doubles.getMember(i)->setValue(i + 0.25);
         // The record becomes an array of six doubles, 1.25 to 6.25.
         rec.initFromValue(doubles);
       }},
  };
  struct Read {
    int day0, sec0, day1, sec1;
    double part0, part1;
    std::string error;
    // The defaulted equality also compares the error text, so two reads match only if they leave
    // the same values and fail with the same message.
    bool operator==(const Read&) const = default;
  };
  // When setValue throws, the read still records whatever the step then holds, so a failed read is
  // compared both by what it leaves and by its message.
  const auto read = [](TTimeStep& step, const TTypedValue& rec) {
    Read r{};
    try {
      step.setValue(rec);
    } catch (const std::exception& e) {
      r.error = e.what();
    }
    r.day0 = step.Start().getDay();
    r.sec0 = step.Start().getSec();
    r.part0 = step.Start().getSecPart();
    r.day1 = step.Finish().getDay();
    r.sec1 = step.Finish().getSec();
    r.part1 = step.Finish().getSecPart();
    return r;
  };
  for (const Case& c : cases) {
    // The record starts with no members, and six are added one at a time, each as a Reshapable.
    Reshapable rec("<type name=\"timestep\"/>", "");
    const std::pair<const char*, TBaseType> fields[6] = {
        {"startDay", btyInt4}, {"startSec", btyInt4}, {"startSecPart", btyDouble},
        {"endDay", btyInt4},   {"endSec", btyInt4},   {"endSecPart", btyDouble}};
    const double given[6] = {2451545, 3600, 0.25, 2451546, 7200, 0.5};
    for (int i = 0; i < 6; ++i) {
      rec.addMember(std::make_unique<Reshapable>(fields[i].first, fields[i].second));
      rec.getMember(i + 1)->setValue(given[i]);
    }
    ASSERT_TRUE(rec.isRecord());
    TTimeStep again;
    const Read first = read(again, rec);
    EXPECT_EQ(first.error, "") << c.what;
    EXPECT_EQ(first.day1, 2451546) << c.what;
    c.change(rec);
    TTimeStep fresh;
    // fresh starts from the moments the first read left in `again`, so the two differ only in how
    // they read the changed record.
    fresh.setStart(again.Start());
    fresh.setFinish(again.Finish());
    const Read want = read(fresh, rec);
    EXPECT_EQ(read(again, rec), want) << c.what;
    // A third read shows the result does not change between repeated reads of the same record.
    EXPECT_EQ(read(again, rec), want) << c.what << " (a third time)";
  }
}

}  // namespace
}  // namespace vdn
