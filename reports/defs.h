// Shared definitions of the results side: the transform, interval, aggregation and series
// enumerations of report plans, percentiles, and the missing value with its texts.
#pragma once

#include <array>
#include <cstdint>
#include <string>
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

using TPercentileArray = std::array<double, 5>;

// A colour as 0x00BBGGRR; kAutoColour leaves the choice to the chart.
using TColour = std::uint32_t;
inline constexpr TColour kAutoColour = 0x20000000;

// The value of a cell without a value, and its texts.
inline constexpr double MISSING_VALUE = -3.33333E33;
inline constexpr const char* MISSING_TEXT = "n/a";
inline constexpr const char* MISSING_VALUE_TEXT = "-3.33333E33";
// Heading of the Date column in tables.
inline constexpr const char* DATE_COLUMN_NAME =
    "&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;Date&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;";

// Field indices of report columns besides attribute ids.
inline constexpr int DATE_FIELD_INDEX = 999999;
inline constexpr int UNUSED_FIELD_INDEX = -1;
inline constexpr int EXPRESSION_FIELD_INDEX = -2;

inline bool isMissingValue(double v) { return v == MISSING_VALUE; }

std::string_view transformName(TTransform t);
std::string_view intervalName(TInterval i);
std::string_view aggregName(TAggreg a);

}  // namespace vdn
