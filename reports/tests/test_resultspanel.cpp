// The results window's summary panel rules: fields shown per transform, the period carried
// between transforms, and the texts of the sections written.
#include "reports/resultspanel.h"

#include <gtest/gtest.h>

namespace vdn {
namespace {

using T = TTransform;

// Each row gives, for one transform, which panel parts show and whether the transform is yearly.
TEST(ResultsPanel, FieldsShownForEachTransform) {
  const struct {
    T t;
    bool years, pctiles, full, dayMonth, interval, style, yearly;
  } cases[] = {
      {T::simple, false, false, true, false, true, true, false},
      {T::ltAverage, false, false, false, true, true, true, false},
      {T::avOver, true, false, false, true, true, true, false},
      {T::pctile, false, true, false, true, true, true, false},
      {T::datafor, true, false, false, true, false, true, true},
      {T::dataover, false, false, false, true, false, true, true},
      {T::pdf, true, false, false, true, false, false, true},
      {T::cdf, true, false, false, true, false, true, true},
      {T::sd, false, false, false, true, false, true, false},
  };
  for (const auto& c : cases) {
    const TSummaryPanels p = summaryPanels(c.t);
    const int t = static_cast<int>(c.t);
    EXPECT_EQ(p.years, c.years) << t;
    EXPECT_EQ(p.percentiles, c.pctiles) << t;
    EXPECT_EQ(p.fullDates, c.full) << t;
    EXPECT_EQ(p.dayMonth, c.dayMonth) << t;
    EXPECT_EQ(p.interval, c.interval) << t;
    EXPECT_EQ(p.style, c.style) << t;
    EXPECT_EQ(yearlyTransform(c.t), c.yearly) << t;
  }
}

TEST(ResultsPanel, PeriodCarriedBetweenTransforms) {
  // Fields in order: from and to full dates, from and to day-month dates with year 0, then the
  // from and to years.
  const TResultsPeriod start{packDate(5, 5, 2001), packDate(6, 6, 2003), packDate(1, 11, 0),
                             packDate(31, 3, 0),   1990,                 1995};
  const struct {
    const char* what;
    T from, to;
    TResultsPeriod before;
    TPeriodCarry carry;
    TResultsPeriod after;
  } cases[] = {
      {"full dates give day and month", T::simple, T::ltAverage, start, TPeriodCarry::toDayMonth,
       {packDate(5, 5, 2001), packDate(6, 6, 2003), packDate(5, 5, 0), packDate(6, 6, 0), 1990,
        1995}},
      {"and the years where they show", T::simple, T::avOver, start, TPeriodCarry::toDayMonth,
       {packDate(5, 5, 2001), packDate(6, 6, 2003), packDate(5, 5, 0), packDate(6, 6, 0), 2001,
        2003}},
      {"between two other transforms nothing moves", T::ltAverage, T::pctile, start,
       TPeriodCarry::none, start},
      {"to the same transform nothing moves", T::simple, T::simple, start, TPeriodCarry::none,
       start},
      {"back from years: day and month with the years", T::avOver, T::simple,
       {packDate(5, 5, 2001), packDate(6, 6, 2003), packDate(1, 3, 0), packDate(30, 6, 0), 1990,
        1995},
       TPeriodCarry::toFullDates,
       {packDate(1, 3, 1990), packDate(30, 6, 1995), packDate(1, 3, 0), packDate(30, 6, 0), 1990,
        1995}},
      {"back without years: the full dates' years", T::ltAverage, T::simple, start,
       TPeriodCarry::toFullDates,
       {packDate(1, 11, 2001), packDate(31, 3, 2003), packDate(1, 11, 0), packDate(31, 3, 0),
        1990, 1995}},
      {"an end before the start moves to the start's year", T::pctile, T::simple,
       {packDate(1, 1, 2001), packDate(1, 1, 2000), packDate(1, 3, 0), packDate(1, 6, 0), 1990,
        1995},
       TPeriodCarry::toFullDates,
       {packDate(1, 3, 2001), packDate(1, 6, 2001), packDate(1, 3, 0), packDate(1, 6, 0), 1990,
        1995}},
      {"and on a year where it still comes first", T::cdf, T::simple,
       {packDate(1, 1, 2001), packDate(1, 1, 2001), packDate(1, 11, 0), packDate(31, 3, 0), 2001,
        2001},
       TPeriodCarry::toFullDates,
       {packDate(1, 11, 2001), packDate(31, 3, 2002), packDate(1, 11, 0), packDate(31, 3, 0),
        2001, 2001}},
  };
  for (const auto& c : cases) {
    TResultsPeriod p = c.before;
    EXPECT_EQ(carryPeriod(c.from, c.to, p), c.carry) << c.what;
    EXPECT_EQ(p.fromDMY, c.after.fromDMY) << c.what;
    EXPECT_EQ(p.toDMY, c.after.toDMY) << c.what;
    EXPECT_EQ(p.fromDM, c.after.fromDM) << c.what;
    EXPECT_EQ(p.toDM, c.after.toDM) << c.what;
    EXPECT_EQ(p.fromYear, c.after.fromYear) << c.what;
    EXPECT_EQ(p.toYear, c.after.toYear) << c.what;
  }
}

TEST(ResultsPanel, HeadingDatesAreTheDataOwnWithinThePeriod) {
  // jan1 to dec31 is the period passed to headingDates in each case below.
  const TPackedDate jan1 = packDate(1, 1, 1990), jan15 = packDate(15, 1, 1990),
                    dec31 = packDate(31, 12, 1990), mar1 = packDate(1, 3, 1990),
                    y2000 = packDate(1, 1, 2000), y2001 = packDate(1, 1, 2001);
  using P = std::pair<TPackedDate, TPackedDate>;
  const struct {
    T transform;
    TPackedDate dataFirst, dataLast;
    P heading;
  } cases[] = {
      {T::simple, jan1, jan15, {jan1, jan15}},     // ends early: its own last date
      {T::simple, mar1, dec31, {mar1, dec31}},     // starts late: its own first date
      {T::simple, jan1, dec31, {jan1, dec31}},     // the whole period
      {T::simple, y2000, y2001, {jan1, dec31}},    // outside the period: the period
      {T::simple, 0, 0, {jan1, dec31}},            // nothing read
      {T::datafor, jan1, jan15, {jan1, dec31}},    // other transforms name the period
      {T::ltAverage, jan1, jan15, {jan1, dec31}},
  };
  // Only simple narrows the heading to the data's own first and last dates within the period; data
  // outside the period, or nothing read (0, 0), gives the period itself.
  for (const auto& c : cases)
    EXPECT_EQ(headingDates(c.transform, jan1, dec31, c.dataFirst, c.dataLast), c.heading)
        << static_cast<int>(c.transform) << " " << c.dataFirst << "-" << c.dataLast;
}

TEST(ResultsPanel, SectionTextsForEachTransform) {
  const TPackedDate s = packDate(1, 2, 1990), e = packDate(31, 12, 1999);
  // Data-for descriptions give both dates as dd/mm/yyyy joined by "to".
  const std::string dataFor = "Data for period <i>[01/02/1990 to 31/12/1999]</i>";
  const std::string plain = "<i>[1 Feb 1990 - 31 Dec 1999]</i>";
  const struct {
    T t;
    TSectionTexts table, chart;
  } cases[] = {
      {T::simple, {"dd/mm/yyyy", "", plain}, {"dd/mm/yyyy", "", plain}},
      {T::ltAverage,
       {"dd/mm", "", "Long term average P"},
       {"dd/mm", "Long term average", "Long term average P"}},
      {T::avOver,
       {"dd/mm", "", "Long term average P"},
       {"dd/mm", "Long term average", "Long term average P"}},
      {T::pctile,
       {"dd/mm", "", "Percentile distribution P"},
       {"dd/mm", "Percentiles", "Percentile distribution P"}},
      {T::datafor, {"yyyy", "", dataFor}, {"yyyy", "Data for period", dataFor}},
      {T::dataover, {"yyyy", "", dataFor}, {"yyyy", "Data for period", dataFor}},
      {T::pdf, {"", "", "PDF for period P"}, {"", "PDF for period", "PDF for P"}},
      {T::cdf,
       {"", "", "Probability of exceedance for period P"},
       {"", "CDF for period", "Probability of exceedance for period P"}},
      {T::sd, {"dd/mm/yyyy", "", plain}, {"dd/mm/yyyy", "", plain}},
  };
  // Each transform gives a date format, a title and a description for tables and for charts; the
  // last argument, "P", is appended to the descriptions, and only charts carry a title here.
  for (const auto& c : cases) {
    const int t = static_cast<int>(c.t);
    const TSectionTexts table = tableTexts(c.t, s, e, "P");
    EXPECT_EQ(table.dateFormat, c.table.dateFormat) << t;
    EXPECT_EQ(table.title, c.table.title) << t;
    EXPECT_EQ(table.descr, c.table.descr) << t;
    const TSectionTexts chart = chartTexts(c.t, s, e, "P");
    EXPECT_EQ(chart.dateFormat, c.chart.dateFormat) << t;
    EXPECT_EQ(chart.title, c.chart.title) << t;
    EXPECT_EQ(chart.descr, c.chart.descr) << t;
  }
}

}  // namespace
}  // namespace vdn
