/*
 * Converts a report section's stored settings to and from the values its settings panel shows.
 * showSection reads a TGReport section into TSectionControls: it resets them, applies
 * applyTransformChange, then works out the period type from the stored events and offset codes.
 * saveSectionSettings writes the controls back, encoding both offsets before the first write. The
 * section's date format is set last, from the transform and the interval just stored. An offset is
 * stored as one signed integer: the count times a unit factor, negated for "before".
 */
#include "reports/sectioncodec.h"

#include "core/stddate.h"
#include "core/stdstrng.h"

#include <cmath>
#include <cstdlib>
#include <stdexcept>

namespace vdn {

namespace {

// A day count takes the lowest three digits (at most 366). Months take the next two (at most 99,
// so at most 99000). Years take the digits from 100000 up. Example: 3 months before encodes as
// -3000.
constexpr int DAY_FACTOR = 1;
constexpr int MONTH_FACTOR = 1000;
constexpr int YEAR_FACTOR = 100000;

const std::array<std::string_view, 3> OffsetUnitNames = {"Days", "Months", "Years"};

// Indexed by the transform's integer value, so the order must follow TTransform's enumerators.
const std::array<std::string_view, TRANSFORM_COUNT> TransformHints = {
    "Basic linear output",
    "Average over the processing period",
    "Average over a period",
    "Percentile output",
    "Use a date range within each year in a period",
    "Use a date range within each year over whole period",
    "Probability density function",
    "Cumulative density function",
    "Std deviation over the processing period"};

// Fills the first three percentile slots wherever the stored value is zero.
constexpr std::array<double, 3> DEFAULT_PERCENTILES = {0.1, 0.5, 0.9};

// The period events the designer offers; any other stored event shows the first.
int listedEvent(int ev) { return (ev == 1 || ev == 2) ? ev : 1; }

bool isPercentile(TTransform t) { return t == TTransform::pctile; }

}  // namespace

const std::array<std::string_view, 3> ChartWidthNames = {"Normal", "Wide", "Extra Wide"};

// Years share the 366 limit with days.
int maxOffsetCount(TOffsetUnit unit) { return unit == TOffsetUnit::months ? 99 : 366; }

int encodeOffset(const TEventOffset& offset) {
  const int maxCount = maxOffsetCount(offset.unit);
  // The count is checked before any multiplication, so a bad count never produces a code.
  if (offset.count < 0 || offset.count > maxCount) {
    throw std::out_of_range("Offset count " + std::to_string(offset.count) + " " +
                            std::string(OffsetUnitNames[static_cast<std::size_t>(offset.unit)]) +
                            " is outside 0 to " + std::to_string(maxCount));
  }
  int factor = DAY_FACTOR;
  if (offset.unit == TOffsetUnit::months) factor = MONTH_FACTOR;
  if (offset.unit == TOffsetUnit::years) factor = YEAR_FACTOR;
  const int code = offset.count * factor;
  return offset.direction == TOffsetDirection::before ? -code : code;
}

TEventOffset decodeOffset(int code, TOffsetUnit previousUnit) {
  TEventOffset out;
  out.unit = previousUnit;
  // Widened first: the magnitude of the most negative code does not fit an int.
  const long long c = std::llabs(static_cast<long long>(code));
  // Units are tested from the lowest digits up, so only one unit is read. Example: -200000 gives 0
  // and 0 in the day and month digits, so it reads as 2 years before. A mixed code such as 1005
  // reads as 5 days.
  if (c % 1000 >= 1) {
    out.count = static_cast<int>(c % 1000);
    out.unit = TOffsetUnit::days;
  } else if ((c / 1000) % 100 > 0) {
    out.count = static_cast<int>((c / 1000) % 100);
    out.unit = TOffsetUnit::months;
  } else if (c / 100000 > 0) {
    out.count = static_cast<int>(c / 100000);
    out.unit = TOffsetUnit::years;
  }
  out.direction = code < 0 ? TOffsetDirection::before : TOffsetDirection::after;
  return out;
}

std::vector<TTransform> transformChoices(TSectionType kind) {
  using T = TTransform;
  // A summary section offers only three transforms; other kinds offer seven.
  if (kind == TSectionType::secSummary) return {T::ltAverage, T::pctile, T::sd};
  return {T::simple, T::ltAverage, T::pctile, T::dataover, T::pdf, T::cdf, T::sd};
}

TTransform transformFromText(std::string_view text) {
  // Never tests the last name; any text that matches none of the names it tests falls through to
  // sd.
  for (int i = 0; i < TRANSFORM_COUNT - 1; ++i) {
    if (sameTextIgnoringCase(text, TransformNames[static_cast<std::size_t>(i)]))
      return static_cast<TTransform>(i);
  }
  return TTransform::sd;
}

std::string_view transformHint(TTransform t) {
  return TransformHints[static_cast<std::size_t>(t)];
}

bool transformFixesInterval(TTransform t) {
  return t == TTransform::datafor || t == TTransform::dataover || t == TTransform::pdf ||
         t == TTransform::cdf;
}

std::string dateFormatFor(TTransform t, TInterval interval) {
  // The averaging transforms show no year. With a yearly interval they have nothing to show per
  // point, hence "-".
  switch (t) {
    case TTransform::ltAverage:
    case TTransform::avOver:
    case TTransform::pctile:
    case TTransform::sd:
      if (interval == TInterval::months) return "MMM";
      if (interval == TInterval::years) return "-";
      return "d MMM";
    default:
      break;
  }
  // Other transforms: yearly transforms and yearly intervals show the year only, monthly intervals
  // show month and year, and anything else shows a full date.
  if (t == TTransform::datafor || t == TTransform::dataover || interval == TInterval::years)
    return "yyyy";
  if (interval == TInterval::months) return "MMM yyyy";
  return "d-m-yyyy";
}

// Any width other than 650 or 850 reads as Normal. Likewise, any choice other than 1 or 2 writes
// 450.
int chartWidthChoice(int width) {
  if (width == 650) return 1;
  if (width == 850) return 2;
  return 0;
}

int chartWidthValue(int choice) {
  if (choice == 1) return 650;
  if (choice == 2) return 850;
  return 450;
}

void applyTransformChange(TSectionType kind, const TPercentileArray& storedPctiles,
                          TSectionControls& c) {
  const TTransform t = transformFromText(c.transformText);
  // These transforms always run in whole single years, matching the hidden interval controls.
  if (transformFixesInterval(t)) {
    c.intervalCount = 1;
    c.interval = TInterval::years;
  }
  if (t == TTransform::simple) c.periodType = TPeriodType::dates;
  // A non-percentile transform hides the percentile fields and returns without touching their
  // values.
  if (!isPercentile(t)) {
    c.percentilesShown = 0;
    return;
  }
  c.percentiles = storedPctiles;
  for (std::size_t i = 0; i < DEFAULT_PERCENTILES.size(); ++i) {
    if (c.percentiles[i] == 0.0) c.percentiles[i] = DEFAULT_PERCENTILES[i];
  }
  // A summary section offers one percentile field, so slots 2 onward are cleared.
  if (kind == TSectionType::secSummary) {
    c.percentilesShown = 1;
    for (std::size_t i = 1; i < c.percentiles.size(); ++i) c.percentiles[i] = 0.0;
  } else {
    c.percentilesShown = 5;
  }
}

bool showSection(const TGReport& report, int sectID, bool useIteration, TSectionControls& c) {
  TReportSection s;
  if (!report.getReportSection(sectID, s)) return false;
  const TSectionType kind = s.section_kind;
  // Resets every field so that nothing from the previously shown section carries over.
  c = TSectionControls{};
  c.heading = s.title;
  c.subHeading = s.descr;
  c.text = s.text;
  // A loop section has no transform, period or interval, so those fields keep their defaults.
  if (kind != TSectionType::secLoop) {
    c.transformText = std::string(TransformNames[static_cast<std::size_t>(s.transform)]);
    c.fromDate = s.start;
    c.toDate = s.finish;
    c.interval = kind == TSectionType::secSummary ? TInterval::years : s.interval;
    c.intervalCount = s.intervalCount;
    // Runs before the period type is worked out, so a simple transform ends on dates while the
    // others are overridden below.
    applyTransformChange(kind, s.pctileArray, c);
    if (s.transform != TTransform::simple) {
      // No start event means a date period. A start event alone is one event with the start
      // offset. Different events, or two non-zero offsets, mean two events. Otherwise it is one
      // event with whichever offset is non-zero, which is how saveSectionSettings stores a single
      // offset.
      if (s.startEvent < 1) {
        c.periodType = TPeriodType::dates;
      } else if (s.finishEvent < 1) {
        c.periodType = TPeriodType::oneEvent;
        c.event1 = listedEvent(s.startEvent);
        c.offset1 = decodeOffset(s.startOffsetCode);
      } else if (s.startEvent != s.finishEvent ||
                 (s.startOffsetCode != 0 && s.finishOffsetCode != 0)) {
        c.periodType = TPeriodType::twoEvents;
        c.event1 = listedEvent(s.startEvent);
        c.offset1 = decodeOffset(s.startOffsetCode);
        c.event2 = listedEvent(s.finishEvent);
        c.offset2 = decodeOffset(s.finishOffsetCode);
      } else {
        c.periodType = TPeriodType::oneEvent;
        c.event1 = listedEvent(s.startEvent);
        c.offset1 = decodeOffset(s.finishOffsetCode != 0 ? s.finishOffsetCode : s.startOffsetCode);
      }
    }
  }
  c.provAll = s.provAll;
  c.gridLines = s.gridLines;
  c.gridVertLines = s.gridVertLines;
  c.zeroYOrigin = s.zeroYOrigin;
  c.matchScale = s.matchScale;
  c.aggCaption = s.aggCaption;
  c.chartWidth = chartWidthChoice(s.width);
  c.columns = s.columns;
  c.summaryRowUseKey = s.summaryRowUseKey;
  c.tableDataByColumn = s.tableDataByColumn;
  const int parent = report.getSectionParentID(sectID);
  const bool chart = kind == TSectionType::secChart;
  // The provider box shows only for a top-level chart when iterating; the match-scale box only for
  // a chart directly under a loop section.
  c.provAllShown = chart && useIteration && parent == 0;
  c.matchScaleShown = chart && useIteration && parent > 0 &&
                      report.getSectionType(parent) == TSectionType::secLoop;
  return true;
}

void saveSectionSettings(TGReport& report, int sectID, const TSectionControls& c) {
  // An unknown section ID writes nothing.
  if (!report.getReportSection(sectID)) return;
  const TSectionType kind = report.getSectionType(sectID);
  report.setSectionDescr(sectID, c.subHeading);
  report.setSectionTitle(sectID, c.heading);
  TInterval interval = c.interval;
  if (kind != TSectionType::secLoop) {
    const TTransform t = transformFromText(c.transformText);
    int count = c.intervalCount;
    // Hidden interval controls read "1" and "Years"; a summary table's list is fixed at years.
    if (transformFixesInterval(t)) {
      count = 1;
      interval = TInterval::years;
    }
    if (kind == TSectionType::secSummary) interval = TInterval::years;
    // A simple transform always saves a date period, whatever the period control holds.
    const TPeriodType period = t == TTransform::simple ? TPeriodType::dates : c.periodType;
    // Encoded before anything is written, so an offset out of range leaves the section whole.
    const int code1 = period == TPeriodType::dates ? 0 : encodeOffset(c.offset1);
    const int code2 = period == TPeriodType::twoEvents ? encodeOffset(c.offset2) : 0;
    report.setSectionTransform(sectID, t);
    // Clears both events and offsets and sets the full-year dates (year 0) first, so values from
    // another period type do not remain.
    report.setSectionStartEvent(sectID, 0);
    report.setSectionFinishEvent(sectID, 0);
    report.setSectionStartOffset(sectID, 0);
    report.setSectionFinishOffset(sectID, 0);
    report.setSectionStartDate(sectID, packDate(1, 1, 0));
    report.setSectionFinishDate(sectID, packDate(31, 12, 0));
    if (period == TPeriodType::dates) {
      report.setSectionStartDate(sectID, packDate(packedDay(c.fromDate), packedMonth(c.fromDate), 0));
      report.setSectionFinishDate(sectID, packDate(packedDay(c.toDate), packedMonth(c.toDate), 0));
    } else if (period == TPeriodType::twoEvents) {
      report.setSectionFinishEvent(sectID, c.event2);
      report.setSectionFinishOffset(sectID, code2);
      report.setSectionStartEvent(sectID, c.event1);
      report.setSectionStartOffset(sectID, code1);
    } else {
      report.setSectionStartEvent(sectID, c.event1);
      report.setSectionFinishEvent(sectID, c.event1);
      // With one event, an "after" offset is stored as the finish offset and a "before" offset as
      // the start offset. showSection's last branch reads it back as a single offset.
      if (c.offset1.direction == TOffsetDirection::after)
        report.setSectionFinishOffset(sectID, code1);
      else
        report.setSectionStartOffset(sectID, code1);
    }
    report.setSectionDateTime(sectID, true);
    report.setSectionInterval(sectID, interval);
    report.setSectionIntervalCount(sectID, count);
    if (isPercentile(t)) {
      // Always stores five percentiles; a summary section writes zero into slots 2 to 5.
      report.setSectionPctileCount(sectID, 5);
      for (int i = 1; i <= 5; ++i) {
        double v = c.percentiles[static_cast<std::size_t>(i - 1)];
        if (kind == TSectionType::secSummary && i > 1) v = 0.0;
        report.setSectionPctile(sectID, i, v);
      }
    }
  }
  switch (kind) {
    case TSectionType::secSummary:
      report.setSectionSummRowUseKey(sectID, c.summaryRowUseKey);
      report.setSectionTableDataByColumn(sectID, c.tableDataByColumn);
      break;
    case TSectionType::secLoop:
      report.setSectionColumns(sectID, c.columns);
      break;
    case TSectionType::secText:
    case TSectionType::secDataText:
      report.setSectionText(sectID, c.text);
      break;
    default:
      break;
  }
  // A checked box that is not shown is saved as false.
  report.setSectionProvAll(sectID, c.provAllShown && c.provAll);
  report.setSectionMatchScale(sectID, c.matchScaleShown && c.matchScale);
  report.setSectionShowGrid(sectID, c.gridLines);
  report.setSectionShowVGrid(sectID, c.gridVertLines);
  report.setSectionZeroYOrigin(sectID, c.zeroYOrigin);
  report.setSectionAggCaption(sectID, c.aggCaption);
  report.setSectionWidth(sectID, chartWidthValue(c.chartWidth));
  // Reads the interval back from the report, so the format follows the value just stored.
  if (kind != TSectionType::secLoop)
    report.setSectionDateFormat(sectID, dateFormatFor(transformFromText(c.transformText),
                                                      report.getSectionInterval(sectID)));
}

}  // namespace vdn
