// The enumerations of report definitions (transform, interval, aggregation, chart series
// style) with their display names, and the constants of report tables. The farm-system report
// definitions, the designer and the results side all use these.
#pragma once

#include "core/colours.h"

#include <array>
#include <string_view>

namespace vdn {

enum class TTransform : int {
  simple = 0,
  ltAverage,
  avOver,
  pctile,
  datafor,
  dataover,
  pdf,
  cdf,
  sd
};
enum class TInterval : int { years = 0, months, days, hours, mins, secs };
enum class TAggreg : int { none = 0, sum, average, countof, maxm, minm, stddev, median };
enum class TSeriesStyle : int {
  line = 0,
  fastline,
  bar,
  horizBar,
  area,
  point,
  pie,
  arrow,
  bubble,
  gantt,
  shape,
  box
};

inline constexpr int TRANSFORM_COUNT = 9;
inline constexpr int INTERVAL_COUNT = 6;
inline constexpr int AGGREG_COUNT = 8;
inline constexpr int SERIES_STYLE_COUNT = 12;

// Display names, indexed by the enumerated value: what choice lists show.
extern const std::array<std::string_view, TRANSFORM_COUNT> TransformNames;
extern const std::array<std::string_view, INTERVAL_COUNT> IntervalNames;
extern const std::array<std::string_view, AGGREG_COUNT> AggregNames;
extern const std::array<std::string_view, SERIES_STYLE_COUNT> SeriesStyleNames;

// The display name, or an empty text for a value out of range.
std::string_view transformName(TTransform t);
std::string_view intervalName(TInterval i);
std::string_view aggregName(TAggreg a);

// Percentiles of a percentile transform.
using TPercentileArray = std::array<double, 5>;

// A series colour that leaves the choice to the chart.
inline constexpr TColour kAutoColour = 0x20000000;

// Heading of the date column of report tables.
inline constexpr const char* DATE_COLUMN_NAME =
    "&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;Date&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;";
// Shown for a value that is not available.
inline constexpr const char* MISSING_TEXT = "n/a";

}  // namespace vdn
