// The Simulation Results window's summary panel without a window: which period fields each
// transform shows, how the period carries over when the transform changes, the interval a
// transform reports at, and the date format, title and description of the sections written.
#pragma once

#include "core/stddate.h"
#include "reports/defs.h"
#include "reports/resultsbuild.h"

#include <string>
#include <utility>

namespace vdn {

// What the panel shows and enables for a transform.
struct TSummaryPanels {
  bool years = false;        // from and to year
  bool percentiles = false;  // the five percentile fields
  bool fullDates = false;    // from and to day, month and year
  bool dayMonth = false;     // from and to day and month
  bool interval = false;     // time interval and its unit
  bool style = true;         // chart style and custom colours
};
TSummaryPanels summaryPanels(TTransform t);

// Transforms that report one value a year over a run of years.
bool yearlyTransform(TTransform t);

// Which period fields a change of transform sets.
enum class TPeriodCarry { none, toDayMonth, toFullDates };
// Leaving the simple transform: the full dates give the day-month fields and, when the new
// transform shows years, the years. Coming back to it: day and month with the years give the
// full dates, the end moved a year on where it would come before the start.
TPeriodCarry carryPeriod(TTransform from, TTransform to, TResultsPeriod& p);

// A section's texts for the transform; an empty date format or title leaves the section's own.
struct TSectionTexts {
  std::string dateFormat;
  std::string title;
  std::string descr;
};
// The dates a simple table or chart names in its heading: the report period, narrowed to the
// database's own data (first to last) where they overlap, so that data ending before the
// period's end is not said to run to it. Other transforms, and data outside the period, keep
// the period.
std::pair<TPackedDate, TPackedDate> headingDates(TTransform t, TPackedDate start, TPackedDate end,
                                                 TPackedDate dataFirst, TPackedDate dataLast);

// start and end are the report period, periodText its text as periodText() gives it.
TSectionTexts tableTexts(TTransform t, TPackedDate start, TPackedDate end,
                         const std::string& periodText);
TSectionTexts chartTexts(TTransform t, TPackedDate start, TPackedDate end,
                         const std::string& periodText);

}  // namespace vdn
