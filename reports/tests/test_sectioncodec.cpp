/*
 * Tests the codec that packs an event offset (count, unit, direction) into one signed integer, and
 * the functions that fill a report section's settings panel and save it back. The offset tests fix
 * the code layout: the day count as is, months times 1000, years times 100000, negative for
 * "before". The section tests build a TGReport in a fixture, then pass TSectionControls through
 * saveSectionSettings and showSection. They check what is stored, what is shown again, and which
 * boxes are visible for top-level sections and for sections nested in a loop.
 */
#include "reports/sectioncodec.h"

#include "core/stddate.h"

#include <gtest/gtest.h>

#include <climits>
#include <stdexcept>

namespace vdn {
namespace {

using U = TOffsetUnit;
using D = TOffsetDirection;

// Encodes and decodes every count the panel allows and expects the same offset back. The last
// three checks fix the upper bounds: 366 for days and years, 99 for months, which matches the two
// digits that decoding gives to months.
TEST(OffsetCode, EveryAllowedCountRoundTrips) {
  for (U unit : {U::days, U::months, U::years}) {
    for (D dir : {D::before, D::after}) {
      for (int n = 1; n <= maxOffsetCount(unit); ++n) {
        const TEventOffset off{n, unit, dir};
        const TEventOffset back = decodeOffset(encodeOffset(off));
        ASSERT_EQ(back, off) << n << " unit " << static_cast<int>(unit);
      }
    }
  }
  EXPECT_EQ(maxOffsetCount(U::days), 366);
  EXPECT_EQ(maxOffsetCount(U::months), 99);
  EXPECT_EQ(maxOffsetCount(U::years), 366);
}

// A zero count encodes to 0 whatever the unit and direction, so both are lost. decodeOffset's
// second argument supplies the unit, and the direction read back is after.
TEST(OffsetCode, ZeroCountReadsAsAfterInTheUnitShown) {
  for (U unit : {U::days, U::months, U::years}) {
    const int code = encodeOffset({0, unit, D::before});
    EXPECT_EQ(code, 0);
    EXPECT_EQ(decodeOffset(code, unit), (TEventOffset{0, unit, D::after}));
  }
}

// For example, 3 years before is -(3 × 100000) = -300000, and 2 months after is 2 × 1000 = 2000.
TEST(OffsetCode, Encoding) {
  const struct {
    TEventOffset off;
    int code;
  } cases[] = {
      {{10, U::days, D::before}, -10},   {{2, U::months, D::after}, 2000},
      {{3, U::years, D::before}, -300000}, {{99, U::months, D::before}, -99000},
      {{366, U::years, D::after}, 36600000},
  };
  for (const auto& c : cases) EXPECT_EQ(encodeOffset(c.off), c.code);
}

// Counts above the unit's maximum, and negative counts, throw std::out_of_range. The message names
// the count, the unit and the allowed range.
TEST(OffsetCode, CountsOutsideTheControlsAreRefused) {
  const TEventOffset bad[] = {{100, U::months, D::after}, {150, U::months, D::before},
                              {367, U::days, D::after},   {367, U::years, D::after},
                              {-1, U::days, D::after}};
  for (const auto& off : bad) EXPECT_THROW(encodeOffset(off), std::out_of_range) << off.count;
  try {
    encodeOffset({150, U::months, D::after});
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "Offset count 150 Months is outside 0 to 99");
  }
}

// Decoding works on the absolute value. If the last three digits are not zero they are a day count
// and the higher digits are ignored: 1234567 gives 567 days. Otherwise the next two digits are
// months: 150000 gives 150 mod 100 = 50 months. Otherwise the rest are years: -1200000 gives 12
// years before.
TEST(OffsetCode, StoredCodesDecode) {
  const struct {
    int code;
    TEventOffset want;
  } cases[] = {
      {-300000, {3, U::years, D::before}},
      {2000, {2, U::months, D::after}},
      {-10, {10, U::days, D::before}},
      {150000, {50, U::months, D::after}},  // days first, then two digits of months
      {100500, {500, U::days, D::after}},
      {1234567, {567, U::days, D::after}},
      {-1200000, {12, U::years, D::before}},
  };
  for (const auto& c : cases) EXPECT_EQ(decodeOffset(c.code), c.want) << c.code;
  // INT_MIN has no positive counterpart in int. The decoder still reports "before", with the low
  // three digits of 2147483648 as the count.
  const TEventOffset extreme = decodeOffset(INT_MIN);
  EXPECT_EQ(extreme.direction, D::before);
  EXPECT_EQ(extreme.count, 648);  // 2147483648 mod 1000
}

// Summary sections offer three transforms; chart and table sections offer seven. transformFromText
// ignores case, both spellings of standard deviation give sd, and empty text also gives sd.
TEST(Transforms, ChoicesTextsAndHints) {
  using T = TTransform;
  EXPECT_EQ(transformChoices(TSectionType::secSummary),
            (std::vector<T>{T::ltAverage, T::pctile, T::sd}));
  for (TSectionType k : {TSectionType::secChart, TSectionType::secTable}) {
    EXPECT_EQ(transformChoices(k),
              (std::vector<T>{T::simple, T::ltAverage, T::pctile, T::dataover, T::pdf, T::cdf,
                              T::sd}));
  }
  const struct {
    const char* text;
    T want;
  } cases[] = {{"Simple", T::simple},        {"long term average", T::ltAverage},
               {"AVERAGE OVER", T::avOver},   {"Data For", T::datafor},
               {"cdf", T::cdf},              {"Long Term Std Dev", T::sd},
               {"Std Dev", T::sd},           {"", T::sd}};
  for (const auto& c : cases) EXPECT_EQ(transformFromText(c.text), c.want) << c.text;
  EXPECT_EQ(transformHint(T::simple), "Basic linear output");
  EXPECT_EQ(transformHint(T::dataover), "Use a date range within each year over whole period");
  EXPECT_EQ(transformHint(T::sd), "Std deviation over the processing period");
}

// Per the table, ltAverage, pctile, sd and avOver give "MMM" for months, "-" for years and "d MMM"
// for days or hours. datafor and dataover give "yyyy". simple, pdf and cdf give "yyyy", "MMM yyyy"
// or "d-m-yyyy" by interval.
TEST(Transforms, DateFormatRule) {
  using T = TTransform;
  using I = TInterval;
  const struct {
    T t;
    I i;
    const char* fmt;
  } cases[] = {
      {T::ltAverage, I::months, "MMM"},   {T::ltAverage, I::years, "-"},
      {T::pctile, I::days, "d MMM"},      {T::sd, I::hours, "d MMM"},
      {T::avOver, I::months, "MMM"},      {T::datafor, I::days, "yyyy"},
      {T::dataover, I::months, "yyyy"},   {T::simple, I::years, "yyyy"},
      {T::pdf, I::years, "yyyy"},         {T::simple, I::months, "MMM yyyy"},
      {T::cdf, I::months, "MMM yyyy"},    {T::simple, I::days, "d-m-yyyy"},
      {T::simple, I::secs, "d-m-yyyy"},
  };
  for (const auto& c : cases) EXPECT_EQ(dateFormatFor(c.t, c.i), c.fmt);
}

// chartWidthChoice maps a stored width to a list index and chartWidthValue maps it back. A width
// not in the list, such as 500 or 0, falls to choice 0, so it is saved again as 450.
TEST(ChartWidth, ListAndStoredWidth) {
  const struct {
    int width;
    int choice;
    int saved;
  } cases[] = {{500, 0, 450}, {450, 0, 450}, {0, 0, 450}, {650, 1, 650}, {850, 2, 850}};
  for (const auto& c : cases) {
    EXPECT_EQ(chartWidthChoice(c.width), c.choice) << c.width;
    EXPECT_EQ(chartWidthValue(chartWidthChoice(c.width)), c.saved) << c.width;
  }
  EXPECT_EQ(ChartWidthNames[0], "Normal");
}

// The fixture holds four sections. inner is a chart whose parent is the loop section; it shows
// which boxes appear only inside a loop.
struct SectionFixture : ::testing::Test {
  TGReport r;
  int chart = 0;
  int summary = 0;
  int loop = 0;
  int inner = 0;
  // The sections are added in SetUp, so each test starts from a fresh report and uses the ids
  // returned by addDisplaySection.
  void SetUp() override {
    chart = r.addDisplaySection(TSectionType::secChart, 0);
    summary = r.addDisplaySection(TSectionType::secSummary, 0);
    loop = r.addDisplaySection(TSectionType::secLoop, 0);
    inner = r.addDisplaySection(TSectionType::secChart, loop);
  }
  // An unknown id only marks the test failed (EXPECT, not ASSERT) and returns a
  // default-constructed section.
  TReportSection read(int id) {
    TReportSection s;
    EXPECT_TRUE(r.getReportSection(id, s));
    return s;
  }
};

// Data For overrides the interval and count entered (5 days becomes 1 year). It also sets the
// format to "yyyy" and sets dateTimeSequence.
TEST_F(SectionFixture, DataForChartSavesOneYearInterval) {
  TSectionControls c;
  c.transformText = "Data For";
  c.interval = TInterval::days;
  c.intervalCount = 5;
  saveSectionSettings(r, chart, c);
  const TReportSection s = read(chart);
  EXPECT_EQ(s.transform, TTransform::datafor);
  EXPECT_EQ(s.intervalCount, 1);
  EXPECT_EQ(s.interval, TInterval::years);
  EXPECT_EQ(s.dateFormat, "yyyy");
  EXPECT_TRUE(s.dateTimeSequence);
}

TEST_F(SectionFixture, LongTermAverageMonthly) {
  TSectionControls c;
  c.transformText = "Long Term Average";
  c.interval = TInterval::months;
  saveSectionSettings(r, chart, c);
  EXPECT_EQ(read(chart).dateFormat, "MMM");
}

// Shown as a summary, only the first stored percentile is kept, the count shown is 1 and the
// interval is years. Saving then writes zeros to positions 2 to 5.
TEST_F(SectionFixture, PercentileSummaryKeepsOnePercentile) {
  r.setSectionTransform(summary, TTransform::pctile);
  r.setSectionPctileCount(summary, 5);
  const double stored[] = {0.2, 0.4, 0.6, 0.8, 0.95};
  for (int i = 1; i <= 5; ++i) r.setSectionPctile(summary, i, stored[i - 1]);
  TSectionControls c;
  ASSERT_TRUE(showSection(r, summary, true, c));
  EXPECT_EQ(c.percentilesShown, 1);
  EXPECT_EQ(c.percentiles, (TPercentileArray{0.2, 0, 0, 0, 0}));
  EXPECT_EQ(c.interval, TInterval::years);
  saveSectionSettings(r, summary, c);
  EXPECT_EQ(read(summary).pctileArray, (TPercentileArray{0.2, 0, 0, 0, 0}));
  // A chart shows all five, and the first three fall back to 10, 50 and 90 per cent.
  r.setSectionTransform(chart, TTransform::pctile);
  r.setSectionPctileCount(chart, 5);
  r.setSectionPctile(chart, 2, 0.75);
  r.setSectionPctile(chart, 5, 0.99);
  ASSERT_TRUE(showSection(r, chart, true, c));
  EXPECT_EQ(c.percentilesShown, 5);
  // Position 4 was never set and stays 0, while position 5 keeps the stored 0.99.
  EXPECT_EQ(c.percentiles, (TPercentileArray{0.1, 0.75, 0.9, 0, 0.99}));
}

// With one event, both start and finish use event1. An offset before goes to the start code with
// finish 0; an offset after goes to the finish code with start 0. For example, 2 months after on
// event 2 gives 2/0 and 2/2000. With two events, each pair is stored as entered.
TEST_F(SectionFixture, EventPeriodsStoreTheirCodes) {
  const struct {
    TPeriodType type;
    int ev1;
    TEventOffset off1;
    int ev2;
    TEventOffset off2;
    int startEvent, startCode, finishEvent, finishCode;
  } cases[] = {
      {TPeriodType::oneEvent, 1, {10, U::days, D::before}, 1, {}, 1, -10, 1, 0},
      {TPeriodType::oneEvent, 2, {2, U::months, D::after}, 1, {}, 2, 0, 2, 2000},
      {TPeriodType::twoEvents, 1, {1, U::years, D::after}, 2, {3, U::days, D::before}, 1,
       100000, 2, -3},
      {TPeriodType::twoEvents, 1, {5, U::days, D::after}, 1, {7, U::days, D::after}, 1, 5, 1, 7},
  };
  for (const auto& c : cases) {
    TSectionControls in;
    in.transformText = "Long Term Average";
    in.periodType = c.type;
    in.event1 = c.ev1;
    in.offset1 = c.off1;
    in.event2 = c.ev2;
    in.offset2 = c.off2;
    saveSectionSettings(r, chart, in);
    const TReportSection s = read(chart);
    EXPECT_EQ(s.startEvent, c.startEvent);
    EXPECT_EQ(s.startOffsetCode, c.startCode);
    EXPECT_EQ(s.finishEvent, c.finishEvent);
    EXPECT_EQ(s.finishOffsetCode, c.finishCode);
    // Shown again, the panel reads what was entered.
    TSectionControls out;
    ASSERT_TRUE(showSection(r, chart, true, out));
    EXPECT_EQ(out.periodType, c.type);
    EXPECT_EQ(out.event1, c.ev1);
    EXPECT_EQ(out.offset1, c.off1);
    // With one event only event1 and offset1 carry the entry, so the second pair is not compared.
    if (c.type == TPeriodType::twoEvents) {
      EXPECT_EQ(out.event2, c.ev2);
      EXPECT_EQ(out.offset2, c.off2);
    }
  }
}

// Saving checks each offset the period uses before writing anything, so the XML snapshot is
// unchanged after the throw. The bad copy also changes the transform, so a partial write would
// change the snapshot.
TEST_F(SectionFixture, OffsetOutOfRangeLeavesTheSectionAsItWas) {
  TSectionControls good;
  good.transformText = "Long Term Average";
  good.periodType = TPeriodType::twoEvents;
  good.offset1 = {3, U::days, D::before};
  good.event2 = 2;
  good.offset2 = {4, U::months, D::after};
  saveSectionSettings(r, chart, good);
  const std::string before = r.saveToXML(false);
  for (TPeriodType type : {TPeriodType::oneEvent, TPeriodType::twoEvents}) {
    TSectionControls bad = good;
    bad.transformText = "Percentile";
    bad.periodType = type;
    (type == TPeriodType::oneEvent ? bad.offset1 : bad.offset2) = {150, U::months, D::after};
    EXPECT_THROW(saveSectionSettings(r, chart, bad), std::out_of_range);
    EXPECT_EQ(r.saveToXML(false), before);
  }
  // An offset that a "Dates" period does not use is not checked.
  TSectionControls dates = good;
  dates.periodType = TPeriodType::dates;
  dates.offset1 = {150, U::months, D::after};
  EXPECT_NO_THROW(saveSectionSettings(r, chart, dates));
}

// Reading back: start event 0 means Dates. A start code with finish 0 is read as after (15 gives
// 15 days after). A zero start with a finish code takes the offset from the finish. Event 5, not
// in the list, is shown as 1. Both codes 0 give 0 days after.
TEST_F(SectionFixture, StoredPeriodsShow) {
  const struct {
    int startEvent, startCode, finishEvent, finishCode;
    TPeriodType type;
    int ev1;
    TEventOffset off1;
  } cases[] = {
      {1, -300000, 1, 0, TPeriodType::oneEvent, 1, {3, U::years, D::before}},
      {0, 0, 0, 0, TPeriodType::dates, 1, {}},
      {2, 15, 0, 0, TPeriodType::oneEvent, 2, {15, U::days, D::after}},
      {5, 0, 5, 3000, TPeriodType::oneEvent, 1, {3, U::months, D::after}},  // unlisted event
      {1, 0, 1, 0, TPeriodType::oneEvent, 1, {0, U::days, D::after}},
  };
  for (const auto& c : cases) {
    r.setSectionTransform(chart, TTransform::ltAverage);
    r.setSectionStartEvent(chart, c.startEvent);
    r.setSectionStartOffset(chart, c.startCode);
    r.setSectionFinishEvent(chart, c.finishEvent);
    r.setSectionFinishOffset(chart, c.finishCode);
    TSectionControls out;
    ASSERT_TRUE(showSection(r, chart, true, out));
    EXPECT_EQ(out.periodType, c.type) << c.startCode;
    if (c.type != TPeriodType::dates) {
      EXPECT_EQ(out.event1, c.ev1) << c.startCode;
      EXPECT_EQ(out.offset1, c.off1) << c.startCode;
    }
  }
  // "Simple" has no period type: always dates.
  r.setSectionTransform(chart, TTransform::simple);
  TSectionControls out;
  ASSERT_TRUE(showSection(r, chart, true, out));
  EXPECT_EQ(out.periodType, TPeriodType::dates);
}

// Simple ignores the period type entered. The stored dates drop the year (packDate with year 0)
// and both events are cleared.
TEST_F(SectionFixture, DatesKeepDayAndMonth) {
  TSectionControls c;
  c.transformText = "Simple";
  c.periodType = TPeriodType::oneEvent;  // hidden for Simple
  c.event1 = 2;
  c.fromDate = packDate(15, 3, 1990);
  c.toDate = packDate(20, 10, 1991);
  saveSectionSettings(r, chart, c);
  const TReportSection s = read(chart);
  EXPECT_EQ(s.start, packDate(15, 3, 0));
  EXPECT_EQ(s.finish, packDate(20, 10, 0));
  EXPECT_EQ(s.startEvent, 0);
  EXPECT_EQ(s.finishEvent, 0);
}

// A stored 500 is shown as "Normal" and saved as 450. A top-level chart shows provAll and hides
// matchScale, so a ticked but hidden matchScale is stored as false.
TEST_F(SectionFixture, ChartWidthAndProviderBoxes) {
  r.setSectionWidth(chart, 500);
  TSectionControls c;
  ASSERT_TRUE(showSection(r, chart, true, c));
  EXPECT_EQ(ChartWidthNames[static_cast<std::size_t>(c.chartWidth)], "Normal");
  EXPECT_TRUE(c.provAllShown);
  EXPECT_FALSE(c.matchScaleShown);
  c.provAll = true;
  c.matchScale = true;  // not shown: stored false
  saveSectionSettings(r, chart, c);
  TReportSection s = read(chart);
  EXPECT_EQ(s.width, 450);
  EXPECT_TRUE(s.provAll);
  EXPECT_FALSE(s.matchScale);

  // For a chart inside a loop the boxes swap: provAll is hidden, and matchScale is shown only when
  // the third argument is true. An unknown id makes showSection return false.
  ASSERT_TRUE(showSection(r, inner, true, c));
  EXPECT_FALSE(c.provAllShown);
  EXPECT_TRUE(c.matchScaleShown);
  ASSERT_TRUE(showSection(r, inner, false, c));
  EXPECT_FALSE(c.matchScaleShown) << "without iteration";
  EXPECT_FALSE(showSection(r, 99, true, c));
}

// A loop section keeps the heading as its title, plus the column count; the transform text is not
// applied.
TEST_F(SectionFixture, LoopStoresColumnsOnly) {
  TSectionControls c;
  c.heading = "Each treatment";
  c.columns = 3;
  c.transformText = "PDF";
  saveSectionSettings(r, loop, c);
  const TReportSection s = read(loop);
  EXPECT_EQ(s.columns, 3);
  EXPECT_EQ(s.title, "Each treatment");
  EXPECT_NE(s.transform, TTransform::pdf);
}

}  // namespace
}  // namespace vdn
