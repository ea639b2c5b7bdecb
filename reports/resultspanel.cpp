/*
 * Builds, for each transform, what the results panel's summary shows and the texts its table and
 * chart sections use. summaryPanels decides which period fields are visible. carryPeriod also uses
 * it to decide whether years are copied into or read back from the year fields when the transform
 * moves to or from the simple one. headingDates narrows a simple report's heading to the data
 * actually held. tableTexts and chartTexts give each section's date format, title and description.
 * Dates are packed values; day-month values are packed with year 0.
 */
#include "reports/resultspanel.h"

#include <algorithm>

namespace vdn {

namespace {
using T = TTransform;

std::string dataForText(TPackedDate start, TPackedDate end) {
  return "Data for period <i>[" + formatPackedDate(start, "DD/MM/YYYY") + " to " +
         formatPackedDate(end, "DD/MM/YYYY") + "]</i>";
}

std::string simpleText(TPackedDate start, TPackedDate end) {
  return "<i>[" + formatPackedDate(start, "D mmm YYYY") + " - " +
         formatPackedDate(end, "D mmm YYYY") + "]</i>";
}

// Keeps day and month and sets the year to 0, the form the day-month fields hold.
TPackedDate dayMonth(TPackedDate d) { return packDate(packedDay(d), packedMonth(d), 0); }
}  // namespace

bool yearlyTransform(TTransform t) {
  return t == T::datafor || t == T::dataover || t == T::pdf || t == T::cdf;
}

TSummaryPanels summaryPanels(TTransform t) {
  TSummaryPanels p;
  // This set (avOver, datafor, pdf, cdf) is not the set yearlyTransform tests (which has dataover
  // instead of avOver).
  p.years = t == T::avOver || t == T::datafor || t == T::pdf || t == T::cdf;
  p.percentiles = t == T::pctile;
  p.fullDates = t == T::simple;
  // dayMonth is the exact complement of fullDates, so exactly one of the two date groups is shown.
  p.dayMonth = t != T::simple;
  p.interval = t == T::simple || t == T::ltAverage || t == T::avOver || t == T::pctile;
  p.style = t != T::pdf;
  return p;
}

TPeriodCarry carryPeriod(TTransform from, TTransform to, TResultsPeriod& p) {
  // Only a move into or out of the simple transform touches the period; a move between two other
  // transforms returns none and leaves every field as it was.
  if (from == T::simple && to != T::simple) {
    p.fromDM = dayMonth(p.fromDMY);
    p.toDM = dayMonth(p.toDMY);
    // The year fields are overwritten only when the new transform shows them; otherwise they keep
    // their earlier values.
    if (summaryPanels(to).years) {
      p.fromYear = packedYear(p.fromDMY);
      p.toYear = packedYear(p.toDMY);
    }
    return TPeriodCarry::toDayMonth;
  }
  if (to == T::simple && from != T::simple) {
    int fy = packedYear(p.fromDMY), ty = packedYear(p.toDMY);
    // When the old transform showed year fields, those years win over the years inside the old
    // full dates.
    if (summaryPanels(from).years) {
      fy = p.fromYear;
      ty = p.toYear;
    }
    const TPackedDate fdm = p.fromDM, tdm = p.toDM;
    const TPackedDate start = packDate(packedDay(fdm), packedMonth(fdm), fy);
    TPackedDate end = packDate(packedDay(tdm), packedMonth(tdm), ty);
    // The end is retried in the start year, then the year after. Example: 1 Jul to 30 Jun with fy
    // 2000 and ty 1999 gives 30/6/1999 and then 30/6/2000, both before 1/7/2000, so the end
    // becomes 30/6/2001.
    if (end < start) end = packDate(packedDay(tdm), packedMonth(tdm), fy);
    if (end < start) end = packDate(packedDay(tdm), packedMonth(tdm), fy + 1);
    p.fromDMY = start;
    p.toDMY = end;
    return TPeriodCarry::toFullDates;
  }
  return TPeriodCarry::none;
}

std::pair<TPackedDate, TPackedDate> headingDates(TTransform t, TPackedDate start, TPackedDate end,
                                                 TPackedDate dataFirst, TPackedDate dataLast) {
  // A zero first date or a reversed data range means no known data, so the period is kept.
  if (t != T::simple || dataFirst == 0 || dataLast < dataFirst) return {start, end};
  const TPackedDate from = std::max(start, dataFirst), to = std::min(end, dataLast);
  // Example: a period from 1/1/2000 to 31/12/2005 with data from 1/3/2001 to 30/6/2004 gives a
  // heading of 1/3/2001 to 30/6/2004.
  if (to < from) return {start, end};
  return {from, to};
}

TSectionTexts tableTexts(TTransform t, TPackedDate start, TPackedDate end,
                         const std::string& periodText) {
  // Every table title is empty, so a table always keeps its own title; the default branch covers
  // simple, sd and any other transform.
  switch (t) {
    case T::ltAverage:
    case T::avOver:
      return {"dd/mm", "", "Long term average " + periodText};
    case T::pctile:
      return {"dd/mm", "", "Percentile distribution " + periodText};
    case T::datafor:
    case T::dataover:
      return {"yyyy", "", dataForText(start, end)};
    case T::pdf:
      return {"", "", "PDF for period " + periodText};
    case T::cdf:
      return {"", "", "Probability of exceedance for period " + periodText};
    default:
      return {"dd/mm/yyyy", "", simpleText(start, end)};
  }
}

TSectionTexts chartTexts(TTransform t, TPackedDate start, TPackedDate end,
                         const std::string& periodText) {
  // Unlike tableTexts, every non-simple case supplies a chart title. The pdf description here
  // reads "PDF for", not "PDF for period".
  switch (t) {
    case T::ltAverage:
    case T::avOver:
      return {"dd/mm", "Long term average", "Long term average " + periodText};
    case T::pctile:
      return {"dd/mm", "Percentiles", "Percentile distribution " + periodText};
    case T::datafor:
    case T::dataover:
      return {"yyyy", "Data for period", dataForText(start, end)};
    case T::pdf:
      return {"", "PDF for period", "PDF for " + periodText};
    case T::cdf:
      return {"", "CDF for period", "Probability of exceedance for period " + periodText};
    default:
      return {"dd/mm/yyyy", "", simpleText(start, end)};
  }
}

}  // namespace vdn
