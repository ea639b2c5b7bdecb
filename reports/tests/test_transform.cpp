/*
 * Tests TDataTransformer and its helper functions, which turn date-stamped rows in a TDoubleObject
 * into one row per period and then apply a transform. A field list gives each column's type and
 * aggregation. Each test builds rows with the local helpers and a matching field list. It then
 * calls setDateTimeSet(true), then initTransform when a transform is needed, then initAggregation,
 * and then summarise. summarise rewrites the data and often the field list in place and returns
 * the number of output rows. Separate tests cover the pure helpers: median, percentiles, period
 * counting, bin width and subfield expansion.
 */
#include "reports/transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "outdbformat.h"

namespace vdn {
namespace {

// The tests rely on consecutive days being exactly 1.0 apart in this value; dailyRows and the
// leap-day index arithmetic both use that.
double day(int y, int m, int d, int h = 0, int mi = 0, int s = 0) {
  return encodeDateTime(y, m, d, h, mi, s);
}

// A column spec for fieldsFor. An empty brace list takes every default.
struct Col {
  int type = 5;
  TAggreg aggreg = TAggreg::sum;
  std::string descr = "v";
};

// Date field first, then one field per column.
TFieldList fieldsFor(const std::vector<Col>& cols) {
  // Index 0 is always the date field. Data fields follow with indexes from 1, so f[k] describes
  // data column k of the rows.
  TFieldList f;
  f.push_back(std::make_unique<TFieldDescr>());
  f[0]->fieldIndex = 999999;
  f[0]->fieldHeadings = {"Date"};
  int id = 1;
  for (const Col& c : cols) {
    auto fd = std::make_unique<TFieldDescr>();
    fd->fieldIndex = id++;
    fd->typeCode = c.type;
    fd->aggreg = c.aggreg;
    fd->fieldDescr = c.descr;
    fd->fieldHeadings = {c.descr};
    f.push_back(std::move(fd));
  }
  return f;
}

// Daily rows from first to last (inclusive) with one column per generator.
TDoubleObject dailyRows(double first, double last,
                        const std::vector<std::function<double(double)>>& gens) {
  TDoubleObject d;
  // lround guards against a date difference that is not an exact whole number; the +1 includes the
  // last day.
  const int n = static_cast<int>(std::lround(last - first)) + 1;
  // Arguments are columns then rows; column 0 holds the dates and column k+1 holds gens[k].
  d.setLength(static_cast<long long>(gens.size() + 1), n);
  for (int r = 0; r < n; ++r) {
    const double t = first + r;
    d.setValue(0, static_cast<std::size_t>(r), t);
    for (std::size_t k = 0; k < gens.size(); ++k)
      d.setValue(k + 1, static_cast<std::size_t>(r), gens[k](t));
  }
  return d;
}

// Periods are counted from the first row's date, not from the first of the month, and each output
// date is its period's start.
TEST(Transform, MonthlyPeriodsStartAtTheFirstRow) {
  TDoubleObject d = dailyRows(day(2001, 1, 15), day(2001, 4, 14), {[](double) { return 1.0; }});
  TFieldList f = fieldsFor({{5, TAggreg::sum}});
  TDataTransformer t;
  t.setDateTimeSet(true);
  t.initAggregation(TInterval::months, 1);
  ASSERT_EQ(t.summarise(d, f, day(2001, 1, 15), day(2001, 4, 14)), 3);
  EXPECT_EQ(d.asDouble(0, 0), day(2001, 1, 15));
  EXPECT_EQ(d.asDouble(0, 1), day(2001, 2, 15));
  EXPECT_EQ(d.asDouble(0, 2), day(2001, 3, 15));
  // 15 Jan - 14 Feb: 31 days; 15 Feb - 14 Mar: 28; 15 Mar - 14 Apr: 31.
  EXPECT_EQ(d.asDouble(1, 0), 31);
  EXPECT_EQ(d.asDouble(1, 1), 28);
  EXPECT_EQ(d.asDouble(1, 2), 31);
}

// Months with no rows still get a period, and its cells are MISSING_VALUE.
TEST(Transform, AGapGivesAPeriodOfMissingValues) {
  // January and April rows only: February and March have no rows.
  TDoubleObject d;
  d.setLength(3, 4);
  const double dates[] = {day(2001, 1, 1), day(2001, 1, 2), day(2001, 4, 1), day(2001, 4, 2)};
  for (std::size_t r = 0; r < 4; ++r) {
    d.setValue(0, r, dates[r]);
    d.setValue(1, r, 2.0);
    d.setValue(2, r, MISSING_VALUE);
  }
  TFieldList f = fieldsFor({{5, TAggreg::sum}, {5, TAggreg::countof}});
  TDataTransformer t;
  t.setDateTimeSet(true);
  t.initAggregation(TInterval::months, 1);
  ASSERT_EQ(t.summarise(d, f, dates[0], dates[3]), 4);
  const double starts[] = {day(2001, 1, 1), day(2001, 2, 1), day(2001, 3, 1), day(2001, 4, 1)};
  const double sums[] = {4, MISSING_VALUE, MISSING_VALUE, 4};
  for (std::size_t p = 0; p < 4; ++p) {
    EXPECT_EQ(d.asDouble(0, p), starts[p]) << p;
    EXPECT_EQ(d.asDouble(1, p), sums[p]) << p;
  }
  // A column whose rows are all missing: count 0 where rows exist, missing in the gap.
  EXPECT_EQ(d.asDouble(2, 0), 0);
  EXPECT_EQ(d.asDouble(2, 1), MISSING_VALUE);
}

// One ten-day period covers all five rows. none keeps the first value; the other kinds skip
// missing values. Average: 14 / 4 = 3.5. Median of 1, 2, 4, 7: (2 + 4) / 2 = 3. Standard
// deviation: squared deviations from 3.5 are 6.25 + 0.25 + 2.25 + 12.25 = 21, and 21 / (4 − 1) =
// 7.
TEST(Transform, AggregationKinds) {
  // One period over 1, missing, 4, 2, 7.
  const double vals[] = {1, MISSING_VALUE, 4, 2, 7};
  struct Case {
    TAggreg a;
    double expected;
  } cases[] =
      {
          {TAggreg::none, 1},         {TAggreg::sum, 14}, {TAggreg::average, 3.5},
          {TAggreg::countof, 4},      {TAggreg::maxm, 7}, {TAggreg::minm, 1},
          {TAggreg::stddev, 2.64575},  // sqrt(7): sample deviation of 1, 4, 2, 7
          {TAggreg::median, 3},
      };
  for (const Case& c : cases) {
    TDoubleObject d;
    d.setLength(2, 5);
    for (std::size_t r = 0; r < 5; ++r) {
      d.setValue(0, r, day(2001, 1, 1) + static_cast<double>(r));
      d.setValue(1, r, vals[r]);
    }
    TFieldList f = fieldsFor({{5, c.a}});
    TDataTransformer t;
    t.setDateTimeSet(true);
    t.initAggregation(TInterval::days, 10);
    ASSERT_EQ(t.summarise(d, f, day(2001, 1, 1), day(2001, 1, 5)), 1);
    EXPECT_DOUBLE_EQ(d.asDouble(1, 0), c.expected) << static_cast<int>(c.a);
  }
}

// medianOf skips missing values and averages the middle two of an even count: {missing, 3, 9}
// gives 6. An empty or all-missing input gives MISSING_VALUE.
TEST(Transform, ExactMedian) {
  struct Case {
    std::vector<double> v;
    double m;
  } cases[] = {{{1, 2, 2, 2, 3, 3}, 2},
               {{1, 1, 1, 10}, 1},
               {{1, 2, 3, 4}, 2.5},
               {{1, 5, 6}, 5},
               {{7}, 7},
               {{MISSING_VALUE, 3, 9}, 6},
               {{}, MISSING_VALUE},
               {{MISSING_VALUE}, MISSING_VALUE}};
  for (const Case& c : cases) EXPECT_EQ(medianOf(c.v), c.m);
}

// adjustAggregTypes gives type code 6 to the fields aggregated by average (type 3) or stddev (type
// 2). A field with no decimal places set gets 2, one already set keeps its own, and the sum field
// keeps type 3.
TEST(Transform, IntegerAverageBecomesADouble) {
  TFieldList f = fieldsFor({{3, TAggreg::average}, {2, TAggreg::stddev}, {3, TAggreg::sum}});
  f[2]->decplaces = 4;
  adjustAggregTypes(f);
  EXPECT_EQ(f[1]->typeCode, 6);
  EXPECT_EQ(f[1]->decplaces, 2);
  EXPECT_EQ(f[2]->typeCode, 6);
  EXPECT_EQ(f[2]->decplaces, 4);  // set places stay
  EXPECT_EQ(f[3]->typeCode, 3);
}

// countof on a type 8 field counts the rows equal to 1: days 1 to 4 give 3. Days 5 and 6 give 0,
// not missing. Afterwards the field has type 4 and sum aggregation.
TEST(Transform, CountOfABooleanCountsTheTrueRows) {
  // Flags 1, 0, 1, 1 then 0, 0: the first period of four days shows 3.
  TDoubleObject d;
  const double flags[] = {1, 0, 1, 1, 0, 0};
  d.setLength(2, 6);
  for (std::size_t r = 0; r < 6; ++r) {
    d.setValue(0, r, day(2001, 1, 1) + static_cast<double>(r));
    d.setValue(1, r, flags[r]);
  }
  TFieldList f = fieldsFor({{8, TAggreg::countof}});
  TDataTransformer t;
  t.setDateTimeSet(true);
  t.initAggregation(TInterval::days, 4);
  ASSERT_EQ(t.summarise(d, f, day(2001, 1, 1), day(2001, 1, 6)), 2);
  EXPECT_EQ(d.asDouble(1, 0), 3);
  EXPECT_EQ(d.asDouble(1, 1), 0);
  EXPECT_EQ(f[1]->typeCode, 4);
  EXPECT_EQ(f[1]->aggreg, TAggreg::sum);
}

// Each case sets a row spacing and a period length. For example, mins with count 10 puts rows 60 ×
// r seconds apart, so each ten-minute period holds ten rows. The test checks that the returned
// count matches the rows left in d. It also checks that the ones add up to the input row count.
TEST(Transform, SubDayStepsNeverWritePastTheBuffer) {
  // Steps whose counts would drift if computed in fractions of days.
  struct Case {
    TInterval interval;
    int count;
    long long stepSecs;
    int rows;
  } cases[] = {{TInterval::hours, 1, 3600, 24 * 400},
               {TInterval::mins, 10, 600, 5000},
               {TInterval::secs, 7, 7, 3000},
               {TInterval::hours, 3, 3600, 2000}};
  for (const Case& c : cases) {
    TDoubleObject d;
    d.setLength(2, c.rows);
    const double first = day(2003, 3, 30);
    for (int r = 0; r < c.rows; ++r) {
      // Integer division happens before the conversion to days, so every row time is a whole
      // number of seconds.
      const long long secs = (r * c.stepSecs) / c.count;
      d.setValue(0, static_cast<std::size_t>(r), first + static_cast<double>(secs) / 86400.0);
      d.setValue(1, static_cast<std::size_t>(r), 1.0);
    }
    TFieldList f = fieldsFor({{5, TAggreg::sum}});
    TDataTransformer t;
    t.setDateTimeSet(true);
    t.initAggregation(c.interval, c.count);
    const double last = d.asDouble(0, static_cast<std::size_t>(c.rows - 1));
    const int n = t.summarise(d, f, first, last);
    ASSERT_GT(n, 0);
    EXPECT_EQ(static_cast<std::size_t>(n), d.y());
    double total = 0;
    for (std::size_t p = 0; p < d.y(); ++p)
      if (!d.isMissing(1, p)) total += d.asDouble(1, p);
    EXPECT_EQ(total, c.rows) << "every row in exactly one period";
  }
}

// periodCount includes the period holding the last time. Hourly from 1 Jan 0:00 to 2 Jan 0:00
// gives 25. Thirty-one days in weeks gives 5. A last time before the first gives 0.
TEST(Transform, PeriodCount) {
  struct Case {
    TInterval i;
    int count;
    double first, last;
    int n;
  } cases[] = {
      {TInterval::months, 1, day(2001, 1, 15), day(2001, 4, 14), 3},
      {TInterval::years, 1, day(2000, 11, 1), day(2005, 3, 31), 5},
      {TInterval::days, 7, day(2001, 1, 1), day(2001, 1, 31), 5},
      {TInterval::hours, 1, day(2001, 1, 1), day(2001, 1, 2), 25},
      {TInterval::days, 1, day(2001, 1, 2), day(2001, 1, 1), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(periodCount(c.i, c.count, c.first, c.last), c.n);
  // Calendar months clip the day.
  EXPECT_EQ(incrementTime(TInterval::months, 1, day(2001, 1, 31)), day(2001, 2, 28));
  EXPECT_EQ(incrementTime(TInterval::years, 1, day(2004, 2, 29)), day(2005, 2, 28));
  EXPECT_EQ(incrementTime(TInterval::hours, 2, day(2001, 1, 1, 23)), day(2001, 1, 2, 1));
}

// summarise throws TransformError when the end date is before the start date.
TEST(Transform, EndBeforeStartIsRefused) {
  TDoubleObject d = dailyRows(day(2001, 1, 1), day(2001, 1, 3), {[](double) { return 1.0; }});
  TFieldList f = fieldsFor({{}});
  TDataTransformer t;
  t.setDateTimeSet(true);
  try {
    t.summarise(d, f, day(2001, 1, 3), day(2001, 1, 2));
    FAIL() << "no error";
  } catch (const TransformError& e) {
    EXPECT_STREQ(e.what(), "End date cannot be earlier than start date");
  }
}

// Without setDateTimeSet(true), summarise ignores the aggregation set and returns the rows as
// read, and aggregatePeriods returns 0.
TEST(Transform, WithoutDateTimeNothingIsAggregated) {
  TDoubleObject d = dailyRows(day(2001, 1, 1), day(2001, 1, 3), {[](double) { return 1.0; }});
  TFieldList f = fieldsFor({{}});
  TDataTransformer t;
  t.initAggregation(TInterval::months, 1);
  EXPECT_EQ(t.summarise(d, f, day(2001, 1, 1), day(2001, 1, 3)), 3);  // the rows as read
  EXPECT_EQ(d.y(), 3u);
  EXPECT_EQ(d.asDouble(0, 2), day(2001, 1, 3));
  EXPECT_EQ(t.aggregatePeriods(d, f, 3), 0);
}

// Daily value: year * 1000 + day of the month, so every cell says where it came from.
double marker(double t) {
  // The value is year × 1000 + month × 10, plus 1 on the first of a month. For example, 1 March
  // 2001 gives 2001031 and 28 February 2001 gives 2001020.
  const TCivilTime c = decodeDateTime(t);
  return c.year * 1000.0 + c.month * 10.0 + (c.day == 1 ? 1 : 0);
}

// 30 + 31 + 31 + 29 + 31 = 152 days from November to March, counting 29 February. Output dates are
// mapped into the reference season starting November 1967, which includes 29 February 1968. The
// leap-day row index is 30 + 31 + 31 + 28 = 120.
TEST(Transform, WrappedSeasonOverFiveYears) {
  // 1 November 2000 to 31 March 2005: five seasons of 152 reference days.
  TDoubleObject d = dailyRows(day(2000, 11, 1), day(2005, 3, 31), {[](double) { return 1.0; }});
  TFieldList f = fieldsFor({{5, TAggreg::sum}});
  TDataTransformer t;
  t.setDateTimeSet(true);
  t.initTransform(TTransform::ltAverage, TInterval::years, 0, {});
  t.initAggregation(TInterval::days, 1);
  const int n = t.summarise(d, f, day(2000, 11, 1), day(2005, 3, 31));
  ASSERT_EQ(n, 152);
  EXPECT_EQ(d.asDouble(0, 0), day(1967, 11, 1));
  EXPECT_EQ(d.asDouble(0, 151), day(1968, 3, 31));
  // 29 February 1968: only the season 2003/2004 has that day, so its average is 1; the
  // others gave a row of missing values, which does not count.
  const std::size_t feb29 =
      static_cast<std::size_t>(std::lround(day(1968, 2, 29) - day(1967, 11, 1)));
  EXPECT_EQ(d.asDouble(0, feb29), day(1968, 2, 29));
  EXPECT_EQ(d.asDouble(1, feb29), 1.0);
  EXPECT_EQ(d.asDouble(1, 0), 1.0);
}

TEST(Transform, SeasonsWithoutLeapDayGetAMissingRow) {
  // Data for the season of 2000/2001 only (no 29 February): the window still has 152 rows
  // and the inserted day has a missing value.
  TDoubleObject d = dailyRows(day(2000, 11, 1), day(2001, 3, 31), {marker});
  // none keeps each day's own marker, so every output row shows which input day it came from.
  TFieldList f = fieldsFor({{5, TAggreg::none}});
  TDataTransformer t;
  t.setDateTimeSet(true);
  t.initTransform(TTransform::avOver, TInterval::years, 0, {});
  t.initAggregation(TInterval::days, 1);
  ASSERT_EQ(t.summarise(d, f, day(2000, 11, 1), day(2001, 3, 31)), 152);
  const std::size_t feb29 =
      static_cast<std::size_t>(std::lround(day(1968, 2, 29) - day(1967, 11, 1)));
  // The days either side of the inserted row hold 2001's 28 February and 1 March.
  EXPECT_EQ(d.asDouble(1, feb29), MISSING_VALUE);
  EXPECT_EQ(d.asDouble(1, feb29 + 1), marker(day(2001, 3, 1)));
  EXPECT_EQ(d.asDouble(1, feb29 - 1), marker(day(2001, 2, 28)));
}

// datafor with a yearly period: in a year without 29 February, a season that starts on that day
// starts on 1 March instead. The same transformer is reused for the second call without calling
// the init functions again.
TEST(Transform, SeasonFromLeapDayStartsOnFirstMarchInOtherYears) {
  // Season 29 February - 31 March, 2003 to 2004: 2003 has no 29 February.
  TDoubleObject d = dailyRows(day(2003, 1, 1), day(2004, 12, 31), {marker});
  TFieldList f = fieldsFor({{5, TAggreg::none}});
  TDataTransformer t;
  t.setDateTimeSet(true);
  t.initTransform(TTransform::datafor, TInterval::years, 0, {});
  t.initAggregation(TInterval::years, 1);
  // The window starts in 2004, so the 2003 rows give no period.
  ASSERT_EQ(t.summarise(d, f, day(2004, 2, 29), day(2004, 3, 31)), 1);  // one year: 2004
  EXPECT_EQ(d.asDouble(0, 0), day(2004, 2, 29));

  // From 29 February 2000 to 31 March 2001: in 2001 the season starts on 1 March.
  TDoubleObject d2 = dailyRows(day(2000, 1, 1), day(2001, 12, 31), {marker});
  TFieldList f2 = fieldsFor({{5, TAggreg::none}});
  ASSERT_EQ(t.summarise(d2, f2, day(2000, 2, 29), day(2001, 3, 31)), 2);
  EXPECT_EQ(d2.asDouble(0, 0), day(2000, 2, 29));
  EXPECT_EQ(d2.asDouble(1, 0), marker(day(2000, 2, 29)));
  EXPECT_EQ(d2.asDouble(0, 1), day(2001, 3, 1));
  EXPECT_EQ(d2.asDouble(1, 1), marker(day(2001, 3, 1)));
}

TEST(Transform, Percentiles) {
  // Yearly values 1 to 5 on 1 January 2001 to 2005, one row a day otherwise missing.
  TDoubleObject d = dailyRows(day(2001, 1, 1), day(2005, 12, 31), {[](double t) {
                                const TCivilTime c = decodeDateTime(t);
                                return c.month == 1 && c.day == 1 ? c.year - 2000.0 : MISSING_VALUE;
                              }});
  TFieldList f = fieldsFor({{5, TAggreg::sum, "Rain"}});
  TDataTransformer t;
  t.setDateTimeSet(true);
  t.initTransform(TTransform::pctile, TInterval::years, 0, {0.1, 0.5, 0.9, 0, 0});
  t.initAggregation(TInterval::years, 1);
  ASSERT_EQ(t.summarise(d, f, day(2001, 1, 1), day(2005, 12, 31)), 1);
  ASSERT_EQ(d.x(), 4u);
  EXPECT_DOUBLE_EQ(d.asDouble(1, 0), 1.4);
  EXPECT_DOUBLE_EQ(d.asDouble(2, 0), 3);
  EXPECT_DOUBLE_EQ(d.asDouble(3, 0), 4.6);
  ASSERT_EQ(f[1]->fieldHeadings.size(), 3u);
  EXPECT_EQ(f[1]->fieldHeadings[0], "Rain (10%)");
  EXPECT_EQ(f[1]->fieldHeadings[1], "Rain (50%)");
  EXPECT_EQ(f[1]->fieldHeadings[2], "Rain (90%)");
}

// sortValues puts MISSING_VALUE last, and percentileOf ignores it, so p = 1 gives 5. A p outside 0
// to 1 gives MISSING_VALUE. percentileLabel writes the percentage without a leading zero.
TEST(Transform, PercentileOfSortedValues) {
  std::vector<double> v = {5, MISSING_VALUE, 1, 3, 2, 4};
  sortValues(v);
  EXPECT_EQ(v.back(), MISSING_VALUE);
  struct Case {
    double p, r;
  } cases[] = {{0.1, 1.4},           {0.5, 3}, {0.9, 4.6}, {1, 5}, {0, 1}, {1.5, MISSING_VALUE},
               {-0.1, MISSING_VALUE}};
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(percentileOf(v, c.p), c.r) << c.p;
  EXPECT_EQ(percentileOf({MISSING_VALUE}, 0.5), MISSING_VALUE);
  EXPECT_EQ(percentileLabel(0.1), "10%");
  EXPECT_EQ(percentileLabel(0.125), "12.5%");
  EXPECT_EQ(percentileLabel(0.005), ".5%");
}

// niceBinWidth(3, 9, 5) returns 2 and widens hi from 9 to 13, giving edges 3 to 13 in six rows.
// Each bin takes values from its lower edge up to the next edge: 3 and 4 give 2 / 4 = 0.5, while 7
// and 9 give 0.25 each. The date field's index becomes -1.
TEST(Transform, ProbabilityDensity) {
  // Yearly values 3, 4, 7, 9 (the sum of a year with one non-missing day).
  const double yearly[] = {3, 4, 7, 9};
  TDoubleObject d =
      dailyRows(day(2001, 1, 1), day(2004, 12, 31), {[&](double t) {
                  const TCivilTime c = decodeDateTime(t);
                  return c.month == 6 && c.day == 1 ? yearly[c.year - 2001] : MISSING_VALUE;
                }});
  TFieldList f = fieldsFor({{5, TAggreg::sum, "Rain"}});
  TDataTransformer t;
  t.setDateTimeSet(true);
  t.initTransform(TTransform::pdf, TInterval::years, 0, {});
  t.initAggregation(TInterval::years, 1);
  ASSERT_EQ(t.summarise(d, f, day(2001, 1, 1), day(2004, 12, 31)), 6);
  const double edges[] = {3, 5, 7, 9, 11, 13};
  const double probs[] = {0.5, 0, 0.25, 0.25, 0, 0};
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_DOUBLE_EQ(d.asDouble(1, i), edges[i]) << i;
    EXPECT_DOUBLE_EQ(d.asDouble(2, i), probs[i]) << i;
  }
  EXPECT_EQ(f[0]->fieldIndex, -1);
  EXPECT_EQ(f[1]->fieldHeadings, (std::vector<std::string>{"Rain", "Prob."}));
  double lo = 3, hi = 9;
  EXPECT_DOUBLE_EQ(niceBinWidth(lo, hi, 5), 2);
  EXPECT_DOUBLE_EQ(hi, 13);
}

// One row per year. Values are sorted ascending, each with the fraction of values at or above it:
// (4 − j) / 4. The probability column comes before the value column.
TEST(Transform, CumulativeDistribution) {
  const double yearly[] = {7, 3, 9, 4};
  TDoubleObject d =
      dailyRows(day(2001, 1, 1), day(2004, 12, 31), {[&](double t) {
                  const TCivilTime c = decodeDateTime(t);
                  return c.month == 6 && c.day == 1 ? yearly[c.year - 2001] : MISSING_VALUE;
                }});
  TFieldList f = fieldsFor({{5, TAggreg::sum, "Rain"}});
  TDataTransformer t;
  t.setDateTimeSet(true);
  t.initTransform(TTransform::cdf, TInterval::years, 0, {});
  t.initAggregation(TInterval::years, 1);
  ASSERT_EQ(t.summarise(d, f, day(2001, 1, 1), day(2004, 12, 31)), 4);
  ASSERT_EQ(d.x(), 3u);
  const double prob[] = {1, 0.75, 0.5, 0.25};
  const double sorted[] = {3, 4, 7, 9};
  for (std::size_t j = 0; j < 4; ++j) {
    EXPECT_DOUBLE_EQ(d.asDouble(1, j), prob[j]);
    EXPECT_DOUBLE_EQ(d.asDouble(2, j), sorted[j]);
  }
  EXPECT_EQ(f[1]->fieldHeadings, (std::vector<std::string>{"Prob.", "Rain"}));
}

// Each calendar month's averages are 1 in 2001 and 3 in 2002. The sample deviation is sqrt(((1 −
// 2)² + (3 − 2)²) / 1) = sqrt(2), and there is one row per month.
TEST(Transform, LongTermStdDev) {
  // Two years of daily values: 1 in 2001, 3 in 2002: per day the deviation is sqrt(2).
  TDoubleObject d =
      dailyRows(day(2001, 1, 1), day(2002, 12, 31),
                {[](double t) { return decodeDateTime(t).year == 2001 ? 1.0 : 3.0; }});
  TFieldList f = fieldsFor({{5, TAggreg::average}});
  TDataTransformer t;
  t.setDateTimeSet(true);
  t.initTransform(TTransform::sd, TInterval::years, 0, {});
  t.initAggregation(TInterval::months, 1);
  ASSERT_EQ(t.summarise(d, f, day(2001, 1, 1), day(2002, 12, 31)), 12);
  for (std::size_t i = 0; i < 12; ++i) EXPECT_DOUBLE_EQ(d.asDouble(1, i), 1.41421) << i;
}

// Two rows dated 1 January, at midnight and at noon, make a seasonal transform throw.
TEST(Transform, SeasonalTransformsNeedOneRowPerDay) {
  TDoubleObject d;
  d.setLength(2, 3);
  const double dates[] = {day(2001, 1, 1), day(2001, 1, 1, 12), day(2001, 1, 2)};
  for (std::size_t r = 0; r < 3; ++r) {
    d.setValue(0, r, dates[r]);
    d.setValue(1, r, 1);
  }
  TFieldList f = fieldsFor({{}});
  TDataTransformer t;
  t.setDateTimeSet(true);
  t.initTransform(TTransform::ltAverage, TInterval::years, 0, {});
  t.initAggregation(TInterval::days, 1);
  try {
    t.summarise(d, f, dates[0], dates[2]);
    FAIL() << "no error";
  } catch (const TransformError& e) {
    EXPECT_STREQ(e.what(), "Seasonal transforms need one row per day");
  }
}

// A field with three headings becomes three fields, each with its heading as fieldDescr and
// subfieldIndex 1 to 3. A single-heading field keeps subfieldIndex 0. The date field plus four
// data fields gives 5.
TEST(Transform, ExpandSubfields) {
  TFieldList f = fieldsFor({{5, TAggreg::sum, "A"}, {5, TAggreg::sum, "B"}});
  f[1]->fieldHeadings = {"a1", "a2", "a3"};
  expandSubfields(f);
  ASSERT_EQ(f.size(), 5u);
  const char* descr[] = {"a1", "a2", "a3", "B"};
  const int sub[] = {1, 2, 3, 0};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(f[i + 1]->fieldDescr, descr[i]);
    EXPECT_EQ(f[i + 1]->subfieldIndex, sub[i]);
    EXPECT_EQ(f[i + 1]->fieldHeadings.size(), 1u);
  }
}

}  // namespace
}  // namespace vdn
