// The report designer's section settings as plain values: event offset codes, the period
// type, the transform choices and hints, the date-format rule and chart widths, and the
// reading and writing of a section's settings through those values.
#pragma once

#include "farmsystem/defs.h"
#include "farmsystem/greport.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace vdn {

enum class TOffsetUnit : int { days = 0, months, years };
enum class TOffsetDirection : int { before = 0, after };
enum class TPeriodType : int { dates = 0, oneEvent, twoEvents };

// The largest count each offset unit takes. Months stop at 99: the code keeps two digits
// of months.
int maxOffsetCount(TOffsetUnit unit);

struct TEventOffset {
  int count = 0;
  TOffsetUnit unit = TOffsetUnit::days;
  TOffsetDirection direction = TOffsetDirection::after;
  bool operator==(const TEventOffset&) const = default;
};

// Raises std::out_of_range naming the unit for a count outside 0..maxOffsetCount.
int encodeOffset(const TEventOffset& offset);
// A zero code reads as count 0 "After" in previousUnit.
TEventOffset decodeOffset(int code, TOffsetUnit previousUnit = TOffsetUnit::days);

// The transforms a section kind offers, in list order.
std::vector<TTransform> transformChoices(TSectionType kind);
// A transform from the list's text; any text that is not one of the first eight names is
// the standard deviation.
TTransform transformFromText(std::string_view text);
std::string_view transformHint(TTransform t);
// The transforms that report whole years only: interval count 1, interval "Years", both hidden.
bool transformFixesInterval(TTransform t);
std::string dateFormatFor(TTransform t, TInterval interval);

// Chart width list position (0 "Normal", 1 "Wide", 2 "Extra Wide") and the stored width.
int chartWidthChoice(int width);
int chartWidthValue(int choice);
extern const std::array<std::string_view, 3> ChartWidthNames;

// The values the settings panel shows for one section.
struct TSectionControls {
  std::string heading;     // title
  std::string subHeading;  // descr
  std::string transformText = "Simple";
  TPeriodType periodType = TPeriodType::dates;
  int fromDate = 0;  // packed, day and month only
  int toDate = 0;
  int event1 = 1;  // 1 "Start", 2 "End"
  TEventOffset offset1;
  int event2 = 1;
  TEventOffset offset2;
  TInterval interval = TInterval::days;
  int intervalCount = 1;
  TPercentileArray percentiles{};
  int percentilesShown = 0;
  bool provAll = false;
  bool provAllShown = false;
  bool matchScale = false;
  bool matchScaleShown = false;
  bool gridLines = false;
  bool gridVertLines = false;
  bool zeroYOrigin = false;
  bool aggCaption = false;
  int chartWidth = 0;  // list position
  int columns = 0;
  bool summaryRowUseKey = false;
  bool tableDataByColumn = false;
  std::string text;
  bool operator==(const TSectionControls&) const = default;
};

// What the panel shows for a section; false when there is no such section. useIteration
// decides the two provider boxes.
bool showSection(const TGReport& report, int sectID, bool useIteration, TSectionControls& c);
// The transform change: the interval, period type and percentile fields that follow from the
// transform (storedPctiles are the section's stored values).
void applyTransformChange(TSectionType kind, const TPercentileArray& storedPctiles,
                          TSectionControls& c);
// Writes the panel into the section (not its variables); nothing when there is no such section.
void saveSectionSettings(TGReport& report, int sectID, const TSectionControls& c);

}  // namespace vdn
