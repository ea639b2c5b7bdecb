/*
 * Checks TMetData, a series of values over daily, monthly or yearly dates, which can be periodic
 * so that each period repeats the same span of the year. The tests cover size and index arithmetic
 * for each date shape and statistics that accept up to a given fraction of missing values. They
 * also cover derived series (fixed intervals, running windows, cumulative sums and period
 * averages), packing to 16-bit integers, and cube roots. series builds daily data from 1 January
 * 2000, and M stands for a missing value.
 */
#include "metdata.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace vdn {
namespace {

// A daily series from 1 January 2000 holding the given values.
std::unique_ptr<TMetData> series(const std::vector<float>& v) {
  // The finish is n - 1 days after 1 January 2000, so the series has exactly n daily slots, which
  // is checked right away.
  auto m = std::make_unique<TMetData>(
      packDate(1, 1, 2000), shiftDate(packDate(1, 1, 2000), static_cast<int>(v.size()) - 1, 0, 0),
      false);
  EXPECT_EQ(m->ArraySize(), static_cast<int32_t>(v.size()));
  for (size_t i = 0; i < v.size(); ++i) m->SetValue(static_cast<int32_t>(i), v[i]);
  return m;
}

const float M = MetMissing;

TEST(MetData, SizesFollowTheShapeOfTheDates) {
  struct Case {
    const char* what;
    TPackedDate start, finish;
    bool periodic;
    int32_t periodSize, periods;
  } cases[] = {
      {"daily over two years", packDate(1, 1, 2000), packDate(31, 12, 2001), false, 731, 1},
      {"monthly", packDate(0, 3, 2000), packDate(0, 2, 2001), false, 12, 1},
      {"yearly", packDate(0, 0, 1990), packDate(0, 0, 1999), false, 10, 1},
      {"periodic days across the year end", packDate(1, 11, 2000), packDate(28, 2, 2002), true, 120,
       3},
      {"periodic whole years of days", packDate(1, 1, 2000), packDate(31, 12, 2002), true, 366, 3},
      {"periodic months across the year end", packDate(0, 11, 2000), packDate(0, 2, 2002), true, 4,
       3},
      {"periodic years", packDate(0, 0, 1990), packDate(0, 0, 1999), true, 1, 10},
      {"finish before start", packDate(2, 1, 2000), packDate(1, 1, 2000), false, 0, 0},
      {"start with a month, finish without", packDate(0, 3, 2000), packDate(0, 0, 2001), false, 0,
       0},
      {"invalid day", packDate(30, 2, 2000), packDate(1, 3, 2000), false, 0, 0},
      {"finish year before start year", packDate(1, 11, 2001), packDate(28, 2, 2000), true, 0, 0},
  };
  // A day of 0 marks monthly dates and a month of 0 yearly ones. Daily 2000 to 2001 gives 366 +
  // 365 = 731; a November-to-February season gives 30 + 31 + 31 + 28 = 120. Periodic spans from
  // 2000 to 2002 count three periods, one per year. Mixed shapes, a finish before the start, or 30
  // February give 0 and 0.
  for (const auto& c : cases) {
    EXPECT_EQ(TMetData::CalcPeriodSize(c.start, c.finish, c.periodic), c.periodSize) << c.what;
    EXPECT_EQ(TMetData::CalcNumberOfPeriods(c.start, c.finish, c.periodic), c.periods) << c.what;
    EXPECT_EQ(TMetData::CalcTotalSize(c.start, c.finish, c.periodic), c.periodSize * c.periods)
        << c.what;
  }
  EXPECT_FALSE(TMetData::CheckDateParams(packDate(0, 3, 2000), packDate(0, 0, 2001), false));
  // The constructor throws EArrayAllocationFail for a range with no slots.
  EXPECT_THROW(TMetData(packDate(2, 1, 2000), packDate(1, 1, 2000), false), EArrayAllocationFail);
}

TEST(MetData, DatesMapToIndices) {
  struct Case {
    const char* what;
    TPackedDate d, start, finish;
    bool periodic;
    int32_t index;
  } cases[] = {
      {"daily", packDate(1, 3, 2000), packDate(1, 1, 2000), packDate(31, 12, 2000), false, 60},
      {"monthly", packDate(0, 2, 2001), packDate(0, 3, 2000), packDate(0, 2, 2001), false, 11},
      {"yearly", packDate(0, 0, 1995), packDate(0, 0, 1990), packDate(0, 0, 1999), false, 5},
      {"periodic whole years, 1 March of a common year", packDate(1, 3, 2001), packDate(1, 1, 2000),
       packDate(31, 12, 2002), true, 366 + 60},
      {"periodic season, after the year end", packDate(5, 1, 2001), packDate(1, 11, 2000),
       packDate(28, 2, 2002), true, 65},
      {"periodic season, second period", packDate(2, 11, 2001), packDate(1, 11, 2000),
       packDate(28, 2, 2002), true, 121},
      {"periodic season, date outside it", packDate(1, 6, 2001), packDate(1, 11, 2000),
       packDate(28, 2, 2002), true, -1},
      {"periodic months", packDate(0, 1, 2002), packDate(0, 11, 2000), packDate(0, 2, 2002), true,
       6},
  };
  // 1 March 2000 is 31 + 29 = 60 days in. In whole periodic years, 1 March 2001 is period 1 (366)
  // plus 60, so the common year skips the leap-day slot. 5 January 2001 is 30 + 31 + 4 = 65 into
  // the season, and 2 November 2001 is 120 + 1. A June date falls outside the season and gives -1.
  // January 2002 is month 2 of the second 4-month period, so 4 + 2.
  for (const auto& c : cases)
    EXPECT_EQ(TMetData::CalcDateToIndex(c.d, c.start, c.finish, c.periodic), c.index) << c.what;
}

TEST(MetData, ToleranceIsTheLargestMissingFraction) {
  // Three of the ten values are missing, a fraction of 0.3. A tolerance of 0.25 or 0.29 gives
  // MetMissing; 0.3 or 0.5 uses the 7 present values, which sum to 39.
  auto m = series({1, 2, M, 4, M, 6, 7, M, 9, 10});
  EXPECT_EQ(m->Mean(0.25f), MetMissing);
  EXPECT_FLOAT_EQ(m->Mean(0.5f), 39.0f / 7.0f);
  EXPECT_FLOAT_EQ(m->Sum(0.3f), 39.0f);
  EXPECT_EQ(m->Sum(0.29f), MetMissing);
  EXPECT_EQ(series({M, M})->Mean(1.0f), MetMissing) << "nothing to average";
}

TEST(MetData, MediansAreExact) {
  struct Case {
    std::vector<float> values;
    float median;
  } cases[] = {
      {{1, 2, 3, 4}, 2.5f},    {{5, 1, 3}, 3.0f},
      {{1, 2, 2, 2}, 2.0f},    {{7, 7, 7, 7}, 7.0f},
      {{M, 9, M, 1, 5}, 5.0f}, {{42}, 42.0f},
      {{3, 3, 1, 1}, 2.0f},    {{-1e6f, 2, 2, 1e6f, 3}, 2.0f},
  };
  // Missing values are dropped before sorting, and an even count averages the middle two:
  // {1,2,3,4} gives 2.5 and {M,9,M,1,5} gives 5.
  for (const auto& c : cases) EXPECT_FLOAT_EQ(series(c.values)->Median(1.0f), c.median);
}

TEST(MetData, StandardDeviation) {
  auto m = series({2, 4, 4, 4, 5, 5, 7, 9});
  // The mean is 5 and the squared deviations sum to 32, divided by n - 1 = 7. A single present
  // value gives MetMissing.
  EXPECT_FLOAT_EQ(m->StdDev(), std::sqrt(32.0f / 7.0f));
  EXPECT_EQ(series({3, M})->StdDev(), MetMissing);
  EXPECT_THROW(m->BoundedStdDev(2, 2), EInvalidParam);
}

TEST(MetData, BadBoundsNameTheStatistic) {
  auto m = series({1, 2, 3});
  struct Case {
    int lower, upper;
  } bad[] = {{2, 1}, {-1, 1}, {0, 3}};
  // Each pair is refused: a lower bound above the upper, a negative lower bound, and an upper
  // bound of 3 past the last index, 2, of three values.
  for (const auto& b : bad) {
    try {
      m->BoundedMean(b.lower, b.upper, 1);
      FAIL();
    } catch (const EInvalidParam& e) {
      EXPECT_STREQ(e.what(), "MetData:BoundedMean:bounds");
    }
    EXPECT_THROW(m->BoundedSum(b.lower, b.upper, 1), EInvalidParam);
    EXPECT_THROW(m->BoundedMedian(b.lower, b.upper, 1), EInvalidParam);
    EXPECT_THROW(m->BoundedStdDev(b.lower, b.upper), EInvalidParam);
  }
  try {
    // A running window of 0 is refused, and so is a negative interval for ConsecMedian.
    m->RunningMean(0, 1);
    FAIL();
  } catch (const EInvalidParam& e) {
    EXPECT_STREQ(e.what(), "MetData:ConsecMean:interval");
  }
  EXPECT_THROW(m->ConsecMedian(-2, 1), EInvalidParam);
}

TEST(MetData, ConsecutiveIntervals) {
  TMetData year(packDate(1, 1, 2000), packDate(31, 12, 2000), false);
  for (int i = 0; i < year.ArraySize(); ++i) year.SetValue(i, static_cast<float>(i));
  // 366 days in 7-day intervals give 52 intervals, with the last two days left over. Interval 0
  // averages days 0 to 6 to 3, interval 51 averages 357 to 363 to 360, and interval 1 sums 7 to 13
  // to 70.
  auto weeks = year.ConsecMean(7, 0);
  EXPECT_EQ(weeks->ArraySize(), 52);
  EXPECT_FALSE(weeks->IsRegularData());
  EXPECT_FLOAT_EQ(weeks->GetValue(0), 3.0f);
  EXPECT_FLOAT_EQ(weeks->GetValue(51), 360.0f);
  auto totals = year.ConsecTotal(7, 0);
  EXPECT_FLOAT_EQ(totals->GetValue(1), 7.0f * 10.0f);

  auto m = series({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  // With wrap, the ten values give four 3-value intervals, the last taking 10, 1 and 2.
  m->SetAllowWrap(true);
  auto wrapped = m->ConsecTotal(3, 0);
  ASSERT_EQ(wrapped->ArraySize(), 4);
  EXPECT_FLOAT_EQ(wrapped->GetValue(3), 10.0f + 1.0f + 2.0f)
      << "the last interval wraps to the start";
}

TEST(MetData, RunningWindowsEndEarlierWithoutWrap) {
  auto m = series({1, 5, 2, 8, 3, 3, M, 9, 4, 6});
  // Without wrap, 10 values give 8 windows of 3, dated 1 to 8 January. The window 3, 3, M is one
  // third missing, within 0.4, so its mean is 3. A median with a missing value uses the other two,
  // so M, 9, 4 gives 6.5. With tolerance 0 the total for 3, M, 9 is MetMissing. With wrap there
  // are 10 windows, the last being 6, 1, 5.
  auto mean = m->RunningMean(3, 0.4f);
  ASSERT_EQ(mean->ArraySize(), 8);
  EXPECT_TRUE(mean->IsRegularData());
  EXPECT_EQ(mean->iFinishDate(), packDate(8, 1, 2000));
  EXPECT_FLOAT_EQ(mean->GetValue(0), 8.0f / 3.0f);
  EXPECT_FLOAT_EQ(mean->GetValue(4), 3.0f);
  auto median = m->RunningMedian(3, 0.4f);
  const float expected[] = {2, 5, 3, 3, 3, 6, 6.5f, 6};
  for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(median->GetValue(i), expected[i]) << i;
  EXPECT_EQ(m->RunningTotal(3, 0.0f)->GetValue(5), MetMissing);
  m->SetAllowWrap(true);
  EXPECT_EQ(m->RunningTotal(3, 0)->ArraySize(), 10);
  EXPECT_FLOAT_EQ(m->RunningTotal(3, 0)->GetValue(9), 6.0f + 1.0f + 5.0f);
}

TEST(MetData, CumulativeSeries) {
  auto m = series({1, 5, M, 3});
  // ThresholdSum(2) accumulates: 1 adds nothing, 5 adds 5, M adds nothing and 3 adds 3. The mean
  // of 1, 5 and 3 is 3, so deviations of -2, +2 and 0 accumulate, with the missing day adding 0.
  // The sample deviation is 2, so the normalised first value is -1. A flat series has deviation 0
  // and gives zeros.
  auto t = m->ThresholdSum(2);
  const float th[] = {0, 5, 5, 8};
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(t->GetValue(i), th[i]);
  auto d = m->SumDeviation();  // mean 3
  const float dev[] = {-2, 0, 0, 0};
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(d->GetValue(i), dev[i]);
  auto n = m->SumNormDeviation();
  EXPECT_FLOAT_EQ(n->GetValue(0), -2.0f / 2.0f);
  auto flat = series({4, 4, 4})->SumNormDeviation();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(flat->GetValue(i), 0.0f);
}

// Three whole years from 2000 (a leap year), periodic: 29 February only counts in 2000.
TEST(MetData, PeriodsAverageTheLeapDayOverLeapYearsOnly) {
  TMetData m(packDate(1, 1, 2000), packDate(31, 12, 2002), true);
  ASSERT_EQ(m.PeriodSize(), 366);
  for (int p = 0; p < 3; ++p)
    for (int i = 0; i < 366; ++i) m.SetValue(p * 366 + i, static_cast<float>(p + 1));
  m.SetValue(366 + 59, MetMissing);      // 29 February 2001
  m.SetValue(2 * 366 + 59, MetMissing);  // 29 February 2002
  // Slot 59 averages only 2000's value, 1, while slot 0 averages 1, 2 and 3 to 2. The averaged
  // period is dated in year 0.
  auto avg = m.AveragePeriods(0);
  ASSERT_EQ(avg->ArraySize(), 366);
  EXPECT_EQ(avg->iStartDate(), packDate(1, 1, 0));
  EXPECT_FLOAT_EQ(avg->GetValue(0), 2.0f);
  EXPECT_FLOAT_EQ(avg->GetValue(59), 1.0f);
  auto sums = m.SumDataForPeriods(0);
  ASSERT_EQ(sums->ArraySize(), 3);
  EXPECT_FLOAT_EQ(sums->GetValue(0), 366.0f);
  // Period 1 sums 365 days of 2 to 730, and its empty leap slot does not count as missing.
  EXPECT_FLOAT_EQ(sums->GetValue(1), 2.0f * 365) << "365 days are all a common year expects";
  EXPECT_FLOAT_EQ(m.AverageDataForPeriods(0)->GetValue(2), 3.0f);
  m.SetValue(0, MetMissing);
  // A missing 1 January in 2000 makes that period's sum missing.
  EXPECT_EQ(m.SumDataForPeriods(0)->GetValue(0), MetMissing);
}

TEST(MetData, PackedIntegersRoundTrip) {
  auto m = series({1.26f, -3.04f, M, MetMissing2, 0.25f, 2500.4f, 1e6f});
  // PackIntData(10) stores round(value × 10) in 16 bits. 1.26 gives 13, 0.25 gives 2.5 rounded to
  // the even 2, and 1e6 saturates at 32767. The two missing markers become 29999 and 29998.
  m->PackIntData(10);
  EXPECT_EQ(m->GetInt(0), 13);
  EXPECT_EQ(m->GetInt(2), 29999);
  EXPECT_EQ(m->GetInt(3), 29998);
  EXPECT_EQ(m->GetInt(4), 2) << "ties to even";
  EXPECT_EQ(m->GetInt(6), 32767) << "too large for 16 bits: saturated, not wrapped";
  // Unpacking divides by 10, so -3.04 comes back as -3.0 and 0.25 as 0.2.
  m->UnPackIntData(10);
  const float back[] = {1.3f, -3.0f, M, MetMissing2, 0.2f, 2500.4f};
  for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(m->GetValue(i), back[i]) << i;
}

TEST(MetData, CubeRootNeedsPositiveElements) {
  auto m = series({8, 27, 0.001f});
  m->CubeRootElements();
  EXPECT_NEAR(m->GetValue(0), 2.0f, 1e-5);
  EXPECT_NEAR(m->GetValue(1), 3.0f, 1e-5);
  EXPECT_NEAR(m->GetValue(2), 0.1f, 1e-6);
  // A zero or a missing value throws domain_error, while 0.001 has the cube root 0.1.
  EXPECT_THROW(series({1, 0})->CubeRootElements(), std::domain_error);
  EXPECT_THROW(series({M})->CubeRootElements(), std::domain_error);
}

}  // namespace
}  // namespace vdn
